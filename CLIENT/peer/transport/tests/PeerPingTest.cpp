/*
 * Checks the retry and status logic of the peer ping with a fake clock and a window that records
 * what the ping asks of its owner. The ping sends nothing to a peer itself: it posts requests to
 * the owner's window, either to try the peer directly or to send a notice. Tests move the clock or
 * feed in a status from the peer, then take the recorded requests and compare them with the ping's
 * state. A reaction hook lets the owner call back into the ping while a request is still being
 * handled.
 */
#include "CommandMessage.h"
#include "FakeTimerSource.h"
#include "PeerPing.h"
#include "ServerEvents.h"
#include "WindowTable.h"

#include <gtest/gtest.h>

#include <QObject>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t OWN = 10001;
constexpr std::uint32_t PEER = 10002;

// The ping's owner: writes each request down as "direct <uid>" or the notice's status.
class PingOwner : public IWindowReceiver {
public:
    PingOwner() : m_registration(*this, m_object) {}

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg != WM_PEER_PING_REQUEST)
            return 0;
        if (wParam == PEER_PING_TRY_DIRECT) {
            // For a direct attempt lParam is the peer's uid itself; for a notice it is a pointer
            // to the command text.
            requests.push_back("direct " + std::to_string(lParam));
        } else if (wParam == PEER_PING_SEND_NOTICE) {
            const char* text = reinterpret_cast<const char*>(lParam);
            char status[64] = {};
            char dst[32] = {};
            // The fields are copied out during the call, so nothing here depends on how long the
            // ping keeps the text.
            CommandMessageGetField(text, "status", status, sizeof status);
            CommandMessageGetField(text, "dst", dst, sizeof dst);
            EXPECT_NE(std::strstr(text, "-cmd 'newptp'"), nullptr);
            requests.push_back(std::string(status) + " to " + dst);
        }
        // Runs after the request is recorded, so a reaction that counts requests already sees the
        // current one.
        if (reaction)
            reaction(wParam, lParam);
        return 0;
    }

    HWND hwnd() const { return m_registration.hwnd(); }
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        // The swap leaves the list empty, so each Take returns just what was asked since the one
        // before.
        taken.swap(requests);
        return taken;
    }

    std::vector<std::string> requests;
    std::function<void(WPARAM, LPARAM)> reaction;

private:
    // Declared before the registration, which is constructed with it and must be destroyed first.
    QObject m_object;
    CWindowRegistration m_registration;
};

PeerStatusRecord Status(std::uint32_t src, const char* status)
{
    PeerStatusRecord record;
    record.src = src;
    std::snprintf(record.subcmd, sizeof record.subcmd, "status");
    std::snprintf(record.status, sizeof record.status, "%s", status);
    record.dst = OWN;
    return record;
}

class PeerPingTest : public ::testing::Test {
protected:
    CFakeTimerSource clock{5000};
    PingOwner owner;
    CPeerPing ping{OWN, owner.hwnd()};
    const std::string direct = "direct " + std::to_string(PEER);
};

TEST_F(PeerPingTest, APingTriesFiveTimesHalfASecondApartThenTellsThePeerItTimedOut)
{
    EXPECT_EQ(CPeerPing::Instance(), &ping);
    ping.PingPeer(PEER);
    // The first attempt and the "ping" notice both go out inside PingPeer, before the clock moves.
    EXPECT_EQ(owner.Take(), (std::vector<std::string>{direct, "ping to 10002"}));
    EXPECT_EQ(ping.State(PEER), PEER_PING_PINGING);
    EXPECT_FALSE(ping.IsDone(PEER));
    // These four ticks bring attempts two to five.
    for (int i = 0; i < 4; ++i) {
        clock.Advance(PEER_PING_PERIOD_MS);
        EXPECT_EQ(owner.Take(), std::vector<std::string>{direct}) << i;
    }
    // The fifth tick finds the five attempts used up, so it sends the timeout notice in place of a
    // sixth attempt.
    clock.Advance(PEER_PING_PERIOD_MS);
    EXPECT_EQ(owner.Take(), std::vector<std::string>{"pTimeout to 10002"});
    clock.Advance(10 * PEER_PING_PERIOD_MS);
    EXPECT_TRUE(owner.Take().empty());
}

TEST_F(PeerPingTest, ThePeersTimeoutRestartsTheCheckTwiceAndThenEndsItWithFailed)
{
    struct Step {
        const char* what;
        std::vector<std::string> requests;
        int state;
    };
    // The rows share one peer entry and depend on their order: two restarts are granted and the
    // third timeout ends in failure.
    const Step steps[] = {
        {"first pTimeout restarts", {direct}, PEER_PING_PINGING},
        {"second pTimeout restarts", {direct}, PEER_PING_PINGING},
        {"third pTimeout gives up", {"pFailed to 10002"}, PEER_PING_FAILED},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(ping.OnNewPtpStatus(Status(PEER, "pTimeout")), 1) << step.what;
        // A restart asks for a direct attempt but sends no new "ping" notice, unlike PingPeer.
        EXPECT_EQ(owner.Take(), step.requests) << step.what;
        EXPECT_EQ(ping.State(PEER), step.state) << step.what;
    }
    // Given up: the timer of the last round stopped.
    clock.Advance(20 * PEER_PING_PERIOD_MS);
    EXPECT_TRUE(owner.Take().empty());
    EXPECT_EQ(ping.HasAddress(PEER), 0);
}

