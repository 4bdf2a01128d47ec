// The server's web links as the signed-in program meets them: asked for after the login as the user's options
// say, answered by the scripted server, and each link applied by its type.

#include "LoginTestSupport.h"
#include "MainLeftTabBar.h"
#include "MainWindowTestSupport.h"
#include "SecondUser.h"
#include "WebLinkTable.h"

#include <QFile>

using namespace shelltest;

namespace {

const char kLists[] = R"({"contacts": [], "info": {"10001": {"nick": "alice"}},
  "tags": {"channel": [{"tagname": "fabric", "tagurl": "http://127.0.0.1:9/fabric", "number": "1"}],
           "mainlogin": [{"tagname": "welcome back", "tagurl": "http://127.0.0.1:9/login"}]}})";

class WebLinksServerTest : public MainWindowTest {
protected:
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

    int ChannelTabs() { return dlg().ChannelBar()->GetItemCount(); }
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
    EXPECT_STREQ(dlg().ChannelBar()->GetItem(0)->name, "fabric");
    // Every advertisement type is asked for, in its order, after the channels.
    ASSERT_FALSE(serverLog.WaitLine("TAG 1 search 0").isEmpty());
    ASSERT_TRUE(WaitFor([&] { return dlg().LoginPageText() == "welcome back"; }));

    // A second answer with the same name is a second tab.
    serverLog.Control("SEND TAG -type 'channel' -tagname 'fabric' -tagurl 'http://127.0.0.1:9/more' -number '2'");
    ASSERT_TRUE(WaitFor([&] { return ChannelTabs() == 2; }));

    timers.periods.clear();
    serverLog.Control("SEND TAG -type 'todaynews' -number '0' -tagname 'http://127.0.0.1:9/news' "
                      "-tagurl 'http://127.0.0.1:9/news' -imgurl '400*300'");
    ASSERT_TRUE(WaitFor([&] { return dlg().TodayNewsKnown() == 1; }));
    EXPECT_EQ(dlg().TodayNewsText(), "http://127.0.0.1:9/news");
    EXPECT_EQ(timers.periods, (std::vector<UINT>{25000}));

    // Refused: no type, a field longer than its record holds. A type nobody knows is kept and does nothing.
    const std::size_t kept = dlg().WebLinks().Count();
    serverLog.Control("SEND TAG -tagname 'nameless' -tagurl 'http://127.0.0.1:9/x'");
    serverLog.Control("SEND TAG -type 'channel' -tagname '" + QByteArray(70, 'n') + "' -tagurl 'http://127.0.0.1:9/y'");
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
    ASSERT_TRUE(WaitFor([&] { return ChannelTabs() == 1; }));
    for (const QByteArray& line : serverLog.Lines())
        EXPECT_FALSE(line.startsWith("TAG ")) << line.constData();
}
