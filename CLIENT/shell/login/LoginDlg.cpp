/*
 * Shows the login panel and turns a click, Enter or automatic login into a login attempt. Create
 * builds the controls, loads the stored login type, users and options, and selects the last user;
 * OnOK checks the entry, hands over the password and status and calls StartLogin. A remembered
 * password stays in m_szPassword while the field shows a mask, and m_bPasswordRestored decides
 * whether that copy or the typed text counts. A wrong password blocks the button for a counted
 * time, and the web page at the top is asked for only from a paint.
 */
#include "LoginDlg.h"

#include "AddChannel.h"
#include "ClientSettings.h"
#include "DesktopServices.h"
#include "DrawHelpers.h"
#include "GbkText.h"
#include "HeldPassword.h"
#include "HeldSecret.h"
#include "InterfaceColors.h"
#include "InterfaceHelpers.h"
#include "LoginList.h"
#include "LoginStatusDlg.h"
#include "MyButton.h"
#include "NeighbourServices.h"
#include "NetSettingDlg.h"
#include "PasswordProtection.h"
#include "Prompter.h"
#include "ServerConnection.h"
#include "ServerFields.h"
#include "SessionState.h"
#include "UserOptions.h"
#include "UserRecord.h"
#include "UserSettings.h"
#include "Vormmng.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionButton>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void ExitProcess()
{
    std::_Exit(0);
}

// The update page's address comes from the server: only web addresses are opened.
bool OpenInBrowser(const QString& address)
{
    OpenUrlInBrowser(QStringToGbk(address).c_str());
    return true;
}

constexpr COLORREF kLabelColor = RGB(0, 0, 117);
constexpr int kColumnWidth = 170;
constexpr int kAdWidth = 200;
const QString kLoginButtonText = QStringLiteral("登录(&S)");

QString Text(const char* gbk)
{
    return GbkToQString(gbk);
}

// Selects the line of a list whose item data is uid; none when no line has it.
void SelectByData(QComboBox* list, std::uint32_t uid)
{
    // findData gives -1 for an unknown uid, and the list then keeps the line it had.
    const int index = list->findData(QVariant::fromValue(uid));
    if (index >= 0)
        list->setCurrentIndex(index);
}

} // namespace

void (*g_pfnLoginFatalExit)() = ExitProcess;
bool (*g_pfnOpenWebAddress)(const QString& address) = OpenInBrowser;

QString CommunityPageUrl(const char* path)
{
    // Keeps the scheme, host and port of the home address and replaces the path; the query goes
    // too, as it belonged to the home page.
    QUrl home(Text(g_ClientSettings.szHomeUrl));
    home.setPath(QString::fromLatin1(path));
    home.setQuery(QString());
    return home.toString();
}

CFlatCheckBox::CFlatCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    setFont(font);
}

void CFlatCheckBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOptionButton box;
    box.initFrom(this);
    // The box is 13 pixels square and centred: in the 15 pixel height Layout gives, it starts at y
    // = 1. The text starts at 20, leaving a gap of 7.
    box.rect = QRect(0, (height() - 13) / 2, 13, 13);
    // initFrom does not know about the check state, so it is added by hand.
    box.state |= isChecked() ? QStyle::State_On : QStyle::State_Off;
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &p, this);
    p.setFont(font());
    constexpr int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    p.drawText(QRect(20, 0, width() - 20, height()), flags, text());
}

CLinkLabel::CLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, ColorRefToQColor(kLabelColor));
    setPalette(palette);
}

void CLinkLabel::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    emit clicked();
}

CLoginDlg::CLoginDlg(QWidget* parent, LoginHooks hooks)
    : QWidget(parent), m_hooks(std::move(hooks)),
      m_registration(static_cast<IWindowReceiver&>(*this), static_cast<QObject&>(*this))
{
    // Qt no longer clears the background, so paintEvent has to fill the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    ApplyInterfaceSettings();
    hide();
}

CLoginDlg::~CLoginDlg()
{
    KillTimer(GetSafeHwnd(), kTimeoutTimer);
    KillTimer(GetSafeHwnd(), kRetryTimer);
    delete m_pStatusDlg;
}

