/*
 * Drives the login panel, its status panel and the proxy settings dialog through their widgets and
 * members, then checks the texts shown, the stored values and the global settings. The panel takes
 * its state from the store and the settings while the window is made, so a test seeds both first,
 * calls MakeWindow and then reaches the widgets through Panel(). Attempts that pass the input
 * check go to ports without a listener, and refusals are sent to the panel as window messages, so
 * no login server is needed. The settings dialog is tested without a main window and works on
 * g_Settings directly, which its tests reset first.
 */
#include "AddChannel.h"
#include "AppFolder.h"
#include "HeldSecret.h"
#include "LoginDlg.h"
#include "LoginList.h"
#include "LoginStatusDlg.h"
#include "MainWindowTestSupport.h"
#include "MyButton.h"
#include "NetSettingDlg.h"
#include "ToolkitFont.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using namespace shelltest;

namespace {

// Returns "<missing>" when the key cannot be read, so that a failed check tells an absent value
// from one stored as an empty text. Id 0 holds values that belong to no single user, such as
// "last_user" and "login_type".
std::string StoredText(std::uint32_t uid, const char* key)
{
    char text[256] = {};
    return GetTextParam(uid, key, text, sizeof text) ? std::string(text) : std::string("<missing>");
}

class LoginDlgTest : public MainWindowTest {
protected:
    // Dereferences the panel, so MakeWindow must have run first. After m_dlg.reset() a reference
    // taken earlier is dead and a new window is needed.
    CLoginDlg& Panel() { return *dlg().LoginPanel(); }

    // A user who signed in here before and asked to remember the password.
    void RememberUser(std::uint32_t uid, const char* storedPassword, bool protectedForm)
    {
        // The user's store is set up before the values below are written under the same id.
        ASSERT_TRUE(InitUserStore(uid));
        ASSERT_TRUE(SetTextParam(uid, "is_record_passward", "true"));
        ASSERT_TRUE(SetTextParam(uid, "verify_password", storedPassword));
        // The flag adds the mark and changes nothing else: the password is stored exactly as
        // passed, so the caller must give it in the form the mark claims. Without the flag a mark
        // left by an earlier call stays, as nothing here clears it.
        if (protectedForm) {
            ASSERT_TRUE(SetTextParam(uid, "is_encipher_key", "true"));
        }
        ASSERT_TRUE(SetTextParam(uid, "enable_hide_login", "true"));
        char text[16];
        std::snprintf(text, sizeof text, "%u", uid);
        // Makes this user the one chosen when the window is made, which is what brings the
        // remembered password into the panel.
        ASSERT_TRUE(SetTextParam(0, "last_user", text));
        ASSERT_TRUE(StoreLoginListEntry(uid, "INF -tid 'inf_mee' -username 'alice'\n"));
    }

    // Login attempts go to ports where nobody listens.
    void PointAtNobody()
    {
        g_Settings.nTcpPort = 1;
        g_Settings.nAltServerPort1 = 1;
        g_Settings.nAltServerPort2 = 0;
    }
};

} // namespace

TEST_F(LoginDlgTest, WithoutRememberedUsersEverythingIsEmpty)
{
    MakeWindow();
    EXPECT_TRUE(Panel().Users().empty());
    EXPECT_EQ(Panel().m_uidList->count(), 0);
    EXPECT_EQ(Panel().m_accountList->count(), 0);
    EXPECT_TRUE(Panel().m_passwordEdit->text().isEmpty());
    // Type 1 is the login by id, which is why the id list shows and the account list stays hidden.
    EXPECT_EQ(Panel().m_nLoginType, 1);
    EXPECT_TRUE(Panel().m_uidList->isVisible());
    EXPECT_FALSE(Panel().m_accountList->isVisible());
    EXPECT_FALSE(Panel().m_loginTypeChooser->isVisible());
}

