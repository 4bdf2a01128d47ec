#pragma once

#include <QDialog>
#include <QString>

class CWebPopupWnd;

// "对话": the page for sending a present, in a plain modal dialog of the size and title its opener sets.
class CPresentDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kWebId = 11058;
    static constexpr unsigned kTipDelayMs = 10;

    explicit CPresentDlg(QWidget* parent = nullptr);
    ~CPresentDlg() override;

    // Set before the dialog runs.
    void SetUrl(const QString& address) { m_strUrl = address; }
    void SetSize(int width, int height);
    void SetTitle(const QString& title) { m_strTitle = title; }

    CWebPopupWnd* WebWindow() const { return m_web; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnInitDialog();

    QString m_strUrl;
    bool m_bInitialised = false;
    int m_nHeight = 350;
    int m_nWidth = 400;
    QString m_strTitle;
    CWebPopupWnd* m_web = nullptr;
};
