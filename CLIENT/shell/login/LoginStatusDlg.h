#pragma once

#include "ServerEvents.h"
#include "SkinBitmap.h"

#include <QWidget>

class CLoginDlg;
class CThemedButton;
class QLabel;

// The prompt that a newer client version exists: confirm opens its page, cancel goes on with the
// login. A child of the login status panel, hidden until the panel shows it.
class CNewVersionPromptDlg : public QWidget {
    Q_OBJECT

public:
    CNewVersionPromptDlg(CLoginDlg* loginDlg, QWidget* parent);

    void SetAnswer(const UpdateNoticeRecord& answer) { m_answer = answer; }
    const UpdateNoticeRecord& Answer() const { return m_answer; }
    void EnableButtons(bool enable);
    void OnOK();
    void OnCancel();

    CThemedButton* m_okButton = nullptr;
    CThemedButton* m_cancelButton = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CLoginDlg* m_pLoginDlg;
    UpdateNoticeRecord m_answer;
};

// Takes the login panel's place while a login runs: the waiting picture, a refusal or failure text
// with its back button, or the new-version prompt.
class CLoginStatusDlg : public QWidget {
    Q_OBJECT

public:
    CLoginStatusDlg(CLoginDlg* loginDlg, QWidget* parent);

    void ShowWaiting();
    void ShowRefusal(int reason);
    void ShowLoginFailed();
    // The server closed the connection in the middle of the login: the login connects again, or gave up.
    void ShowConnectionLost(bool reconnecting);
    // The server stopped answering in the middle of the login: nothing was said about the uid or password.
    void ShowTimedOut();
    void ShowNewVersion(const UpdateNoticeRecord& answer);
    void ResumeWaiting();
    void SetWaitPicture(int show);
    // The back button.
    void OnCancel();

    // The text of a refusal reason.
    static QString RefusalText(int reason);
    static QString ConnectionLostText(bool reconnecting);
    static QString TimedOutText();

    CSkinBitmap& Background() { return m_bmpExBg; }
    CNewVersionPromptDlg* Prompt() const { return m_pPrompt; }
    bool WaitPictureShown() const { return m_bShowWaitPicture != 0; }

    CThemedButton* m_okButton = nullptr;
    CThemedButton* m_backButton = nullptr;
    CThemedButton* m_cancelButton = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_progress = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Layout();
    void ShowText(const QString& text);

    CNewVersionPromptDlg* m_pPrompt = nullptr;
    CLoginDlg* m_pLoginDlg;
    CSkinBitmap m_bmpExBg;
    int m_bShowWaitPicture = 1;
    bool m_bLayoutReady = false;
};

// Where the status panel's picture lives under the program folder.
inline constexpr char kLoginStatusPicture[] = "SKins/LoginStatusBG.bmp";
