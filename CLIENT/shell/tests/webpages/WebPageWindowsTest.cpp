// The main window's web page windows as a user reaches them: the find button opens the find page window, a
// broadcast without text opens the broadcast page window, the tray opens waiting web messages. The pages
// load nothing here (no page is configured, or the address is refused): the engine runs in web_tests.

#include "AddChannel.h"
#include "AppFolder.h"
#include "BroadcastInfoDlg.h"
#include "CaptionSkin.h"
#include "LoginTestSupport.h"
#include "MainTimers.h"
#include "MainTrayIcon.h"
#include "MainWindowTestSupport.h"
#include "PanelTestSupport.h"
#include "PresentDlg.h"
#include "SearchController.h"
#include "SearchSheet.h"
#include "TreeMenuTestSupport.h"
#include "WaitingItem.h"
#include "WaitingQueue.h"
#include "WebBrowser2.h"
#include "WebFindDlg.h"
#include "WebPageController.h"
#include "WebPopupWnd.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

using namespace shelltest;

namespace {

// These two numbers serve the present dialog test alone, which fills the lists itself. The tests
// that sign in through the panel work with the number the login leaves in g_dwLoginUid.
constexpr std::uint32_t kLogin = 10001;
constexpr std::uint32_t kAnn = 20001;

// Each test gets its own main window from the base fixture. Added here are a configuration file in
// the test's home folder, the click on the find button, and a teardown that leaves no half-closed
// window behind.
class WebPageWindowsTest : public MainWindowTest {
protected:
    void TearDown() override
    {
        // The base goes first, because taking the main window down may itself queue deletions.
        // Sending the DeferredDelete events with a null receiver then covers the objects of this
        // thread, so none that waits on deleteLater() lives on into the next test.
        MainWindowTest::TearDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void WriteConfig(const QByteArray& text)
    {
        // WriteOnly truncates, so a call replaces the whole file and sections written earlier are
        // gone. The file closes as the helper returns, which puts the text on disk before the
        // caller goes on. A failed ASSERT here leaves this helper only, not the test.
        QFile config(m_home.file(QStringLiteral("VorlanConfig.ini")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(text);
    }

    static void ClickFindButton(CMainDlg& main) { ClickBottomButton(main, 1206); }
};

// Follows one find window through its life: opened, minimized and brought back, closed, opened
// anew, and taken down with the main window.
TEST_F(WebPageWindowsTest, TheFindButtonOpensOneFindPageWindowAndANewOneAfterItClosed)
{
    ASSERT_TRUE(CopyProgramPictures(m_home.path()));
    CMainDlg& main = MakeWindow();
    // Zero picks the web page for the find command; TheFindCommandFollowsTheMenuOptions shows the
    // wizard for 1. It is set after MakeWindow(), so the click has to read the setting as it is
    // then.
    g_ClientSettings.bMenuOptionA = 0;
    ClickFindButton(main);
    // A QPointer turns null when its widget is destroyed. That lets the later checks tell a
    // deleted window from one that is merely hidden.
    QPointer<CWebFindDlg> first = main.WebPages().WebFindWindow();
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("对话"));
    // The skinned caption: the program's caption folder, the skin's text colour and the program's mark.
    EXPECT_EQ(first->SkinFolder(), QString::fromStdString(GetAppPath("Skins//caption//")));
    EXPECT_EQ(first->CaptionTextColor(), MakeColorRef(11, 91, 152));
    EXPECT_TRUE(WearsIcons(*first, kProgramIconBig, kProgramIconSmall));
    EXPECT_EQ(main.Search().SearchSheet(), nullptr) << "the wizard stays closed";
    ASSERT_NE(first->Page(), nullptr);
    // The page fills the contents up to a border of two pixels at the left, right and bottom and
    // none at the top, where the caption is. Contents of 300 by 200 would give a page of 296 by
    // 198 at x offset 2.
    EXPECT_EQ(first->Page()->geometry(), first->contentsRect().adjusted(2, 0, -2, -2));
    EXPECT_EQ(first->Page()->Browser()->View(), nullptr) << "no find page is configured: nothing loads";

    // A second click must restore the window that is already there, not leave it minimized and not
    // make another.
    first->showMinimized();
    ClickFindButton(main);
    EXPECT_EQ(main.WebPages().WebFindWindow(), first.data());
    EXPECT_FALSE(first->isMinimized());

    first->close();
    // Closing only queues the deletion. No event loop runs here, so the event is delivered by hand
    // before the pointers are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(main.WebPages().WebFindWindow(), nullptr);
    ClickFindButton(main);
    ASSERT_NE(main.WebPages().WebFindWindow(), nullptr);
    QPointer<CWebFindDlg> second = main.WebPages().WebFindWindow();
    // No deferred deletions are delivered between this line and the check, so the window must go
    // together with the main window.
    m_dlg.reset();
    EXPECT_TRUE(second.isNull()) << "the main window's end closes it";
}

// Option C decides whether the find command does anything, option A which window it opens: C=0
// opens nothing, C=1 with A=1 opens the wizard.
TEST_F(WebPageWindowsTest, TheFindCommandFollowsTheMenuOptions)
{
    CMainDlg& main = MakeWindow();
    g_ClientSettings.bMenuOptionC = 0;
    // A=0 would ask for the web page, so finding no window at all shows that C=0 wins over it.
    g_ClientSettings.bMenuOptionA = 0;
    ClickFindButton(main);
    EXPECT_EQ(main.WebPages().WebFindWindow(), nullptr);
    EXPECT_EQ(main.Search().SearchSheet(), nullptr);
    g_ClientSettings.bMenuOptionC = 1;
    g_ClientSettings.bMenuOptionA = 1;
    ClickFindButton(main);
    EXPECT_EQ(main.WebPages().WebFindWindow(), nullptr);
    ASSERT_NE(main.Search().SearchSheet(), nullptr);
    main.Search().SearchSheet()->close();
}

// One row of the parameterized test: name becomes the suffix of the test's name, switches is a
// line for the [ClientSettings] section, and findPage tells which of the two windows must open.
struct FindSwitchCase {
    const char* name;
    const char* switches;
    bool findPage;
};

class TheTreesAddFriendEntry : public WebPageWindowsTest, public ::testing::WithParamInterface<FindSwitchCase> {};

// Takes the whole way from the configuration file to the window: the file is loaded, the user
// signs in, and the entry is chosen in the contact tree's menu.
TEST_P(TheTreesAddFriendEntry, OpensTheWindowTheDeploymentsFindSwitchNames)
{
    // The file has to be there before LoadGlobalConfiguration() reads it. With empty switches the
    // section holds no setting, so the Standard case runs on the default. The QByteArray comes
    // first because two plain C strings cannot be joined with +.
    WriteConfig(QByteArray("[ClientSettings]\r\n") + GetParam().switches + "\r\n");
    LoadGlobalConfiguration();
    vortest::Fixture server("main_server.py");
    ASSERT_TRUE(server.started());
    CMainDlg& main = MakeWindow();
    // The tree and its menu are there once the user has signed in.
    LoginThroughPanel(main, server.port());
    ASSERT_TRUE(WaitFor([] { return g_bContactsLoaded == 1; }));
    ChooseFromTreeMenu(main, main.m_hContactRoot, QStringLiteral("添加好友"));
    if (GetParam().findPage) {
        ASSERT_NE(main.WebPages().WebFindWindow(), nullptr);
        EXPECT_TRUE(main.WebPages().WebFindWindow()->isVisible());
        EXPECT_EQ(main.Search().SearchSheet(), nullptr);
        // What follows expects the wizard, which must stay closed in this case.
        return;
    }
    EXPECT_EQ(main.WebPages().WebFindWindow(), nullptr);
    ASSERT_NE(main.Search().SearchSheet(), nullptr) << "the wizard opens otherwise";
    main.Search().SearchSheet()->close();
}

// The lambda names the runs, as in
// FindSwitch/TheTreesAddFriendEntry.OpensTheWindowTheDeploymentsFindSwitchNames/WebFind. Names
// must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(FindSwitch, TheTreesAddFriendEntry,
                         ::testing::Values(FindSwitchCase{"Standard", "", false},
                                           FindSwitchCase{"WebFind", "bMenuOptionA=0", true}),
                         [](const ::testing::TestParamInfo<FindSwitchCase>& info) { return info.param.name; });

// The test writes no configuration, so these are the sizes that hold once a main window was made
// without one.
TEST_F(WebPageWindowsTest, TheMainWindowKeepsTheSideWebPagesRoom)
{
    MakeWindow();
    EXPECT_EQ(g_ClientSettings.nLeftPanelWidth, 180);
    EXPECT_EQ(g_ClientSettings.nBottomBarHeight, 40);
}

// A double click on the tray icon takes the waiting web messages off the queue under either
// setting. The option only decides whether the popup is hidden as well.
TEST_F(WebPageWindowsTest, WaitingWebMessagesLeaveThePopupToTheNoticeOption)
{
    CMainDlg& main = MakeWindow();
    for (int popupOff : {0, 1}) {
        SCOPED_TRACE(popupOff);
        g_ClientSettings.bNoticePopupOff = popupOff;
        auto item = std::make_unique<WaitingItem>();
        item->kind = WAITING_KIND_WEB_MESSAGES;
        main.Waiting().Queue(std::move(item));
        // Cleared after queueing, so that a "popup hide" found below can only come from the double
        // click.
        log.clear();
        // This is the message the real tray icon sends: the icon's id in wParam, the mouse message
        // in lParam.
        SendMessage(main.GetSafeHwnd(), WM_TRAY_NOTIFY, TRAY_ICON_ID, WM_LBUTTONDBLCLK);
        EXPECT_TRUE(main.Waiting().Items().empty());
        // Checks both directions: with 0 no hide may be logged, with 1 there must be one.
        EXPECT_EQ(Contains(log, "popup hide"), popupOff == 1);
        EXPECT_EQ(main.m_msgWindows.size(), 0u);
    }
}

// An empty content is what sends a broadcast to the page window; one with text becomes a waiting
// item instead. The test uses text broadcasts as markers, since their arrival shows that those
// sent before them were handled.
TEST_F(WebPageWindowsTest, ABroadcastWithoutTextOpensThePageWindowOnceAndRefusesALocalFile)
{
    vortest::Fixture server("main_server.py", {});
    ServerLog serverLog(server);
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(CopyProgramPictures(m_home.path()));
    CMainDlg& main = MakeWindow();
    LoginThroughPanel(main, server.port());
    ASSERT_TRUE(WaitFor([] { return g_bContactsLoaded == 1; }));
    timers.Advance(TIMER_RELEASE_HELD_DELAY_ALL_INFO);
    // An address too long for the page is refused, not cut into another one.
    serverLog.Control("SEND BRD -tid 'brd0' -type 'txt' -content '' -url 'http://127.0.0.1/" + QByteArray(300, 'a') + "'");
    // The marker for the refused address: once this notice waits, the missing window below means
    // refused and not just late.
    serverLog.Control("SEND BRD -tid 'brd0' -type 'txt' -content 'a notice'");
    ASSERT_TRUE(WaitFor([&] { return main.Waiting().Items().size() == 1; }));
    EXPECT_EQ(main.WebPages().BroadcastInfoWindow(), nullptr);
    // Emptied so that the later check for no waiting notice speaks of the page broadcast alone.
    main.Waiting().Items().clear();
    const QByteArray broadcast = "SEND BRD -tid 'brd1' -type 'txt' -content '' -url 'file:///etc/passwd'";
    serverLog.Control(broadcast);
    ASSERT_TRUE(WaitFor([&] { return main.WebPages().BroadcastInfoWindow() != nullptr; }));
    QPointer<CBroadcastInfoDlg> window = main.WebPages().BroadcastInfoWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("广播信息"));
    EXPECT_EQ(window->SkinFolder(), QString::fromStdString(GetAppPath("Skins//caption//")));
    EXPECT_EQ(window->CaptionTextColor(), MakeColorRef(11, 91, 152));
    EXPECT_TRUE(WearsIcons(*window, kProgramIconBig, kProgramIconBig)) << "the big mark in the caption too";
    EXPECT_EQ(window->size(), QSize(550, 450));
    EXPECT_TRUE(main.Waiting().Items().empty()) << "no notice waits for it";
    ASSERT_NE(window->Page(), nullptr);
    // The page keeps the address it was given, while its browser has no view: the refusal comes at
    // loading, not when the address is stored.
    EXPECT_EQ(window->Page()->Url(), QStringLiteral("file:///etc/passwd"));
    EXPECT_EQ(window->Page()->Browser()->View(), nullptr) << "a local file is never loaded";
    // The window exists before it is shown. Moving the test clock on by the delay makes it appear
    // without real waiting.
    timers.Advance(CBroadcastInfoDlg::kShowDelayMs);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // The same page broadcast comes again, followed by a text one as the marker that it was
    // handled.
    serverLog.Control(broadcast);
    serverLog.Control("SEND BRD -tid 'brd2' -type 'txt' -content 'after the page'");
    ASSERT_TRUE(WaitFor([&] { return main.Waiting().Items().size() == 1; }));
    EXPECT_EQ(main.WebPages().BroadcastInfoWindow(), window.data()) << "the next broadcast reuses the window";
    int windows = 0;
    // The controller knows one window only. Counting the top-level widgets would also find a
    // second one it no longer points to.
    for (QWidget* widget : QApplication::topLevelWidgets())
        windows += qobject_cast<CBroadcastInfoDlg*>(widget) != nullptr;
    EXPECT_EQ(windows, 1);