TEST_F(LoginDlgTest, RememberedUsersFillTheListsAndTheLastOneIsChosen)
{
    // The higher id is stored first, so finding 20001 at index 0 below shows that the list does
    // not follow the order of storing.
    ASSERT_TRUE(StoreLoginListEntry(20002, "INF -tid 'inf_mee' -username 'bob'\n"));
    ASSERT_TRUE(StoreLoginListEntry(20001, "INF -tid 'inf_mee'\n"));
    ASSERT_TRUE(SetTextParam(0, "last_user", "20002"));
    ASSERT_TRUE(SetTextParam(0, "enable_auto_login", "true"));
    MakeWindow();
    ASSERT_EQ(Panel().m_uidList->count(), 2);
    EXPECT_EQ(Panel().m_uidList->itemText(0), QStringLiteral("20001"));
    // An entry without a name is listed by its id only.
    ASSERT_EQ(Panel().m_accountList->count(), 1);
    EXPECT_EQ(Panel().m_accountList->itemText(0), QStringLiteral("bob"));
    EXPECT_EQ(Panel().m_uidList->currentText(), QStringLiteral("20002"));
    // The choice must reach both the panel's own member and the global login id, not just the text
    // in the list.
    EXPECT_EQ(Panel().m_dwSelUid, 20002u);
    EXPECT_EQ(g_dwLoginUid, 20002u);
    EXPECT_TRUE(Panel().m_autoBox->isChecked());
    EXPECT_EQ(g_Settings.bAutoLogin, 1);
}

TEST_F(LoginDlgTest, RememberedPasswordShowsOnlyAsAPlaceholderAndAnyEditDropsIt)
{
    // In these tests the protected form is "sealed:" followed by the password backwards, so
    // "terces" stands for "secret".
    RememberUser(20001, "sealed:terces", true);
    PointAtNobody();
    MakeWindow();
    CLoginDlg& panel = Panel();
    EXPECT_EQ(panel.m_bPasswordRestored, 1);
    EXPECT_TRUE(panel.m_rememberBox->isChecked());
    EXPECT_TRUE(panel.m_hideBox->isChecked());
    const QString shown = panel.m_passwordEdit->text();
    // The field holds six filler characters. The password that OnOK uses must therefore come from
    // somewhere other than the field's text.
    EXPECT_EQ(shown.size(), 6);
    EXPECT_NE(shown, QStringLiteral("secret"));

    // Untouched, the remembered password is the one used.
    panel.OnOK();
    EXPECT_TRUE(LoginPassword().Matches("secret"));
    EXPECT_STREQ(g_szLoginStatus, "hide");
    // OnOK has begun an attempt; going back to the panel makes the field usable for the second
    // half of the test.
    panel.BackToPanel();

    // Typing into the placeholder drops it: the field starts empty and only what is typed counts.
    QTest::keyClick(panel.m_passwordEdit, Qt::Key_X);
    EXPECT_EQ(panel.m_bPasswordRestored, 0);
    EXPECT_TRUE(panel.m_passwordEdit->text().isEmpty());
    QTest::keyClicks(panel.m_passwordEdit, QStringLiteral("abc"));
    panel.OnOK();
    EXPECT_TRUE(LoginPassword().Matches("abc"));
}

TEST_F(LoginDlgTest, PasswordKeptInTheClearByAnEarlierVersionIsStoredProtected)
{
    // Some earlier stores carry the protected mark on a clear value.
    for (const bool marked : {false, true}) {
        // The unmarked round must come first: it leaves the mark in the store, and RememberUser
        // would not remove it for a later unmarked round.
        SCOPED_TRACE(marked ? "marked protected" : "unmarked");
        RememberUser(20001, "plainpw", marked);
        PointAtNobody();
        MakeWindow();
        EXPECT_EQ(Panel().m_bPasswordRestored, 1);
        // Making the window is enough to rewrite the store, before any login: "plainpw" becomes
        // "sealed:" plus "wpnialp", and the mark is set.
        EXPECT_EQ(StoredText(20001, "verify_password"), "sealed:wpnialp");
        EXPECT_EQ(StoredText(20001, "is_encipher_key"), "true");
        Panel().m_loginButton->click();
        EXPECT_TRUE(LoginPassword().Matches("plainpw"));
        // Ends the window and the attempt it began, so that the next round builds a new panel that
        // reads the store afresh.
        m_dlg.reset();
    }
}

