#pragma once

#include "ServerEvents.h"
#include "WindowTable.h"

#include <QCheckBox>
#include <QLabel>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CAddChannel;
class CLoginStatusDlg;
class CThemedButton;
class IUpdaterEntry;
class QComboBox;
class QLineEdit;

// What the login panel asks of the window it fills.
struct LoginHooks {
    // The updater library, whose form makes a new user; without it the link offers no form.
    std::function<IUpdaterEntry&()> updater;
    // The server took the login: the window takes the connection over from the panel.
    std::function<void()> signedIn;
};

// One server connection attempt of a login: the host and one of its ports.
struct LoginServerAttempt {
    char host[128] = {};
    std::uint32_t port = 0;
    std::uint32_t tried = 0;
};

// One user who signed in on this computer before.
struct LoginUserEntry {
    std::uint32_t uid = 0;
    char name[276] = {};
};

// A check box that paints itself: the box in a 13-pixel column at the left, the text from x 20.
class CFlatCheckBox : public QCheckBox {
    Q_OBJECT

public:
    CFlatCheckBox(const QString& text, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A text link: underlined, hand cursor, clicked on a left-button press.
class CLinkLabel : public QLabel {
    Q_OBJECT

public:
    CLinkLabel(const QString& text, QWidget* parent);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The login panel: a child of the main window that fills its client area while nobody is signed in.
// It offers the accounts that signed in here before, the password (a remembered one shown only as a
// placeholder), the options and the links, and runs the login sequence: connect, version check,
// cipher negotiation, login, with port fallback, server moves and a 15-second time-out. Server events
// reach it as WM_SERVER_MESSAGE while it owns the connection; its timer 1 is the time-out, timer 2 the
// wait before it connects again after the server closed the connection in the middle of the login.
class CLoginDlg : public QWidget, public IWindowReceiver {
    Q_OBJECT

public:
    static constexpr UINT_PTR kTimeoutTimer = 1;
    static constexpr UINT kTimeoutPeriod = 15000;
    static constexpr UINT_PTR kRetryTimer = 2;
    static constexpr UINT kRetryDelay = 3000;
    static constexpr int kMaxDropRetries = 3;
    // After a wrong password the next login waits: 3 seconds more for each wrong one in a row, 10 at most.
    static constexpr UINT_PTR kHoldTimer = 3;
    static constexpr UINT kHoldTick = 1000;
    static constexpr int kHoldStepSeconds = 3;
    static constexpr int kMaxHoldSeconds = 10;
    static constexpr std::uint32_t kLoginById = 1;
    static constexpr std::uint32_t kLoginByName = 2;

    CLoginDlg(QWidget* parent, LoginHooks hooks);
    ~CLoginDlg() override;

    // Builds the controls and fills them from what this computer remembers (the dialog set-up).
    void Create();
    HWND GetSafeHwnd() const { return m_registration.hwnd(); }

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR nIDEvent) override;

    // Panel set-up and remembered state.
    void LoadLoginType();
    void LoadLoginList();
    void AddLoginUser(std::uint32_t uid, const std::string& name);
    void LoadLastUser();
    void FillUserLists();
    void ShowLoginTypeFields(int type);
    void FillLoginTypeChooser();
    void SelectUser(std::uint32_t uid);
    void LoadPasswordOptions(std::uint32_t uid);
    void SaveLoginType();

    // Options, links and the login button.
    void OnToggleRemember();
    void OnToggleHide();
    void OnToggleAuto();
    void NewUser();
    void OpenPasswordRecovery();
    void OpenNetSettings();
    void OnOK();

    // The login sequence.
    void BuildAttemptList();
    LoginServerAttempt* NextAttempt();
    void StartLogin();
    bool ConnectTo(const char* address, std::uint32_t port);
    void TryNextAttempt();
    LRESULT OnServerEvent(UINT code, LPARAM record);
    void OnConnected();
    void OnUpdateAnswer(const UpdateNoticeRecord* record);
    void OnNak(const LoginNakRecord* record);
    void OnProtocolAnswer(const ProtocolAnswerRecord* record);
    void SendLogin();
    void OnRedirect(const ServerRedirectRecord* record);
    // Follows a server's move to the address it names; a refused move ends the attempt (false).
    bool FollowMove(const char* address, int port);
    void OnConnectFailed();
    void OnClosedEarly();
    void RetryAfterDrop();
    void OnTimeout();
    void OnLoginAck(const LoginAckRecord* record);
    void LoginFailed();
    void BackToPanel();
    void StartTimeout();
    // Holds the login button back after a wrong password, counting the seconds down on it.
    void HoldAfterWrongPassword();
    void OnHoldTick();
    int HoldSeconds() const { return m_holdSeconds; }
    void RequestProtocol();
    void SendUpdateCheck();

    // Creates the advertisement page once, while the panel is shown and the community web host is set.
    void CreateAdPage();
    CAddChannel* AdPage() const { return m_pAdPage; }
    QString AdUrl() const { return m_szAdUrl; }

    CLoginStatusDlg* StatusPanel() const { return m_pStatusDlg; }
    const std::vector<std::unique_ptr<LoginUserEntry>>& Users() const { return m_users; }
    const std::vector<std::unique_ptr<LoginServerAttempt>>& Attempts() const { return m_attempts; }

    // The controls, for the window's own wiring and for tests.
    QComboBox* m_accountList = nullptr;
    QComboBox* m_uidList = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QLineEdit* m_serverEdit = nullptr;
    QComboBox* m_loginTypeChooser = nullptr;
    CFlatCheckBox* m_rememberBox = nullptr;
    CFlatCheckBox* m_hideBox = nullptr;
    CFlatCheckBox* m_autoBox = nullptr;
    CLinkLabel* m_newUserLink = nullptr;
    CLinkLabel* m_recoveryLink = nullptr;
    CLinkLabel* m_netSettingsLink = nullptr;
    CThemedButton* m_loginButton = nullptr;

    std::uint32_t m_dwSelUid = 0;
    // The uid whose record store this login holds open until the program ends (released by its shutdown).
    std::uint32_t m_recordsHeldUid = 0;
    std::uint32_t m_dwLastUid = 0;
    int m_bHideLogin = 0;
    int m_bRememberPassword = 0;
    char m_szPassword[128] = {};
    int m_nLoginType = kLoginById;
    char m_szMaskedPassword[128] = {};
    int m_bPasswordRestored = 0;
    char m_szAccount[120] = {};
    int m_bCheckUpdateFirst = 1;
    int m_bFailureShown = 0;
    int m_bRefused = 0;
    int m_bNegotiated = 0;
    // How often this login connected again after the server closed the connection.
    int m_dropRetries = 0;
    // Whether a server moved the current attempt already: one move per attempt.
    bool m_bMoved = false;
    // Wrong passwords in a row, and the seconds left before the login button takes the next try.
    int m_wrongPasswords = 0;
    int m_holdSeconds = 0;

    // The one request of the sequence whose answer is awaited; an answer to anything else is not taken.
    enum class Awaited { Nothing, Version, Protocol, Login };
    Awaited m_awaited = Awaited::Nothing;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Escape is swallowed, Enter logs in; false for any other key.
    bool TakeKey(QKeyEvent* event);
    void BuildControls();
    void Layout();
    void OnPasswordEdited();
    void ShowHoldOnButton();
    // The clear password and its mask leave the panel once the login took.
    void ForgetPanelPassword();
    // A message box after the current handler has returned (never inside a socket handler).
    void QueueBox(const QString& text, const QString& caption, UINT type, std::function<void(int)> then = {});

    // The dotted address and port, or empty when a server may not move the login there.
    std::string MoveTarget(const char* address, int port) const;

    LoginHooks m_hooks;
    CWindowRegistration m_registration;
    // The servers ("address:port") this login connected to: no server may move it back to one.
    std::set<std::string> m_triedServers;
    std::vector<std::unique_ptr<LoginServerAttempt>> m_attempts;
    std::vector<std::unique_ptr<LoginUserEntry>> m_users;
    CLoginStatusDlg* m_pStatusDlg = nullptr;
    // The page at the panel's top: "/loginad.html" on the community web host; empty without a host or before
    // the panel was first painted.
    QString m_szAdUrl;
    CAddChannel* m_pAdPage = nullptr;
    // A paint has asked for the page and it is not made yet.
    bool m_bAdPageAsked = false;
    std::vector<QLabel*> m_labels;
    bool m_bLayoutReady = false;
    bool m_bFillingPassword = false;
};

// Ends the process after the fatal login error; tests replace it.
extern void (*g_pfnLoginFatalExit)();

// Opens a web address in the user's browser; tests replace it.
extern bool (*g_pfnOpenWebAddress)(const QString& address);

// The address of a page on the community web host (the host of the configured home page).
QString CommunityPageUrl(const char* path);