    m_dlg.reset();
    EXPECT_TRUE(window.isNull()) << "the main window's end closes it";
}

// The first two calls must return 0 without a modal dialog, as nothing is set up yet to close one.
TEST_F(WebPageWindowsTest, ThePresentDialogTakesTheConfiguredSizeAndNeedsAKnownUserAndAPage)
{
    CMainDlg& main = MakeWindow();
    g_dwLoginUid = kLogin;
    AddOnlineContact(main, kAnn, "ann");
    EXPECT_EQ(main.WebPages().OpenPresentDialog(&main, 30001), 0) << "nobody we know";
    EXPECT_EQ(main.WebPages().OpenPresentDialog(&main, kAnn), 0) << "no present page";

    // The configuration is not reloaded after this, so the opening call must pick up the new
    // values itself. The empty width falls back to 400, the height is taken as 500, and %u becomes
    // the contact's number, 20001.
    WriteConfig("[WebSites]\r\nPresentPage=file:///presents/%u.html\r\n[hj78]\r\npresent_dlg_width=\r\n"
                "present_dlg_height=500\r\n");
    QString title;
    QSize size;
    QString address;
    // OpenPresentDialog() returns only when the dialog is closed, so this runs inside the dialog's
    // own event loop. The values are copied out for the checks after the call.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CPresentDlg*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        title = dialog->windowTitle();
        size = dialog->size();
        address = dialog->WebWindow()->Url();
        // The dialog is rejected, yet the call is expected to return 1: the result says that it
        // was opened, not how it ended.
        dialog->reject();
    });
    EXPECT_EQ(main.WebPages().OpenPresentDialog(&main, kAnn), 1);
    EXPECT_EQ(title, QStringLiteral("赠送子弹"));
    EXPECT_EQ(size, QSize(400, 500));
    EXPECT_EQ(address, QStringLiteral("file:///presents/20001.html"));
}

} // namespace