TEST_F(LoginDlgTest, EmptyRememberedPasswordTurnsRememberingOff)
{
    RememberUser(20001, "", false);
    MakeWindow();
    // The store still says "true" for remembering, but with an empty password the panel overrides
    // it.
    EXPECT_EQ(Panel().m_bRememberPassword, 0);
    EXPECT_FALSE(Panel().m_rememberBox->isChecked());
    EXPECT_EQ(StoredText(20001, "is_encipher_key"), "true");
    EXPECT_TRUE(Panel().m_passwordEdit->text().isEmpty());
}

TEST_F(LoginDlgTest, AutoLoginTicksRememberPasswordButNotTheOtherWay)
{
    MakeWindow();
    CLoginDlg& panel = Panel();
    panel.m_autoBox->click();
    EXPECT_EQ(g_Settings.bAutoLogin, 1);
    EXPECT_TRUE(panel.m_rememberBox->isChecked());
    EXPECT_EQ(panel.m_bRememberPassword, 1);
    // The tie works in one direction: unticking this box leaves automatic login on, both in the
    // box and in the settings.
    panel.m_rememberBox->click();
    EXPECT_EQ(panel.m_bRememberPassword, 0);
    EXPECT_EQ(g_Settings.bAutoLogin, 1);
    EXPECT_TRUE(panel.m_autoBox->isChecked());
    panel.m_hideBox->click();
    EXPECT_EQ(panel.m_bHideLogin, 1);
}

TEST_F(LoginDlgTest, BadAccountInputIsRefusedWithoutAConnection)
{
    MakeWindow();
    CLoginDlg& panel = Panel();
    // "999" is a number but too small for an id; the others are no number, nothing at all, and
    // zero.
    for (const char* uid : {"999", "abc", "", "0"}) {
        panel.m_uidList->setEditText(QString::fromLatin1(uid));
        panel.OnOK();
        // Stops the test here on failure, because back() on an empty list is undefined.
        ASSERT_FALSE(prompter.Questions().empty()) << uid;
        EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("请输入正确的用户ID号。")) << uid;
        EXPECT_EQ(GetMainServerSocket(), nullptr) << uid;
    }
    panel.m_nLoginType = CLoginDlg::kLoginByName;
    panel.m_accountList->setEditText(QString());
    panel.OnOK();
    EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("请输入正确的用户帐号。"));
    EXPECT_EQ(GetMainServerSocket(), nullptr);
    // The chosen login type is stored even though the attempt was refused.
    EXPECT_EQ(StoredText(0, "login_type"), "2");
}

TEST_F(LoginDlgTest, EnterLogsInAndEscapeDoesNothing)
{
    MakeWindow();
    CLoginDlg& panel = Panel();
    // Too small for an id, so Enter leads to a question instead of a connection. Exactly one
    // question at the end shows that Enter reached the input check once.
    panel.m_uidList->setEditText(QStringLiteral("12"));
    QTest::keyClick(panel.m_passwordEdit, Qt::Key_Escape);
    EXPECT_TRUE(prompter.Questions().empty());
    EXPECT_TRUE(panel.isVisible());
    QTest::keyClick(panel.m_passwordEdit, Qt::Key_Return);
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].text, QStringLiteral("请输入正确的用户ID号。"));
}

