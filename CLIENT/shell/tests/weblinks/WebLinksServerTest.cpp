// The server's web links as the signed-in program meets them: asked for after the login as the user's options
// say, answered by the scripted server, and each link applied by its type.

#include "AddChannel.h"
#include "ContactTreeCtrl.h"
#include "GbkText.h"
#include "LoginTestSupport.h"
#include "MainLeftTabBar.h"
#include "MainWindowTestSupport.h"
#include "PanelTestSupport.h"
#include "SecondUser.h"
#include "SidePageMode.h"
#include "WebLinkController.h"
#include "WebLinkTable.h"
#include "WebSearchBar.h"

#include <QFile>
#include <QTest>

using namespace shelltest;

namespace {

// Signs in to a scripted server and checks that the web links asked for and received show up in
// the main window. These lists hold no contacts but one channel and one login link, so a login
// that asks for links gets both. A test sets the deployment's switches if it needs them, then
// signs in, and then pushes further links through the server's control line. Everything from the
// server arrives later, so the tests wait for a visible effect before they check the rest.
const char kLists[] = R"({"contacts": [], "info": {"10001": {"nick": "alice"}},
  "tags": {"channel": [{"tagname": "fabric", "tagurl": "http://127.0.0.1:9/fabric", "number": "1"}],
           "mainlogin": [{"tagname": "welcome back", "tagurl": "http://127.0.0.1:9/login"}]}})";

class WebLinksServerTest : public MainWindowTest {
protected:
    // The order matters: the user's store has to exist before the two options are written, and
    // both are set before the login, which decides by them what to ask for. It waits up to 30
    // seconds for the contacts, so the caller goes on with a signed-in window.
    void SignIn(quint16 port, bool linksOn)
    {
        InitUserStore(10001);
        SetBoolParam(10001, "enable_web_channel", linksOn ? 1 : 0);
        SetBoolParam(10001, "enable_web_ad", linksOn ? 1 : 0);
        MakeWindow();
        LoginPorts(port, DeadPort());
        TypeAndLogin(dlg(), "10001");
        ASSERT_TRUE(WaitFor([&] { return g_bContactsLoaded == 1; }, 30000));
    }

    // Counts every item of the strip. With web links switched on the contacts tab is one of them,
    // so one channel then gives 2.
    int ChannelTabs() { return dlg().WebLinkControl().ChannelBar()->GetItemCount(); }