TEST_F(WebPageWindowsTest, UnreadSiteMessagesAreAskedOnceAndAnnouncedWhenThereAreAny)
{
    vortest::Fixture server("main_server.py", {});
    ServerLog serverLog(server);
    ASSERT_TRUE(server.started());
    CMainDlg& main = MakeWindow();
    LoginThroughPanel(main, server.port());
    ASSERT_TRUE(WaitFor([] { return g_bContactsLoaded == 1; }));
    // Reads the server's log anew at each call, so the result holds the web message queries
    // received up to that moment.
    const auto webQueries = [&] {
        std::vector<std::string> found;
        for (const std::string& sent : serverLog.Received()) {
            if (sent.rfind("QRY", 0) == 0 && sent.find("webmsg") != std::string::npos)
                found.push_back(sent);
        }
        return found;
    };
    // The own details come twice; the count is asked after the first only.
    const QByteArray own = "SEND INF -tid 'inf_own' -uid '" + QByteArray::number(g_dwLoginUid) + "' -nick 'me'";
    serverLog.Control(own);
    ASSERT_TRUE(WaitFor([&] { return !webQueries().empty(); }));
    EXPECT_NE(webQueries().front().find("webmsg_" + std::to_string(g_dwLoginUid)), std::string::npos);
    EXPECT_NE(webQueries().front().find("'me'"), std::string::npos) << "the own nick goes with it";
    serverLog.Control(own);
    // Starts the count from nothing, so that what waits or pops up below comes from the three
    // answers.
    main.Waiting().Items().clear();
    popup.shown.clear();
    popup.activated.clear();

    // The server's stream keeps order: when the count of 3 is shown, the counts before it were handled.
    for (const QByteArray count : {"0", "-1", "3"})
        serverLog.Control("SEND QRY -tid 'webmsg_1' -cond 'webmsg' -nick 'me' -nummsg '" + count + "'");
    ASSERT_TRUE(WaitFor([&] { return !main.Waiting().Items().empty(); }));
    // Of the counts 0, -1 and 3 only the last may leave an item; the other two are dropped without
    // a popup.
    ASSERT_EQ(main.Waiting().Items().size(), 1u) << "nothing waits for no unread message";
    EXPECT_EQ(main.Waiting().Items().front()->kind, WAITING_KIND_WEB_MESSAGES);
    ASSERT_EQ(popup.shown.size(), 1u);
    EXPECT_EQ(popup.shown[0].kind, POPUP_KIND_WEB_MESSAGES);
    EXPECT_EQ(popup.shown[0].title, QStringLiteral("我的站内短信"));
    EXPECT_TRUE(popup.shown[0].text.contains(QStringLiteral("您有 3 条")));
    EXPECT_FALSE(popup.activated[0]);
    // The second own details were sent ahead of the counts, so the client has handled them by now.
    EXPECT_EQ(webQueries().size(), 1u) << "asked once per run";
}