TEST_F(LoginDlgTest, NewAccountFormFillsTheFields)
{
    MakeWindow();
    CLoginDlg& panel = Panel();
    // With no answer set yet, the form is asked for but the fields stay as they were.
    QTest::mouseClick(panel.m_newUserLink, Qt::LeftButton);
    EXPECT_TRUE(Contains(log, "updater new user"));
    EXPECT_TRUE(panel.m_passwordEdit->text().isEmpty());

    updater.answer = true;
    // Too small for an id: the number is left out, while the password is still taken over and
    // remembering is ticked. The five-digit number further down is accepted.
    updater.newNumber = "1234";
    updater.newPassword = "pw";
    QTest::mouseClick(panel.m_newUserLink, Qt::LeftButton);
    EXPECT_TRUE(panel.m_uidList->currentText().isEmpty());
    EXPECT_EQ(panel.m_passwordEdit->text(), QStringLiteral("pw"));
    EXPECT_TRUE(panel.m_rememberBox->isChecked());

    updater.newNumber = "30003";
    QTest::mouseClick(panel.m_newUserLink, Qt::LeftButton);
    EXPECT_EQ(panel.m_uidList->currentText(), QStringLiteral("30003"));
}

TEST_F(LoginDlgTest, PasswordRecoveryOpensTheCommunityPage)
{
    // Static, so that the lambda below can reach it without a capture; a lambda with captures
    // would not convert to a plain function pointer.
    static QString opened;
    g_pfnOpenWebAddress = [](const QString& address) {
        opened = address;
        return true;
    };
    SetRecordText(g_ClientSettings.szHomeUrl, "http://www.vorlan.example/");
    MakeWindow();
    QTest::mouseClick(Panel().m_recoveryLink, Qt::LeftButton);
    EXPECT_EQ(opened, QStringLiteral("http://www.vorlan.example/getpassword.asp"));
    // The hook is global and outlives this test, so it is replaced by one that opens nothing.
    g_pfnOpenWebAddress = [](const QString&) { return false; };
}

namespace {

// Whether the panel had its page when its first paint event came.
struct PaintWatch : QObject {
    explicit PaintWatch(CLoginDlg& panel) : panel(panel) { panel.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Records the first paint and no later one, since by then the page may exist and would
        // hide the answer.
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            pageAtFirstPaint = panel.AdPage() != nullptr;
        }
        // False passes the event on, so the panel still paints itself.
        return false;
    }
    CLoginDlg& panel;
    bool painted = false;
    bool pageAtFirstPaint = false;
};

} // namespace

TEST_F(LoginDlgTest, TheAdvertisementPageLoadsFromTheWebHostAfterThePanelIsFirstPainted)
{
    vortest::Fixture site{QStringLiteral("web_site.py")};
    ASSERT_TRUE(site.started());
    const std::string host = "http://127.0.0.1:" + std::to_string(site.port()) + "/";
    SetRecordText(g_ClientSettings.szHomeUrl, host);
    MakeWindow();
    ASSERT_TRUE(Panel().isVisible());
    // The window is on the screen before the web engine loads: no page yet when the panel paints first.
    PaintWatch firstPaint(Panel());
    // Waiting serves the event loop, which delivers the paint. The watch has to be installed
    // before that, or it would miss the first one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstPaint.painted; }, 1000));
    EXPECT_FALSE(firstPaint.pageAtFirstPaint) << "the panel paints before the page is made";
    ASSERT_TRUE(QTest::qWaitFor([&] { return Panel().AdPage() != nullptr; }, 1000));
    EXPECT_EQ(Panel().AdUrl(), QString::fromStdString(host + "loginad.html"));
    CAddChannel* page = Panel().AdPage();
    EXPECT_TRUE(page->isVisible());
    // Centred and 200 wide: in a panel 320 wide, for example, it would run from x = 60 to 260.
    EXPECT_EQ(page->geometry(), QRect(Panel().width() / 2 - 100, 25, 200, 60));
    bool asked = false;
    // Skips the site's other output lines. The 20 seconds count for each line anew, and the loop
    // gives up when none comes in that time.
    while (!asked && QTest::qWaitFor([&] { return site.process().canReadLine(); }, 20000))
        asked = site.process().readLine().trimmed() == QByteArray("GET /loginad.html");
    EXPECT_TRUE(asked) << "the page asks the web host for /loginad.html";

    // Shown again after a login came back, the panel keeps its one page.
    Panel().hide();
    Panel().show();
    QCoreApplication::processEvents();
    EXPECT_EQ(Panel().findChildren<CAddChannel*>().size(), 1);
}

