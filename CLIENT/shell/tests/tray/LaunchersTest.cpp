// The main window's launchers and account commands: web pages only through the browser's web schemes,
// outside programs with argument lists, and the commands that end the program and start it again.

#include "ContactTreeCtrl.h"
#include "MainWindowTestSupport.h"
#include "OutsidePrograms.h"
#include "Registry.h"
#include "ServerEvents.h"

#include <QDesktopServices>
#include <QUrl>

using namespace shelltest;

namespace {

constexpr std::uint32_t kOwnUid = 10001;

// Qt calls the "open" slot by name, so an address given to the desktop is kept here and no browser
// starts.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened.push_back(url); }
};

struct StartedProgram {
    QString program;
    QStringList arguments;
};

// Runs commands against a real main window while browser and program launches are diverted into
// urls and started.
class LaunchersTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        for (const char* scheme : kSchemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &urls, "open");
        m_previousStarter = SetOutsideProgramStarter([this](const QString& program, const QStringList& arguments) {
            started.push_back({program, arguments});
            return true;
        });
        MakeWindow();
        // The uid is set both in the global and in the dialog, and the user's store is opened
        // under the same uid, so settings read by a command belong to this user.
        g_dwLoginUid = kOwnUid;
        dlg().SetLoginUid(kOwnUid);
        InitUserStore(kOwnUid);
    }

    void TearDown() override
    {
        SetOutsideProgramStarter(m_previousStarter);
        for (const char* scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        // The restart commands set this global, and leaving it set would carry over into the next
        // case.
        g_bRestartAfterExit = 0;
        MainWindowTest::TearDown();
    }

    // A command as another window sends it.
    void Command(unsigned id) { SendMessage(dlg().GetSafeHwnd(), WM_MAIN_COMMAND, id, 0); }

    // The pointer travels inside the LPARAM. SendMessage returns after the message has been
    // handled, so the text has to live just for the length of the call.
    void ServerLink(const char* line) { SendMessage(dlg().GetSafeHwnd(), WM_SERVER_MESSAGE, SRVMSG_TAG_LIST,
                                                    reinterpret_cast<LPARAM>(line)); }

    // The ftp and file schemes are caught too, so an address that should have been refused would
    // show up in urls.
    static constexpr const char* kSchemes[] = {"http", "https", "ftp", "file"};
    UrlCatcher urls;
    std::vector<StartedProgram> started;
    ProgramStarter m_previousStarter;
};

} // namespace

TEST_F(LaunchersTest, TheHomeButtonOpensTheHomePageInTheBrowser)
{
    // Set after the window was made, so the button has to read the address when it is clicked.
    SetRecordText(g_ClientSettings.szHomeUrl, "http://www.home.example/");
    ClickBottomButton(dlg(), 1972);
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened[0], QUrl(QStringLiteral("http://www.home.example/")));
}

TEST_F(LaunchersTest, TheAdministrationProgramStartsFromTheProgramFolderWithoutArguments)
{
    Command(1233);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(started[0].program.endsWith(QStringLiteral("/Admin.exe")));
    EXPECT_TRUE(started[0].arguments.isEmpty());
}

TEST_F(LaunchersTest, TheIpPhoneStartsWithItsRegisteredArgumentsOrIsReportedMissing)
{
    // Nothing is registered yet, so the command has to tell the user and start nothing.
    Command(40042);
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].text, QStringLiteral("您没有安装IP电话。"));
    EXPECT_TRUE(started.empty());

    // The unquoted space in the path splits it, so "/opt/ip" becomes the program and "phone/phone"
    // its first argument. The quotes keep a;b together as one argument.
    ASSERT_TRUE(RegSetString(RegHive::LocalMachine,
                             "SOFTWARE\\Classes\\CLSID\\{84FBF766-56D0-11D6-B4B6-00B0D03F4E57}\\LocalServer32", "",
                             "/opt/ip phone/phone --start \"a;b\""));
    Command(40042);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, QStringLiteral("/opt/ip"));
    EXPECT_EQ(started[0].arguments, (QStringList{QStringLiteral("phone/phone"), QStringLiteral("--start"),
                                                 QStringLiteral("a;b")}))
        << "split into arguments, never handed to a shell";
}

