/*
 * Runs the connection keeper with no window, server or real timer behind it. Its hooks lead to a
 * recording host that writes the requests down as short lines, and popups go to a recorder of
 * their own. Tests call one keeper method and compare the log since the last Take, so an extra,
 * absent or reordered request fails. The quitting flag and the server port are globals the keeper
 * works with, so the fixture saves them and puts them back.
 */
#include "ConnectionKeeper.h"
#include "NarrowFakes.h"
#include "ServerEvents.h"
#include "ServerFields.h"
#include "SessionState.h"
#include "UserRecord.h"

#include <gtest/gtest.h>

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// The main window as the keeper sees it: every request written down in order.
class RecordingHost {
public:
    // The hooks capture this host by address, so it must stay in place and outlive the keeper that
    // holds them.
    ConnectionKeeperHooks Hooks()
    {
        ConnectionKeeperHooks hooks;
        hooks.setTimer = [this](UINT_PTR id, UINT period) {
            Note("set " + std::to_string(id) + " " + std::to_string(period));
        };
        hooks.killTimer = [this](UINT_PTR id) { Note("kill " + std::to_string(id)); };
        hooks.online = [this] { return online; };
        // The state really changes here, so the keeper sees itself offline from this step on, and
        // a test that wants to be online again must set it.
        hooks.wentOffline = [this](const char* status) {
            online = false;
            Note(std::string("offline ") + status);
        };
        hooks.loginUnsettled = [this] { Note("unsettled"); };
        hooks.stopTransfers = [this] { Note("stop transfers"); };
        // The marking runs on the real records first and leaves one line however many users there
        // are.
        hooks.markUsers = [this](const std::function<void(UserRecord&)>& mark) {
            for (auto& user : users)
                mark(user);
            Note("users marked");
        };
        hooks.showGroupsOffline = [this] { Note("groups offline"); };
        hooks.closeSessions = [this] { Note("close sessions"); };
        hooks.signedIn = [this] { Note("signed in"); };
        hooks.resumeLists = [this] { Note("resume lists"); };
        // Only the text is kept; nothing shuts down, so the test can look at the state afterwards.
        hooks.tellAndShutDown = [this](const QString& text) { Note("tell " + text.toStdString()); };
        return hooks;
    }

    // Hands the log over and leaves it empty, so a second call returns only what came after the
    // first.
    std::vector<std::string> Take() { return std::exchange(log, {}); }

    bool online = true;
    std::array<UserRecord, 2> users;

private:
    void Note(std::string entry) { log.push_back(std::move(entry)); }

    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

class ConnectionKeeperTest : public ::testing::Test {
protected:
    ConnectionKeeperTest() : m_quitting(g_bQuitting.load()), m_port(g_wSrvPort) {}
    ~ConnectionKeeperTest() override
    {
        g_bQuitting = m_quitting;
        g_wSrvPort = m_port;
    }

    RecordingHost host;
    narrowfakes::RecordingPopup popup;
    // Declared after the host and the popup, because it is built with both and has to be destroyed
    // before them.
    CConnectionKeeper keeper{0, popup, host.Hooks()};

private:
    int m_quitting;
    std::uint16_t m_port;
};

// The order counts, as the whole log is compared. An entry such as "set 1027 1200" is a timer's id
// and its period in milliseconds.
const Log kLostSteps{"kill 1007",      "offline logout", "kill 1009",      "kill 1011",     "kill 1012",
                     "stop transfers", "users marked",   "groups offline", "set 1027 1200", "close sessions"};

} // namespace