    // The deployment's configuration file says whether web links and the extra window are on.
    void DeploymentSwitches(bool webLinks, bool extraWindow)
    {
        QFile file(m_home.file(QStringLiteral("VorlanConfig.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("[ClientSettings]\nbWebLinksOn=") + (webLinks ? "1" : "0") +
                   "\nbExtraWindow=" + (extraWindow ? "1" : "0") + "\n");
        file.close();
        // Writing the file changes nothing by itself; the settings are read again here. The tests
        // do this before SignIn, because the window is made there with whatever the switches then
        // say.
        LoadGlobalConfiguration();
    }
    void WebLinksSwitch(bool on) { DeploymentSwitches(on, false); }

    // The search bar sits above the bottom buttons and the contacts area ends above it.
    void ExpectSearchBarInPlace()
    {
        CWebSearchBar* search = dlg().WebLinkControl().SearchBar();
        ASSERT_NE(search, nullptr);
        EXPECT_TRUE(search->isVisible());
        EXPECT_EQ(dlg().findChildren<CWebSearchBar*>().size(), 1);
        // One past the last row, so the distances below are plain subtractions. With 600 rows the
        // bar covers rows 515 to 540, which makes it 26 high.
        const int bottom = dlg().contentsRect().bottom() + 1;
        EXPECT_EQ(search->geometry().top(), bottom - 85);
        EXPECT_EQ(search->geometry().bottom() + 1, bottom - 59);
    }

    // Clicks a tab of the strip where the user sees it.
    void ClickTab(int index)
    {
        CMainLeftTabBar* bar = dlg().WebLinkControl().ChannelBar();
        // Grabbing makes the strip paint itself, so the tab's rectangle and shown flag are read
        // from a painted strip.
        bar->grab();
        const QRect tab = bar->GetItem(index)->rect;
        ASSERT_TRUE(bar->GetItem(index)->shown) << index;
        QTest::mouseClick(bar, Qt::LeftButton, {}, tab.center());
    }
};

} // namespace

TEST_F(WebLinksServerTest, ChannelAnswersAddTabsAndTodaysNewsRestartsTheWebTimer)
{
    vortest::Fixture server("main_server.py", {"--lists", WriteLists(m_home, kLists), "--lifetime", "60"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    SignIn(server.port(), true);
    ASSERT_FALSE(serverLog.WaitLine("TAG 1 channel 1").isEmpty());
    ASSERT_TRUE(WaitFor([&] { return ChannelTabs() == 1; }));
    EXPECT_STREQ(dlg().WebLinkControl().ChannelBar()->GetItem(0)->name, "fabric");
    // Every advertisement type is asked for, in its order, after the channels.
    ASSERT_FALSE(serverLog.WaitLine("TAG 1 search 0").isEmpty());
    ASSERT_TRUE(WaitFor([&] { return dlg().WebLinkControl().LoginPageText() == "welcome back"; }));

    // A second answer with the same name is a second tab.
    serverLog.Control("SEND TAG -type 'channel' -tagname 'fabric' -tagurl 'http://127.0.0.1:9/more' -number '2'");
    ASSERT_TRUE(WaitFor([&] { return ChannelTabs() == 2; }));

    // Cleared so that the list holds only the timers started from here on; the single 25000 must
    // come from the news link.
    timers.periods.clear();
    serverLog.Control("SEND TAG -type 'todaynews' -number '0' -tagname 'http://127.0.0.1:9/news' "
                      "-tagurl 'http://127.0.0.1:9/news' -imgurl '400*300'");
    ASSERT_TRUE(WaitFor([&] { return dlg().WebLinkControl().TodayNewsKnown() == 1; }));
    EXPECT_EQ(dlg().WebLinkControl().TodayNewsText(), "http://127.0.0.1:9/news");
    EXPECT_EQ(timers.periods, (std::vector<UINT>{25000}));

    // Refused: no type, a field longer than its record holds. A type nobody knows is kept and does nothing.
    const std::size_t kept = dlg().WebLinks().Count();
    serverLog.Control("SEND TAG -tagname 'nameless' -tagurl 'http://127.0.0.1:9/x'");
    serverLog.Control("SEND TAG -type 'channel' -tagname '" + QByteArray(70, 'n') + "' -tagurl 'http://127.0.0.1:9/y'");
    // Sent last on purpose: once this record is there, the two messages before it have been
    // handled too. The count may then have grown by one only, since 70 letters don't fit the 65
    // bytes of a name.
    serverLog.Control("SEND TAG -type 'weather' -tagurl 'http://127.0.0.1:9/w'");
    ASSERT_TRUE(WaitFor([&] { return dlg().WebLinks().FindFirst("weather") != nullptr; }));
    EXPECT_EQ(dlg().WebLinks().Count(), kept + 1);
    EXPECT_EQ(ChannelTabs(), 2);
}

TEST_F(WebLinksServerTest, WithTheOptionsOffNothingIsAskedForButPushedLinksStillApply)
{
    vortest::Fixture server("main_server.py", {"--lists", WriteLists(m_home, kLists), "--lifetime", "60"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    SignIn(server.port(), false);
    serverLog.Control("SEND TAG -type 'channel' -tagname 'pushed' -tagurl 'http://127.0.0.1:9/p' -number '3'");
    // The pushed tab is the sign that links get through. Only then is the log searched for
    // requests, which all start with TAG.
    ASSERT_TRUE(WaitFor([&] { return ChannelTabs() == 1; }));
    for (const QByteArray& line : serverLog.Lines())
        EXPECT_FALSE(line.startsWith("TAG ")) << line.constData();
}

TEST_F(WebLinksServerTest, WithWebLinksOnTheStripTheSearchBarAndAChannelPageAreThereAndTheChannelsAskedFor)
{
    // A second fixture serves the page itself; its port goes into the channel's address further
    // down.
    vortest::Fixture site(QStringLiteral("web_site.py"));
    ASSERT_TRUE(site.started());
    vortest::Fixture server("main_server.py", {"--lists", WriteLists(m_home, kLists), "--lifetime", "60"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    // The strip's tab pictures and the contacts tab's icon as the program installs them.
    ASSERT_TRUE(CopyProgramPictures(m_home.path()));
    WebLinksSwitch(true);
    // The user's own channel option is off: the deployment's switch asks for the channels all the same.
    SignIn(server.port(), false);
    ASSERT_FALSE(serverLog.WaitLine("TAG 1 channel 1").isEmpty());

    CMainLeftTabBar* bar = dlg().WebLinkControl().ChannelBar();
    EXPECT_TRUE(bar->isVisible());
    // A QRect made from two points includes both corners, so the strip is 32 wide and 350 high.
    EXPECT_EQ(bar->geometry(), QRect(QPoint(4, 68), QPoint(35, 417)));
    ASSERT_GE(bar->GetItemCount(), 1);
    // The strip keeps its texts as GBK bytes, so the expected caption is converted before the
    // comparison.
    EXPECT_STREQ(bar->GetItem(0)->text, Utf8ToGbk("我的联系人").c_str());
    EXPECT_FALSE(bar->GetItem(0)->icon.isNull());
    // The contacts tab and the channel from the lists.
    ASSERT_TRUE(WaitFor([&] { return ChannelTabs() == 2; }));
    EXPECT_STREQ(bar->GetItem(1)->name, "fabric");

    ASSERT_NO_FATAL_FAILURE(ExpectSearchBarInPlace());
    const int bottom = dlg().contentsRect().bottom() + 1;
    // The search bar begins 85 rows above the bottom and the page must end at least 87 above it,
    // which leaves a gap of two rows between them.
    EXPECT_LE(dlg().findChild<QWidget*>(QStringLiteral("channelPage"))->geometry().bottom() + 1, bottom - 87);

    // A channel with a page on the local web site: its tab shows the page, the contacts tab hides it again.
    const QString page = QStringLiteral("http://127.0.0.1:%1/page/Fabric").arg(site.port());
    serverLog.Control("SEND TAG -type 'channel' -tagname 'cloth' -tagurl '" + page.toLatin1() + "' -number '2'");
    ASSERT_TRUE(WaitFor([&] { return ChannelTabs() == 3; }));
    // An ASSERT inside a helper leaves only the helper. This wrapper ends the test as well, so it
    // doesn't go on with a tab that was never clicked.
    ASSERT_NO_FATAL_FAILURE(ClickTab(2));
    CAddChannel* channel = dlg().WebLinkControl().ChannelPage();
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(channel->isVisible());
    EXPECT_EQ(channel->Url(), page);
    // The page is shown with its address at once, but loading goes on in the background, so it
    // gets up to 30 seconds.
    EXPECT_TRUE(WaitFor([&] { return channel->IsLoaded(); }, 30000));
    ASSERT_NO_FATAL_FAILURE(ClickTab(0));
    // The same page object is asked again: going back to the contacts hides it and doesn't delete
    // it.
    EXPECT_FALSE(channel->isVisible());
}

TEST_F(WebLinksServerTest, WithWebLinksOffThereIsNoStripNoSearchBarAndNoChannelPage)
{
    vortest::Fixture server("main_server.py", {"--lists", WriteLists(m_home, kLists), "--lifetime", "60"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    WebLinksSwitch(false);
    SignIn(server.port(), true);
    // The channel is still added to the strip although the strip stays hidden. The count is 1 and
    // not 2, because there is no contacts tab without web links.
    ASSERT_TRUE(WaitFor([&] { return ChannelTabs() == 1; }));
    EXPECT_FALSE(dlg().WebLinkControl().ChannelBar()->isVisible());
    EXPECT_EQ(dlg().WebLinkControl().SearchBar(), nullptr);
    EXPECT_EQ(dlg().WebLinkControl().ChannelPage(), nullptr);
    // Searches the whole window, so a bar that was made but not handed out by the controller would
    // be found too.
    EXPECT_EQ(dlg().findChild<CWebSearchBar*>(), nullptr);
}

TEST_F(WebLinksServerTest, TheExtraWindowSwitchGivesTheSearchBarAloneOrBesideTheWebLinks)
{
    vortest::Fixture server("main_server.py", {"--lists", WriteLists(m_home, kLists), "--lifetime", "60"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    // Web links off and the extra window on: the bar must come from the second switch alone,
    // without strip or channel page.
    DeploymentSwitches(false, true);
    SignIn(server.port(), true);
    ASSERT_NO_FATAL_FAILURE(ExpectSearchBarInPlace());
    EXPECT_FALSE(dlg().WebLinkControl().ChannelBar()->isVisible());
    EXPECT_EQ(dlg().WebLinkControl().ChannelPage(), nullptr);
    // The contacts tree ends above the bar, not behind it.
    EXPECT_LE(dlg().Tree()->geometry().bottom() + 1, dlg().WebLinkControl().SearchBar()->geometry().top());
}

TEST_F(WebLinksServerTest, BothSwitchesOnMakeOneSearchBarBesideTheStrip)
{
    vortest::Fixture server("main_server.py", {"--lists", WriteLists(m_home, kLists), "--lifetime", "60"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    DeploymentSwitches(true, true);
    SignIn(server.port(), true);
    // Either switch is enough to bring the bar, so with both on there could be two; the helper
    // also checks that the window has exactly one.
    ASSERT_NO_FATAL_FAILURE(ExpectSearchBarInPlace());
    EXPECT_TRUE(dlg().WebLinkControl().ChannelBar()->isVisible());
    EXPECT_NE(dlg().WebLinkControl().ChannelPage(), nullptr);
}

TEST_F(WebLinksServerTest, TheChatCardLinkPutsEveryChatWindowIntoCardMode)
{
    vortest::Fixture server("main_server.py", {"--lists", WriteLists(m_home, kLists), "--lifetime", "60"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    SignIn(server.port(), true);
    // The mode is a global, so the test first makes sure it starts at 0; otherwise the change
    // below could come from elsewhere.
    EXPECT_EQ(SidePageMode, 0);
    serverLog.Control("SEND TAG -type 'chatcard' -tagname 'card' -tagurl 'http://127.0.0.1:9/card'");
    // The outcome is kept in a local and the global is reset before the check, so even a failing
    // test leaves no card mode behind for the next ones.
    const bool cardMode = WaitFor([&] { return SidePageMode == kSidePageChatCard; });
    SidePageMode = 0;
    EXPECT_TRUE(cardMode);
}
