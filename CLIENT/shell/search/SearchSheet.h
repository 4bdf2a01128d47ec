#pragma once

#include <QDialog>

#include <cstdint>

class CSearchAddDlg;
class CSearchModeDlg;
class CSearchResultDlg;
class ISearchHost;
class QPushButton;
class QStackedWidget;

// The find-user wizard "查找/添加用户": mode, results, add. Modeless; it deletes itself when closed.
class CSearchSheet : public QDialog {
    Q_OBJECT

public:
    enum WizardButton { kBack = 1, kNext = 2, kFinish = 4 };

    explicit CSearchSheet(ISearchHost& host);
    ~CSearchSheet() override;

    ISearchHost& Host() { return m_host; }
    void SetWizardButtons(int buttons);
    // The query of the mode page's choice under a new serial; 1 when it went out.
    int SendQuery();
    std::int32_t QuerySerial() const { return m_serial; }

    void OnBack();
    void OnNext();
    void OnFinish();

    CSearchModeDlg* ModePage() const { return m_mode; }
    CSearchResultDlg* ResultPage() const { return m_result; }
    CSearchAddDlg* AddPage() const { return m_add; }
    QWidget* CurrentPage() const;
    QPushButton* BackButton() const { return m_back; }
    QPushButton* NextButton() const { return m_next; }
    QPushButton* FinishButton() const { return m_finish; }
    QPushButton* CancelButton() const { return m_cancel; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void Show(QWidget* page);

    ISearchHost& m_host;
    std::int32_t m_serial = 0;
    QStackedWidget* m_pages;
    CSearchModeDlg* m_mode;
    CSearchResultDlg* m_result;
    CSearchAddDlg* m_add;
    QPushButton* m_back;
    QPushButton* m_next;
    QPushButton* m_finish;
    QPushButton* m_cancel;
    bool m_closed = false;
};