LRESULT CLoginDlg::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_SERVER_MESSAGE)
        return OnServerEvent(static_cast<UINT>(wParam), lParam);
    return 0;
}

void CLoginDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kTimeoutTimer)
        OnTimeout();
    else if (nIDEvent == kRetryTimer)
        RetryAfterDrop();
    else if (nIDEvent == kHoldTimer)
        OnHoldTick();
}

void CLoginDlg::HoldAfterWrongPassword()
{
    ++m_wrongPasswords;
    // The wait grows by one step with each wrong password counted, until the maximum caps it.
    m_holdSeconds = std::min(kHoldStepSeconds * m_wrongPasswords, kMaxHoldSeconds);
    ShowHoldOnButton();
    SetTimer(GetSafeHwnd(), kHoldTimer, kHoldTick);
}

void CLoginDlg::OnHoldTick()
{
    if (m_holdSeconds > 0)
        --m_holdSeconds;
    if (m_holdSeconds == 0)
        KillTimer(GetSafeHwnd(), kHoldTimer);
    ShowHoldOnButton();
}

void CLoginDlg::ShowHoldOnButton()
{
    m_loginButton->setEnabled(m_holdSeconds == 0);
    m_loginButton->setText(m_holdSeconds == 0 ? kLoginButtonText : QStringLiteral("登录(%1)").arg(m_holdSeconds));
}

void CLoginDlg::BuildControls()
{
    // Layout and ShowLoginTypeFields find the named labels by object name, so a name changed here
    // must change there too.
    auto label = [this](const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setAttribute(Qt::WA_TranslucentBackground);
        m_labels.push_back(l);
        return l;
    };
    m_loginButton = new CThemedButton(kLoginButtonText, this);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    label("用户名：")->setObjectName(QStringLiteral("accountLabel"));
    m_accountList = new QComboBox(this);
    m_accountList->setEditable(true);
    m_accountList->setObjectName(QStringLiteral("accountList"));
    label("用户ID号：")->setObjectName(QStringLiteral("uidLabel"));
    m_uidList = new QComboBox(this);
    m_uidList->setEditable(true);
    m_uidList->setObjectName(QStringLiteral("uidList"));
    label("密码：")->setObjectName(QStringLiteral("passwordLabel"));
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_rememberBox = new CFlatCheckBox(QStringLiteral("记住密码"), this);
    m_hideBox = new CFlatCheckBox(QStringLiteral("隐身登录"), this);
    m_autoBox = new CFlatCheckBox(QStringLiteral("自动登录"), this);
    m_newUserLink = new CLinkLabel(QStringLiteral("免费申请沃澜帐号！"), this);
    m_recoveryLink = new CLinkLabel(QStringLiteral("忘了密码？"), this);
    m_netSettingsLink = new CLinkLabel(QStringLiteral("网络设置"), this);
    QLabel* serverLabel = label("IP地址：");
    serverLabel->hide();
    m_serverEdit = new QLineEdit(this);
    m_serverEdit->hide();
    QLabel* typeLabel = label("登录方式：");
    typeLabel->hide();
    m_loginTypeChooser = new QComboBox(this);
    m_loginTypeChooser->hide();

    connect(m_loginButton, &QPushButton::clicked, this, [this] { OnOK(); });
    // The boxes check themselves; the handlers only turn the flags over.
    connect(m_rememberBox, &QCheckBox::clicked, this, [this] { OnToggleRemember(); });
    // setChecked does not emit clicked, so boxes set by SelectUser or NewUser do not flip their
    // flags a second time.
    connect(m_hideBox, &QCheckBox::clicked, this, [this] { OnToggleHide(); });
    connect(m_autoBox, &QCheckBox::clicked, this, [this] { OnToggleAuto(); });
    connect(m_newUserLink, &CLinkLabel::clicked, this, [this] { NewUser(); });
    connect(m_recoveryLink, &CLinkLabel::clicked, this, [this] { OpenPasswordRecovery(); });
    connect(m_netSettingsLink, &CLinkLabel::clicked, this, [this] { OpenNetSettings(); });
    // activated comes only from the user's choice, so the setCurrentIndex calls made by SelectUser
    // do not lead back here. The uid travels as item data because the two lists may differ in
    // order and length.
    for (QComboBox* list : {m_accountList, m_uidList}) {
        connect(list, QOverload<int>::of(&QComboBox::activated), this, [this, list](int index) {
            if (index >= 0)
                SelectUser(list->itemData(index).toUInt());
        });
    }
    connect(m_loginTypeChooser, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        m_nLoginType = m_loginTypeChooser->itemData(index).toInt();
        ShowLoginTypeFields(m_nLoginType);
    });
    connect(m_passwordEdit, &QLineEdit::textEdited, this, [this] { OnPasswordEdited(); });
    // Enter anywhere in the panel logs in and Escape does nothing, also inside the fields.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