TEST_F(PeerPingTest, ARestartedRoundRunsItsOwnFiveAttempts)
{
    ping.OnNewPtpStatus(Status(PEER, "pTimeout"));
    // Removes the restarted round's first attempt, which went out at once. The four ticks below
    // then give attempts two to five, and the next one the timeout.
    owner.Take();
    clock.Advance(4 * PEER_PING_PERIOD_MS);
    EXPECT_EQ(owner.Take().size(), 4u);
    clock.Advance(PEER_PING_PERIOD_MS);
    EXPECT_EQ(owner.Take(), std::vector<std::string>{"pTimeout to 10002"});
}

TEST_F(PeerPingTest, HasAddressForAnUnseenPeerMakesAnIdleEntryAndAnswersNo)
{
    EXPECT_EQ(ping.State(PEER), -1);
    // A peer without an entry has state -1 and counts as done, so a caller waiting for the end
    // does not wait on it.
    EXPECT_TRUE(ping.IsDone(PEER));
    EXPECT_EQ(ping.HasAddress(PEER), 0);
    EXPECT_EQ(ping.State(PEER), PEER_PING_IDLE);
    EXPECT_TRUE(owner.Take().empty());
}

TEST_F(PeerPingTest, AReachedPeerStopsTheTimerWithoutAnotherAttempt)
{
    ping.PingPeer(PEER);
    owner.Take();
    // A zero leaves the peer without an address, while the one passed below marks it reached and
    // ends the retries.
    ping.Start(PEER, 0);
    EXPECT_EQ(ping.HasAddress(PEER), 0);
    ping.Start(PEER, 1);
    EXPECT_EQ(ping.HasAddress(PEER), 1);
    EXPECT_EQ(ping.State(PEER), PEER_PING_REACHED);
    clock.Advance(10 * PEER_PING_PERIOD_MS);
    EXPECT_TRUE(owner.Take().empty());
}

TEST_F(PeerPingTest, TheOwnerMarkingThePeerReachedDuringATickEndsTheRetries)
{
    owner.reaction = [this](WPARAM kind, LPARAM uid) {
        // The third request is the second direct attempt, after the first attempt and the "ping"
        // notice. Start is thus called from inside the timer tick, and the ping must notice the
        // new state when the call returns.
        if (kind == PEER_PING_TRY_DIRECT && owner.requests.size() == 3)
            ping.Start(static_cast<std::uint32_t>(uid), 1);
    };
    ping.PingPeer(PEER);
    clock.Advance(10 * PEER_PING_PERIOD_MS);
    EXPECT_EQ(owner.Take(), (std::vector<std::string>{direct, "ping to 10002", direct}));
}

TEST_F(PeerPingTest, StatusNoticesFromThePeer)
{
    struct Case {
        const char* status;
        int result;
        int state;
    };
    // The rows run in order on one peer: the unknown word returns 0 and keeps the failed state
    // left by the row above it.
    const Case cases[] = {
        {"ping", 1, PEER_PING_PINGING},
        {"pOK", 1, PEER_PING_REACHED},
        {"pFailed", 1, PEER_PING_FAILED},
        {"pMaybe", 0, PEER_PING_FAILED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ping.OnNewPtpStatus(Status(PEER, c.status)), c.result) << c.status;
        EXPECT_EQ(ping.State(PEER), c.state) << c.status;
    }
    // Even the peer's "ping" changes the state without asking the owner for anything.
    EXPECT_TRUE(owner.Take().empty());
}

TEST_F(PeerPingTest, TheOwnerMayDropPeersFromInsideATick)
{
    ping.PingPeer(PEER);
    ping.PingPeer(10003);
    owner.Take();
    int attempts = 0;
    owner.reaction = [&](WPARAM kind, LPARAM uid) {
        if (kind != PEER_PING_TRY_DIRECT)
            return;
        // The first callback removes the peer being served and the second removes the rest, so the
        // tick's walk over the peers has to survive entries vanishing under it.
        if (++attempts == 1)
            ping.Remove(static_cast<std::uint32_t>(uid));
        else
            ping.RemoveAll();
    };
    clock.Advance(PEER_PING_PERIOD_MS);
    // Removing the first peer must not make the tick skip the other, whichever of the two comes
    // first.
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(ping.State(PEER), -1);
    EXPECT_EQ(ping.State(10003), -1);
    EXPECT_EQ(clock.ActiveTimers(), 0u);
}

} // namespace