TEST_F(LoginDlgTest, WithoutAWebHostOrWhileHiddenThereIsNoAdvertisementPage)
{
    const struct {
        const char* what;
        const char* host;
        bool shown;
    } cases[] = {{"no web host", "", true}, {"hidden before its first paint", "http://127.0.0.1:1/", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetRecordText(g_ClientSettings.szHomeUrl, c.host);
        MakeWindow();
        // As a login started at once hides it.
        if (!c.shown)
            Panel().hide();
        QCoreApplication::processEvents();
        // The second pass gives work queued during the first one, such as making the page after a
        // paint, its chance to run.
        QCoreApplication::processEvents();
        EXPECT_EQ(Panel().AdPage(), nullptr);
        EXPECT_TRUE(Panel().findChildren<CAddChannel*>().isEmpty()) << "no web engine is started";
        m_dlg.reset();
    }
}

TEST_F(LoginDlgTest, RefusalReasonsShowTheirTexts)
{
    MakeWindow();
    CLoginStatusDlg& status = *Panel().StatusPanel();
    // Two codes share the wrong password text, while 1 and 25 get the general one.
    const std::pair<int, const char*> cases[] = {
        {11, "  这个版本目前不支持 !    "},
        {12, "  这个版本与新版本不兼容 !     "},
        {2, "    数据包不符合协议。   "},
        {22, "    用户已经登录到服务器 !     "},
        {23, "    用户不存在!    "},
        {24, "     用户密码错误 !      "},
        {32907, "     用户密码错误 !      "},
        {1, "    登录失败，请确认沃澜号和密码是否输入正确！   "},
        {25, "    登录失败，请确认沃澜号和密码是否输入正确！   "},
    };
    for (const auto& [reason, text] : cases) {
        status.ShowWaiting();
        // Cleared for each case, because a failure already shown suppresses the next; the panel
        // must also be awaiting the login's answer.
        Panel().m_bFailureShown = 0;
        Panel().m_awaited = CLoginDlg::Awaited::Login;
        LoginNakRecord nak;
        SetRecordText(nak.tid, "log_012");
        nak.error = reason;
        // SendMessage returns after the panel has handled the message, so the local record is
        // still alive then and the text can be checked at once.
        SendMessage(Panel().GetSafeHwnd(), WM_SERVER_MESSAGE, SRVMSG_LOGIN_NAK, reinterpret_cast<LPARAM>(&nak));
        EXPECT_EQ(status.m_text->text(), QString::fromUtf8(text)) << reason;
        EXPECT_FALSE(status.m_text->isHidden());
        EXPECT_FALSE(status.m_backButton->isHidden());
        EXPECT_FALSE(status.WaitPictureShown());
    }
    // A second refusal of the same attempt shows nothing new.
    Panel().m_awaited = CLoginDlg::Awaited::Login;
    LoginNakRecord again;
    SetRecordText(again.tid, "log_012");
    again.error = 23;
    SendMessage(Panel().GetSafeHwnd(), WM_SERVER_MESSAGE, SRVMSG_LOGIN_NAK, reinterpret_cast<LPARAM>(&again));
    // cases[8] is the last entry, reason 25. Its general text still stands although 23 has a text
    // of its own, since m_bFailureShown was not cleared this time.
    EXPECT_EQ(status.m_text->text(), QString::fromUtf8(cases[8].second));
}

TEST_F(LoginDlgTest, StatusPanelIgnoresEnterAndEscape)
{
    MakeWindow();
    CLoginStatusDlg& status = *Panel().StatusPanel();
    Panel().hide();
    status.show();
    status.ShowLoginFailed();
    QTest::keyClick(&status, Qt::Key_Escape);
    // Return goes to the back button itself and still must not press it; the click below is what
    // leads back to the panel.
    QTest::keyClick(status.m_backButton, Qt::Key_Return);
    EXPECT_TRUE(status.isVisible());
    EXPECT_FALSE(Panel().isVisible());
    status.m_backButton->click();
    EXPECT_FALSE(status.isVisible());
    EXPECT_TRUE(Panel().isVisible());
}

TEST(NetSettingDlg, UnknownProxyTypeShowsNoProxyAndOkStoresIt)
{
    // Without a fixture nothing else resets the shared settings, so values from earlier tests
    // would show up in the dialog.
    g_Settings = GlobalSettings();
    g_Settings.nProxyType = 7;
    SetRecordText(g_Settings.szProxyHost, "proxy.example");
    CNetSettingDlg dialog(nullptr);
    EXPECT_EQ(dialog.m_typeList->currentIndex(), 0);
    EXPECT_TRUE(dialog.m_hostEdit->isReadOnly());
    EXPECT_EQ(dialog.m_hostEdit->text(), QStringLiteral("proxy.example"));
    dialog.m_typeList->setCurrentIndex(1);
    // Called directly, because changing the index from code does not emit every signal that a
    // user's choice would.
    dialog.OnTypeChanged(1);
    EXPECT_FALSE(dialog.m_hostEdit->isReadOnly());
    dialog.m_typeList->setCurrentIndex(0);
    dialog.OnOK();
    // The unknown 7 was shown as entry 0, and OK writes what is shown.
    EXPECT_EQ(g_Settings.nProxyType, 0);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(NetSettingDlg, PortOutOfRangeKeepsTheDialogOpen)
{
    g_Settings = GlobalSettings();
    g_Settings.nProxyType = 1;
    CScriptedPrompter prompter;
    CNetSettingDlg dialog(nullptr);
    EXPECT_FALSE(dialog.m_portEdit->isReadOnly());
    dialog.show();
    // Above 65535, the highest port number.
    dialog.m_portEdit->setText(QStringLiteral("70000"));
    dialog.OnOK();
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    dialog.m_portEdit->setText(QStringLiteral("8080"));
    // Emptied so that the host checked at the end can come from nowhere but OnOK.
    SetRecordText(g_Settings.szProxyHost, "");
    dialog.m_hostEdit->setText(QStringLiteral("proxy.example"));
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(g_Settings.nProxyPort, 8080);
    EXPECT_STREQ(g_Settings.szProxyHost, "proxy.example");
}

// Writes the panel's picture for the documentation when asked to (VOR_SCREENSHOT_DIR).
TEST_F(LoginDlgTest, Screenshot)
{
    const QByteArray folder = qgetenv("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    // As the program starts on a fresh machine: a seeded data folder and a font with Chinese glyphs.
    std::string problem;
    // Comes before the login entry is stored, so that the entry goes into the prepared folder.
    ASSERT_TRUE(PrepareAppFolder(m_home.path().toStdString(), VOR_BIN_DIR, problem)) << problem;
    // Kept because the next line changes the font for the whole application, which later tests
    // share.
    const QFont font = QApplication::font();
    ASSERT_TRUE(UseChineseApplicationFont());
    ASSERT_TRUE(StoreLoginListEntry(20001, "INF -tid 'inf_mee' -username 'alice'\n"));
    ASSERT_TRUE(SetTextParam(0, "last_user", "20001"));
    CMainDlg& main = MakeWindow();
    EXPECT_TRUE(main.grab().save(QString::fromLocal8Bit(folder) + "/login-panel.png"));
    QApplication::setFont(font);
    // The substitution is also kept for the whole process, and setting the old font back does not
    // remove it.
    QFont::removeSubstitutions(QStringLiteral("宋体"));
}