// The order matters: the users must be loaded before the lists are filled, and the lists before
// SelectUser looks for the last uid in them. The automatic login at the end reads the flag set by
// FillUserLists and the password state set by SelectUser.
void CLoginDlg::Create()
{
    BuildControls();
    LoadLoginType();
    m_pStatusDlg = new CLoginStatusDlg(this, parentWidget());
    m_pStatusDlg->setGeometry(geometry());
    // Layout works from here on; it needs both the controls and the status dialog.
    m_bLayoutReady = true;
    LoadLoginList();
    LoadLastUser();
    FillUserLists();
    ShowLoginTypeFields(m_nLoginType);
    SelectUser(m_dwLastUid);
    m_uidList->lineEdit()->setMaxLength(11);
    m_accountList->lineEdit()->setMaxLength(64);
    m_serverEdit->setMaxLength(48);
    m_passwordEdit->setMaxLength(16);
    FillLoginTypeChooser();
    Layout();
    // Automatic login signs the remembered user in as the program starts, as the button would; a user who
    // changes the user turns it off first, so the new copy waits here.
    if (g_Settings.bAutoLogin && m_bPasswordRestored)
        QTimer::singleShot(0, m_loginButton, &QPushButton::click);
}

void CLoginDlg::LoadLoginType()
{
    char text[32];
    if (GetTextParam(0, "login_type", text, sizeof text))
        m_nLoginType = std::atoi(text);
}

void CLoginDlg::LoadLoginList()
{
    InitUserStore(0);
    std::vector<LoginListEntry> entries;
    if (!ReadLoginList(&entries))
        InitUserStore(0);
    for (const LoginListEntry& entry : entries)
        AddLoginUser(entry.uid, entry.name);
}

void CLoginDlg::AddLoginUser(std::uint32_t uid, const std::string& name)
{
    auto entry = std::make_unique<LoginUserEntry>();
    entry->uid = uid;
    SetRecordText(entry->name, name);
    m_users.push_back(std::move(entry));
}

void CLoginDlg::LoadLastUser()
{
    char text[32] = {};
    m_dwLastUid = GetTextParam(0, "last_user", text, sizeof text) ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : 0;
    g_dwLoginUid = m_dwLastUid;
    LoadUserOptions(m_dwLastUid);
}

void CLoginDlg::FillUserLists()
{
    m_serverEdit->setText(QString::fromLatin1(g_strSrvIp));
    for (const auto& user : m_users) {
        m_uidList->addItem(QString::number(user->uid), QVariant::fromValue(user->uid));
        // A user without a name is listed by uid only, so a row number in one list says nothing
        // about the other.
        if (user->name[0])
            m_accountList->addItem(Text(user->name), QVariant::fromValue(user->uid));
    }
    // The lists are sorted, as their controls are.
    m_uidList->model()->sort(0);
    // Sorting is by text, so 10010 stands before 9999; the uids move with their rows as item data.
    m_accountList->model()->sort(0);
    char text[16] = {};
    GetTextParam(0, "enable_auto_login", text, sizeof text);
    g_Settings.bAutoLogin = StoredTextIsTrue(text) ? 1 : 0;
    m_autoBox->setChecked(g_Settings.bAutoLogin != 0);
}