TEST_F(LaunchersTest, HelpOpensTheServersHelpLinkWithoutCredentialsAndOnlyAsAWebAddress)
{
    // F1 without a help link opens nothing.
    dlg().show();
    QTest::keyClick(&dlg(), Qt::Key_F1);
    EXPECT_TRUE(urls.opened.isEmpty());

    ServerLink("TAG -type 'help' -number '0' -tagurl 'ftp://help.example/' -username 'uid' -password 'pw'\n");
    // The link is known now, but its scheme is ftp, so the same key still opens nothing.
    QTest::keyClick(&dlg(), Qt::Key_F1);
    EXPECT_TRUE(urls.opened.isEmpty()) << "only web addresses open";

    // The first link of the type counts; a new run has a fresh table.
    m_dlg.reset();
    // A second help link sent to the old window would be ignored, so the web address needs a new
    // window to count.
    MakeWindow();
    ServerLink("TAG -type 'help' -number '0' -tagurl 'http://help.example/faq' -username 'uid' -password 'pw'\n");
    Command(40043);
    ASSERT_EQ(urls.opened.size(), 1);
    // The user name and password sent with the link must not appear in the opened address.
    EXPECT_EQ(urls.opened[0], QUrl(QStringLiteral("http://help.example/faq")));

    g_ClientSettings.bWebOption = 0;
    Command(40043);
    EXPECT_EQ(urls.opened.size(), 1) << "with the web option off the help command opens nothing";
}

TEST_F(LaunchersTest, SendingShortMessagesIsRefusedForASelectedUserAndSilentOtherwise)
{
    // The contact has to exist before the tree is filled, because filling it sets the treeItem
    // that is selected below.
    AddOnlineContact(dlg(), 10002, "bob");
    dlg().InitContactTreeRoots();
    dlg().FillContactTree();
    // Without a selection the command has no user to refuse, so no box appears.
    dlg().Tree()->SelectItem(nullptr);
    Command(32895);
    EXPECT_TRUE(prompter.Questions().empty());
    dlg().Tree()->SelectItem(static_cast<HTREEITEM>(dlg().FindUser(10002)->treeItem));
    Command(32896);
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].text, QStringLiteral("    您没有权限发送短信 。"));
    EXPECT_EQ(prompter.Questions()[0].caption, QStringLiteral("警告"));
}

TEST_F(LaunchersTest, RefreshingTheFriendListAsksThenForgetsTheLoginTimeAndEndsForARestart)
{
    // A recent time is stored first, so the fixed early time read back below can come only from
    // the command.
    ASSERT_TRUE(SetTextParam(kOwnUid, "login_time", "20261215120000"));
    // Declining must leave both flags alone. The same command is then repeated with a yes, which
    // is why two questions are counted.
    prompter.AnswerMessageBox(IDNO);
    Command(40041);
    EXPECT_EQ(g_bQuitting, 0);
    EXPECT_EQ(g_bRestartAfterExit, 0);

    prompter.AnswerMessageBox(IDYES);
    Command(40041);
    ASSERT_EQ(prompter.Questions().size(), 2u);
    EXPECT_TRUE(prompter.Questions()[1].text.startsWith(QStringLiteral("刷新好友列表需要重新退出程序")));
    char stored[32] = {};
    ASSERT_TRUE(GetTextParam(kOwnUid, "login_time", stored, sizeof stored));
    EXPECT_STREQ(stored, "20080101010101");
    EXPECT_EQ(g_bQuitting, 1);
    EXPECT_EQ(g_bRestartAfterExit, 1) << "the application starts the new copy at its very end";
    EXPECT_TRUE(started.empty()) << "nothing starts while this copy still runs";
}

TEST_F(LaunchersTest, ChangingTheUserTurnsAutomaticLoginOffForTheNextCopy)
{
    // Automatic login is kept in the store of uid 0 and not in that of the signed-in user, so this
    // store has to be opened as well.
    InitUserStore(0);
    ASSERT_TRUE(SetBoolParam(0, "enable_auto_login", 1));
    prompter.AnswerMessageBox(IDNO);
    Command(40016);
    EXPECT_EQ(g_bQuitting, 0);

    prompter.AnswerMessageBox(IDYES);
    Command(40016);
    EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("你确定要更改当前登录的用户吗？"));
    char stored[8] = {};
    ASSERT_TRUE(GetTextParam(0, "enable_auto_login", stored, sizeof stored));
    // The option was set as a number but is stored as a word, so the text read back is "false" and
    // not "0".
    EXPECT_STREQ(stored, "false");
    // The command just raises the two flags. The new copy is not started here, so the list of
    // started programs stays empty.
    EXPECT_EQ(g_bQuitting, 1);
    EXPECT_EQ(g_bRestartAfterExit, 1);
    EXPECT_TRUE(started.empty());
}

#include "LaunchersTest.moc"
