#pragma once

#include <QDialog>

class CAudioModePage;
class CIconListBox;
class QPushButton;

// The audio mode window ("音频设置"), run modally: Mode() is the page's choice once it ended with OK.
class CAudioModeDlg : public QDialog {
    Q_OBJECT

public:
    // mode: 1 external speakers with forced echo cancellation, 0 earphones.
    explicit CAudioModeDlg(int mode, QWidget* parent = nullptr);

    int Mode() const { return m_nMode; }
    CAudioModePage* Page() const { return m_page; }
    QPushButton* OkButton() const { return m_btnOk; }
    QPushButton* CancelButton() const { return m_btnCancel; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_nMode;
    CIconListBox* m_categories = nullptr;
    CAudioModePage* m_page = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
};