void CLoginDlg::ShowLoginTypeFields(int type)
{
    // The two pairs of controls lie on the same spot in Layout, so exactly one may show; any type
    // other than login by id shows the name.
    const bool byId = type == static_cast<int>(kLoginById);
    m_uidList->setVisible(byId);
    findChild<QLabel*>(QStringLiteral("uidLabel"))->setVisible(byId);
    m_accountList->setVisible(!byId);
    findChild<QLabel*>(QStringLiteral("accountLabel"))->setVisible(!byId);
}

void CLoginDlg::FillLoginTypeChooser()
{
    m_loginTypeChooser->addItem(QStringLiteral("用户ID登录"), 1);
    m_loginTypeChooser->addItem(QStringLiteral("用户名登录"), 2);
    m_loginTypeChooser->setCurrentIndex(m_nLoginType == static_cast<int>(kLoginById) ? 0 : 1);
}

// Brings both lists, the boxes and the password field into line with one user, whichever list the
// choice was made in. The options are loaded first because the boxes and the mask are copied from
// them.
void CLoginDlg::SelectUser(std::uint32_t uid)
{
    m_dwSelUid = uid;
    SelectByData(m_uidList, uid);
    SelectByData(m_accountList, uid);
    LoadPasswordOptions(uid);
    m_hideBox->setChecked(m_bHideLogin != 0);
    m_rememberBox->setChecked(m_bRememberPassword != 0);
    // The flag tells OnPasswordEdited that this text is the panel's own and not typed.
    m_bFillingPassword = true;
    m_passwordEdit->setText(QString::fromLatin1(m_szMaskedPassword));
    m_bFillingPassword = false;
}

// Reads one user's stored choices and, when allowed, the remembered password. The former user's
// password and mask are wiped before the store is opened, so a failure on any path cannot leave
// them for the new user. Each return after the open closes the store.
void CLoginDlg::LoadPasswordOptions(std::uint32_t uid)
{
    std::memset(m_szPassword, 0, sizeof m_szPassword);
    std::memset(m_szMaskedPassword, 0, sizeof m_szMaskedPassword);
    m_bPasswordRestored = 0;
    if (!OpenUserStore(uid))
        return;
    char text[STORED_PASSWORD_SIZE + 16] = {};
    m_bHideLogin = VormmngGetValue(uid, "enable_hide_login", text, sizeof text) && StoredTextIsTrue(text) ? 1 : 0;
    g_Settings.bHideLogin = m_bHideLogin;
    // The key's spelling is part of the stored data; a corrected spelling would look for another
    // value.
    if (!VormmngGetValue(uid, "is_record_passward", text, sizeof text)) {
        m_bRememberPassword = 0;
        CloseUserStore(uid);
        return;
    }
    m_bRememberPassword = StoredTextIsTrue(text) ? 1 : 0;
    if (m_bRememberPassword) {
        char stored[STORED_PASSWORD_SIZE + 16] = {};
        if (!VormmngGetValue(uid, "verify_password", stored, sizeof stored)) {
            VormmngSetValue(uid, "is_encipher_key", "true");
            CloseUserStore(uid);
            return;
        }
        std::string password;
        PasswordProtection* protection = GetPasswordProtection();
        if (!stored[0]) {
            VormmngSetValue(uid, "is_encipher_key", "true");
            m_bRememberPassword = 0;
        } else if (!protection || !protection->Unprotect(stored, password)) {
            // Earlier versions kept the password in the clear, some under the protected mark: take it once
            // and store it protected.
            password = stored;
            std::string sealed;
            if (protection && protection->Protect(password, sealed)) {
                VormmngSetValue(uid, "verify_password", sealed.c_str());
                VormmngSetValue(uid, "is_encipher_key", "true");
            }
        }
        const int length = static_cast<int>(password.size());
        int outLength = 0;
        int maskLength = 0;
        // Fills the real password and its mask together; only then may the field show the mask and
        // OnOK use m_szPassword. An empty password or a failure leaves m_bPasswordRestored at 0.
        if (length > 0 && StorePasswordMasked(password.c_str(), length, m_szPassword, sizeof m_szPassword, &outLength,
                                              1, m_szMaskedPassword, sizeof m_szMaskedPassword, &maskLength)) {
            m_bPasswordRestored = 1;
            m_bRememberPassword = 1;
        } else {
            std::memset(m_szPassword, 0, sizeof m_szPassword);
        }
        std::fill(password.begin(), password.end(), '\0');
    }
    CloseUserStore(uid);
}