// The same steps each time; only a connection lost while signed in and not left is told.
TEST_F(ConnectionKeeperTest, GoingOfflineClosesEverythingAndTellsOnlyOfALoss)
{
    struct Case {
        const char* name;
        bool online;
        bool manual;
        int quitting;
        bool told;
    };
    const Case cases[] = {
        {"lost", true, false, 0, true},
        {"left by choice", true, true, 0, false},
        {"offline already", false, false, 0, false},
        {"quitting", true, false, 1, false},
    };
    // Only the first case is told: online, not left by choice and not quitting. Each other case
    // changes one of these three.
    for (const Case& c : cases) {
        host.online = c.online;
        keeper.SetManualOffline(c.manual);
        g_bQuitting = c.quitting;
        popup.calls.clear();
        popup.shown.clear();
        // The case before left the users logged out, so their state is set anew or the checks
        // would pass without any marking.
        SetRecordText(host.users[0].status, "online");
        host.users[0].presenceClass = kPresenceAvailable;
        host.users[1].udpDirect = 1;

        keeper.GoOffline();
        EXPECT_EQ(host.Take(), kLostSteps) << c.name;
        EXPECT_EQ(RecordText(host.users[0].status), "logout") << c.name;
        EXPECT_EQ(host.users[0].presenceClass, static_cast<std::uint32_t>(kPresenceLoggedOut)) << c.name;
        EXPECT_EQ(host.users[1].udpDirect, 0u) << c.name;
        if (c.told) {
            ASSERT_EQ(popup.shown.size(), 1u) << c.name;
            EXPECT_EQ(popup.shown[0].kind, POPUP_KIND_NETWORK);
            EXPECT_TRUE(popup.shown[0].text.contains(QStringLiteral("网络故障"))) << c.name;
        } else {
            // All calls to the popup are looked at, not just the shown ones.
            EXPECT_TRUE(popup.calls.empty()) << c.name;
        }
    }
}

TEST_F(ConnectionKeeperTest, AFailedConnectRetriesUnlessTheUserStaysOffline)
{
    keeper.OnConnectFailed();
    // The timer is killed before it is set, so one retry at most is waiting, about 20 seconds
    // away.
    EXPECT_EQ(host.Take(), (Log{"kill 1007", "set 1007 20111"}));
    keeper.StayOffline();
    EXPECT_TRUE(keeper.ManualOffline());
    EXPECT_EQ(host.Take(), Log{"kill 1007"});
    keeper.OnConnectFailed();
    // After StayOffline a failed connect still kills the timer but sets no new one.
    EXPECT_EQ(host.Take(), Log{"kill 1007"});
}

TEST_F(ConnectionKeeperTest, AnswersWithoutAReloginInFlightAreIgnored)
{
    const LoginAckRecord ack{};
    EXPECT_EQ(keeper.OnReloginAck(ack), 0);
    keeper.OnReloginRefused();
    EXPECT_EQ(host.Take(), Log{});
}

TEST_F(ConnectionKeeperTest, SignedInElsewhereTheProgramEndsAfterTheMessage)
{
    keeper.OnLoggedInElsewhere();
    // Taken once into a variable, since Take empties the log.
    const Log log = host.Take();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "kill 1007");
    // rfind from position 0 matches only at the start, so the rest of the message is left open.
    EXPECT_EQ(log[1].rfind("tell 该用户已经在其他地方登录", 0), 0u) << log[1];
    EXPECT_TRUE(keeper.ManualOffline());
    // With the quitting flag set, going offline later brings up no popup, as the "quitting" case
    // above shows.
    EXPECT_EQ(g_bQuitting.load(), 1);
}

TEST_F(ConnectionKeeperTest, TheKeepAliveStopsWhileOffline)
{
    host.online = false;
    keeper.OnKeepAliveTimer();
    EXPECT_EQ(host.Take(), Log{"kill 1011"});
}

TEST_F(ConnectionKeeperTest, ARedirectToAnUnknownServerOnlyRestartsTheSettling)
{
    const std::uint16_t port = g_wSrvPort;
    ServerRedirectRecord record;
    // Names under "invalid" are reserved and never resolve, so the lookup fails on any machine.
    SetRecordText(record.address, "elsewhere.invalid");
    // A port other than the current one, or a port wrongly taken over would go unnoticed.
    record.port = g_wSrvPort + 1;
    keeper.OnServerRedirect(record);
    EXPECT_EQ(g_wSrvPort, port);
    EXPECT_EQ(host.Take(), Log{"set 1021 15000"});
}
