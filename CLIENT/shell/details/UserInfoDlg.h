#pragma once

#include "UserRecord.h"
#include "WinTypes.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

class CControlTimers;
class CDetail1Dlg;
class CDetail2Dlg;
class CDetail3Dlg;
class CDetail4Dlg;
class IUserInfoHost;
class QPushButton;
class QTabWidget;

// "个人资料": one user's profile on tabbed pages. For another user a viewer whose button asks the server
// again; for the signed-in user an editor whose button sends the whole profile ("MOD") and may change
// the password. An edit keeps the window until the server answers.
class CUserInfoDlg : public QDialog {
    Q_OBJECT

public:
    enum Mode { kView = 0, kEdit = 1 };

    static constexpr UINT_PTR kShowTimer = 1;
    static constexpr UINT kFirstShowDelay = 90;
    static constexpr UINT kRaiseDelay = 70;
    static constexpr UINT_PTR kAnswerTimer = 2;
    // How long an edit waits for the server before the window takes input again.
    static constexpr UINT kAnswerTimeout = 30000;

    CUserInfoDlg(int mode, IUserInfoHost* host);
    ~CUserInfoDlg() override;

    // Copies the record into the working copy and the pages and shows the window.
    void Open(const UserRecord& record);
    // Fresh data of the shown user: the pages show them.
    void ShowRecord(const UserRecord& record);
    // Brings the window up again after delay ms.
    void RestartShowTimer(UINT delay);
    // The server's answer to the profile sent: on success the window closes, on refusal it stays.
    void OnModifyAnswer(bool accepted, int error);

    // The action button ("更新" or "修改").
    void OnAction();

    int Mode() const { return m_mode; }
    std::uint32_t Uid() const { return m_uid; }
    bool IsWaitingForAnswer() const { return m_waiting; }
    QPushButton* ActionButton() const { return m_action; }
    QPushButton* CloseButton() const { return m_close; }
    QTabWidget* Tabs() const { return m_tabs; }
    CDetail1Dlg* Page1() const { return m_page1; }
    CDetail2Dlg* Page2() const { return m_page2; }
    CDetail3Dlg* Page3() const { return m_page3; }
    CDetail4Dlg* Page4() const { return m_page4; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void OnTimer(UINT_PTR id);
    bool CheckInput();
    void SendUpdate();
    void ShowError(const QString& text);
    void SetWaiting(bool waiting);

    int m_mode;
    IUserInfoHost* m_host;
    UserRecord m_user;
    std::uint32_t m_uid = 0;
    QPushButton* m_action;
    QPushButton* m_close;
    QTabWidget* m_tabs;
    CDetail1Dlg* m_page1;
    CDetail2Dlg* m_page2;
    CDetail3Dlg* m_page3;
    CDetail4Dlg* m_page4 = nullptr;
    bool m_waiting = false;
    // The password sent with the profile, taken only once the server agrees.
    std::string m_pendingPassword;
    std::unique_ptr<CControlTimers> m_timers;
};

// Every character is a digit, '+', '-' or a blank.
bool IsPhoneNumberText(const QString& text);