// Drops the password from both buffers, the held login password and the field, whether it was
// restored or typed. explicit_bzero is used as the compiler may remove a plain memset whose result
// is not read.
void CLoginDlg::ForgetPanelPassword()
{
    explicit_bzero(m_szPassword, sizeof m_szPassword);
    explicit_bzero(m_szMaskedPassword, sizeof m_szMaskedPassword);
    m_bPasswordRestored = 0;
    ClearHeldPassword();
    m_bFillingPassword = true;
    m_passwordEdit->clear();
    m_bFillingPassword = false;
}

void CLoginDlg::OnPasswordEdited()
{
    if (m_bFillingPassword || !m_bPasswordRestored)
        return;
    // The placeholder of a remembered password is never mixed with typed characters: any edit drops
    // the remembered password and the field starts empty.
    m_bPasswordRestored = 0;
    std::memset(m_szPassword, 0, sizeof m_szPassword);
    std::memset(m_szMaskedPassword, 0, sizeof m_szMaskedPassword);
    ClearHeldPassword();
    m_bFillingPassword = true;
    // The character that caused this edit is cleared with the mask: typing x over a restored
    // password leaves the field empty, and the next character is the first that counts.
    m_passwordEdit->clear();
    m_bFillingPassword = false;
}

void CLoginDlg::SaveLoginType()
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", m_nLoginType);
    SetTextParam(0, "login_type", text);
}

void CLoginDlg::OnToggleRemember()
{
    m_bRememberPassword = !m_bRememberPassword;
}

void CLoginDlg::OnToggleHide()
{
    m_bHideLogin = !m_bHideLogin;
}

void CLoginDlg::OnToggleAuto()
{
    g_Settings.bAutoLogin = !g_Settings.bAutoLogin;
    // Automatic login needs a stored password, as Create starts it only when one was restored;
    // turning it off leaves the remember choice alone.
    if (g_Settings.bAutoLogin) {
        m_rememberBox->setChecked(true);
        m_bRememberPassword = 1;
    }
}

void CLoginDlg::NewUser()
{
    constexpr int kSize = 100;
    char number[kSize] = {};
    char password[kSize] = {};
    IUpdaterEntry& updater = m_hooks.updater ? m_hooks.updater() : AbsentUpdater();
    if (!updater.ShowNewUserForm(number, password, kSize))
        return;
    // The form may fill a buffer to its last byte, so the ends are set before strlen reads them.
    number[kSize - 1] = '\0';
    password[kSize - 1] = '\0';
    // Shorter numbers, such as one of 4 digits, are ignored and the uid field stays as it was.
    if (std::strlen(number) >= 5)
        m_uidList->setEditText(QString::fromLatin1(number));
    if (password[0]) {
        // Without this OnOK would send the formerly remembered password instead of the new one in
        // the field.
        m_bPasswordRestored = 0;
        m_bFillingPassword = true;
        m_passwordEdit->setText(Text(password));
        m_bFillingPassword = false;
        m_rememberBox->setChecked(true);
        m_bRememberPassword = 1;
    }
    std::memset(password, 0, sizeof password);
}

void CLoginDlg::OpenPasswordRecovery()
{
    g_pfnOpenWebAddress(CommunityPageUrl("/getpassword.asp"));
}

void CLoginDlg::OpenNetSettings()
{
    // Owned by the panel, so it opens above it.
    CNetSettingDlg dialog(this);
    dialog.exec();
}

