#include "FakeTimerSource.h"
#include "FixtureLog.h"
#include "PeerUdpChannel.h"
#include "UdpTestPeer.h"
#include "VirConnApi.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <functional>

#include <map>
#include <vector>

using peertest::Loopback;

namespace {

// Serves the event loop until count() has not moved for a while (the path is a separate process that a
// busy machine may slow down).
void Settle(const std::function<std::size_t()>& count)
{
    QElapsedTimer quiet;
    quiet.start();
    std::size_t seen = count();
    vortest::WaitFor(
        [&] {
            if (count() != seen) {
                seen = count();
                quiet.restart();
            }
            return quiet.elapsed() > 300;
        },
        3000);
}

// Connects made through a path that drops a fifth of the datagrams (and duplicates and reorders some)
// end, within the three connect attempts, either connected or with event 2. Both ends are this
// process's one socket: the path hands each side's datagrams to the other.
TEST(VirConnLossy, ConnectsSucceedWithinThreeTriesOrFail)
{
    constexpr int kConnects = 20;
    CFakeTimerSource clock(90000);
    SetUdpChannelBinding(Loopback(), 0);
    PeerUdpHolder holder;
    int port = 0;
    ASSERT_EQ(UdpManagerCreate(&holder, &port, {}), 1);

    vortest::Fixture path("lossy_udp.py", {"--a", QString::number(port), "--b", QString::number(port), "--drop",
                                           "0.2", "--dup", "0.05", "--reorder", "0.05", "--seed", "46"});
    ASSERT_TRUE(path.started());
    vortest::FixtureLog pathLog(path);

    std::map<std::uint32_t, std::vector<int>> outcomes;
    const VirConnCallback record = [&](std::uint32_t id, int event, int, int, int) {
        if (event == VIR_CONN_EVENT_CONNECTED || event == VIR_CONN_EVENT_FAILED)
            outcomes[id].push_back(event);
    };
    const std::uint32_t listener = VirConnCreate(&holder, {}, VIR_CONN_KIND_UDP);
    ASSERT_EQ(VirConnBind(listener, PEER_LISTEN_SHORT_ID), 1);
    ASSERT_EQ(VirConnListen(listener, 5), 0);
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < kConnects; ++i) {
        const std::uint32_t id = VirConnCreate(&holder, record, VIR_CONN_KIND_UDP);
        VirConnSetPeer(id, Loopback(), path.port(), PEER_LISTEN_SHORT_ID);
        ids.push_back(id);
    }
    // Each round lets the datagrams travel, then moves the clock to the next attempt.
    const auto settled = [&] { return outcomes.size(); };
    for (int round = 0; round < 3; ++round) {
        Settle(settled);
        clock.Advance(VIR_CONN_CONNECT_RETRY_MS);
    }

    int connected = 0;
    for (std::uint32_t id : ids) {
        const std::vector<int>& events = outcomes[id];
        ASSERT_EQ(events.size(), 1u) << "connection " << id;
        if (events[0] == VIR_CONN_EVENT_CONNECTED)
            ++connected;
    }
    EXPECT_GE(connected, kConnects / 2);

    pathLog.Control("COUNTS");
    const QList<QByteArray> counts = pathLog.WaitLine("COUNTS ").split(' ');
    ASSERT_EQ(counts.size(), 5);
    EXPECT_GT(counts[2].toInt(), 0) << "nothing was dropped";
    UdpManagerDestroy(&holder);
}

} // namespace