void CLoginDlg::OnOK()
{
    // Enter reaches this method without the button, so a disabled button alone would not enforce
    // the wait.
    if (m_holdSeconds > 0)
        return;
    SetServerIpText(m_serverEdit->text().left(63).toLatin1().constData());
    SetServerProxy(g_Settings.nProxyType, g_Settings.szProxyHost, g_Settings.nProxyPort, g_Settings.szProxyUser,
                   g_Settings.szProxyPassword);
    SaveLoginType();
    std::string typed = QStringToGbk(m_passwordEdit->text()).substr(0, 127);
    if (m_nLoginType == static_cast<int>(kLoginById)) {
        const QByteArray uidText = m_uidList->currentText().left(11).toLatin1();
        char* end = nullptr;
        const unsigned long uid = std::strtoul(uidText.constData(), &end, 10);
        m_dwSelUid = static_cast<std::uint32_t>(uid);
        // Checked on the value before the cast: with a 64-bit unsigned long, 4294967297 is refused
        // here, whereas the cast alone would give 1.
        if (uid < kFirstUserUid || uid > 0xFFFFFFFFul) {
            Prompter().MessageBox(this, QStringLiteral("请输入正确的用户ID号。"), QStringLiteral("提示"),
                                  MB_OK | MB_ICONINFORMATION);
            return;
        }
    } else {
        SetRecordText(m_szAccount, QStringToGbk(m_accountList->currentText()));
        if (!m_szAccount[0]) {
            Prompter().MessageBox(this, QStringLiteral("请输入正确的用户帐号。"), QStringLiteral("提示"),
                                  MB_OK | MB_ICONINFORMATION);
            return;
        }
    }
    // The remembered password counts only while its placeholder is untouched.
    LoginPassword().Hold(m_bPasswordRestored ? std::string_view(m_szPassword) : std::string_view(typed));
    // Wiped after Hold, because the view passed to it points into typed when no remembered
    // password counts.
    explicit_bzero(typed.data(), typed.size());
    SetRecordText(g_szLoginStatus, m_bHideLogin ? "hide" : "online");
    StartLogin();
}

// The caller goes on before the box is shown, so anything that depends on the answer belongs in
// then; an empty then is allowed.
void CLoginDlg::QueueBox(const QString& text, const QString& caption, UINT type, std::function<void(int)> then)
{
    // Tied to the panel's life: the program may end, and take the panel with it, while the box is up.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [panel = QPointer<CLoginDlg>(this), text, caption, type, then = std::move(then)] {
            if (!panel)
                return;
            const int answer = Prompter().MessageBox(panel->parentWidget(), text, caption, type);
            if (panel && then)
                then(answer);
        },
        Qt::QueuedConnection);
}

void CLoginDlg::Layout()
{
    // A resize can come before Create, when the controls do not exist yet.
    if (!m_bLayoutReady)
        return;
    const QRect client = rect();
    // A panel 400 wide puts the column at 200 - 85 = 115. With its top at 0 the rows start at y0 =
    // 100, y1 = 142, y2 = 225 and y3 = 261; the password field then ends at 215, 10 pixels above
    // the first box.
    const int x0 = client.left() + client.width() / 2 - kColumnWidth / 2;
    const int y0 = client.top() + 100;
    const int y1 = y0 + 42;
    const int y2 = y1 + 83;
    const int y3 = y2 + 36;
    if (QWidget* parent = parentWidget()) {
        const QRect main = parent->contentsRect();
        m_pStatusDlg->setGeometry(QRect(QPoint(main.left() + 2, main.top()), QPoint(main.right() - 2, main.bottom() - 2)));
    }
    findChild<QLabel*>(QStringLiteral("accountLabel"))->setGeometry(x0, y1, 70, 15);
    findChild<QLabel*>(QStringLiteral("uidLabel"))->setGeometry(x0, y1, 70, 15);
    m_accountList->setGeometry(x0, y1 + 15, kColumnWidth, 22);
    m_uidList->setGeometry(x0, y1 + 15, kColumnWidth, 22);
    findChild<QLabel*>(QStringLiteral("passwordLabel"))->setGeometry(x0, y1 + 40, 60, 15);
    m_passwordEdit->setGeometry(x0, y1 + 55, kColumnWidth, 18);
    m_rememberBox->setGeometry(x0, y2, 70, 15);
    m_hideBox->setGeometry(x0, y2 + 18, 70, 15);
    m_autoBox->setGeometry(x0, y2 + 36, 70, 15);
    m_loginButton->setGeometry(client.width() / 2 - 30, y3 + 45, 80, 25);
    // A font taller than 15 pixels would lose the links' underline below their box.
    const int linkHeight = std::max(15, m_newUserLink->sizeHint().height());
    m_newUserLink->setGeometry(x0, y3 + 120, 120, linkHeight);
    m_recoveryLink->setGeometry(x0, y3 + 150, 70, linkHeight);
    m_netSettingsLink->setGeometry(x0, y3 + 170, 60, linkHeight);
    m_serverEdit->setGeometry(x0, y0 + 15, kColumnWidth, 22);
    // Absent until CreateAdPage makes it and calls Layout again; it ends at y = 85, above the
    // first row.
    if (m_pAdPage)
        m_pAdPage->setGeometry(client.width() / 2 - kAdWidth / 2, 25, kAdWidth, 60);
}

void CLoginDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void CLoginDlg::CreateAdPage()
{
    // Cleared first, so that a call that ends without a page, for example while the panel is
    // hidden, lets a later paint ask again.
    m_bAdPageAsked = false;
    // A program that is ending starts no web engine, nor one without a web host.
    if (m_pAdPage || !isVisible() || g_bQuitting)
        return;
    m_szAdUrl = QUrl(Text(g_ClientSettings.szHomeUrl)).host().isEmpty() ? QString() : CommunityPageUrl("/loginad.html");
    if (m_szAdUrl.isEmpty())
        return;
    m_pAdPage = new CAddChannel(this);
    m_pAdPage->setObjectName(QStringLiteral("loginAdPage"));
    Layout();
    m_pAdPage->show();
    m_pAdPage->SetUrl(m_szAdUrl);
    m_pAdPage->Navigate();
}

void CLoginDlg::paintEvent(QPaintEvent*)
{
    // Loading the web engine takes longer than showing the whole window: the page comes after the panel is on
    // the screen. A show event comes before the window is exposed, this paint only once it is.
    if (!m_pAdPage && !m_bAdPageAsked) {
        // Several paints can come before the timer fires; the flag keeps them from asking for the
        // page more than once.
        m_bAdPageAsked = true;
        QTimer::singleShot(0, this, &CLoginDlg::CreateAdPage);
    }
    QPainter p(this);
    p.fillRect(rect(), InterfaceColors::Color(InterfaceColors::kLoginBackground));
    if (m_pStatusDlg) {
        CSkinBitmap& picture = m_pStatusDlg->Background();
        if (picture.EnsureLoaded())
            picture.DrawStretched(&p, 0, 0, width(), 20, 100, 0, picture.Width() - 100, 20);
    }
    // Before Create there is no password field, and the empty rectangle draws no frame. The frame
    // lies one pixel outside the field, since the child paints over everything within its own
    // area.
    const QRect field = m_passwordEdit ? m_passwordEdit->geometry() : QRect();
    if (field.isValid())
        DrawFrameRect(p, field.left() - 1, field.top() - 1, field.right() + 1, field.bottom() + 1,
                      InterfaceColors::Get(InterfaceColors::kFrame));
}

// Returns true for a key that is used up. Escape counts as used so that nothing else acts on it,
// and Enter does so even when OnOK refuses the entry.
bool CLoginDlg::TakeKey(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OnOK();
        return true;
    default:
        return false;
    }
}

void CLoginDlg::keyPressEvent(QKeyEvent* event)
{
    if (!TakeKey(event))
        QWidget::keyPressEvent(event);
}

bool CLoginDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Sees the keys of the children before they do; BuildControls installs it on those that exist
    // at its end, including the edit fields inside the lists. The type is checked first, as the
    // cast holds only for key events, and true stops the key from going on to the child or its
    // parents.
    if (event->type() == QEvent::KeyPress && TakeKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}
