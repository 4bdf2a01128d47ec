/*
 * Runs pairs of relay objects in one process against a scripted relay server on loopback. Each
 * owner window records its object's notifications, and text meant for the server is parsed and
 * queued to the other owner's object, so two sides can find each other without a real server.
 * Received frames go to one log per side, which the tests poll until the expected number has come.
 * The tests name the relay before they open a session, and they close the sessions and wait for
 * the reaper before the owners and logs go.
 */
#include "AvTcpRecord.h"
#include "CTcpSwhAv.h"
#include "CommandMessage.h"
#include "FixtureLog.h"
#include "NtFileBuilders.h"
#include "ServerEvents.h"
#include "TransferReaper.h"
#include "TransferTestFiles.h"
#include "WindowReceiver.h"
#include "WindowTable.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

// RawPeer writes both uids as literal text in its header, so a change here has to be made there
// too.
constexpr std::uint32_t kUidA = 20001;
constexpr std::uint32_t kUidB = 20002;

using avtcptest::Field;
using avtcptest::ToRecord;

// An owner window: keeps the notifications and hands "avtcp" messages to the peer's object on this
// thread's event loop, as the server and the peer's main window would.
class AvOwner final : public QObject, public IWindowReceiver {
public:
    explicit AvOwner(std::uint32_t uid) : m_registration(*this, *this) { relay.SetOwner(uid, m_registration.hwnd()); }

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg != WM_AVTCP_NOTIFY)
            return 0;
        std::lock_guard<std::mutex> lock(m_lock);
        // wParam selects the meaning of lParam: with AVTCP_SEND_TO_SERVER it points to message
        // text, while any other wParam is itself the code that WaitCode looks for.
        if (wParam != AVTCP_SEND_TO_SERVER) {
            codes.push_back(static_cast<int>(wParam));
            return 0;
        }
        const auto* text = reinterpret_cast<const char*>(lParam);
        messages.emplace_back(text);
        if (peer) {
            // Parsed now and captured by value, so the queued call does not depend on the lParam
            // pointer after this handler has returned.
            const DirectTransferRecord record = ToRecord(text);
            CTcpSwhAv* target = &peer->relay;
            // Queued even on the same thread, so the peer's object runs after m_lock is released.
            // With direct calls the peer's answer could come back into this handler and lock the
            // same non-recursive mutex twice. As the context object, this owner also takes its
            // pending calls with it when it is destroyed.
            QMetaObject::invokeMethod(this, [target, record] { target->OnRelayCommand(record); }, Qt::QueuedConnection);
        }
        return 0;
    }

    // Codes are kept and not consumed, so one that arrived before the call satisfies it at once
    // and two waits may be made in either order. It cannot tell a second occurrence from the
    // first.
    bool WaitCode(int code, int timeoutMs = 20000)
    {
        return vortest::WaitFor(
            [&] {
                std::lock_guard<std::mutex> lock(m_lock);
                return std::find(codes.begin(), codes.end(), code) != codes.end();
            },
            timeoutMs);
    }

    // Returns a copy, empty while nothing has been sent, which lets a test wait for the first
    // message.
    std::string LastMessage()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return messages.empty() ? std::string() : messages.back();
    }

    // While null, messages are only recorded and the other side hears nothing.
    AvOwner* peer = nullptr;
    std::vector<int> codes;
    std::vector<std::string> messages;
    CTcpSwhAv relay;

private:
    std::mutex m_lock;
    // Declared last, so it is destroyed first, while the lock, the lists and the relay still
    // exist.
    CWindowRegistration m_registration;
};

// Frames one side's callbacks received, in order.
struct FrameLog {
    std::mutex lock;
    std::vector<std::string> frames;
    std::atomic<int> ended{ 0 };

    // Both kinds go into one list, so their relative order can be checked: audio "p1" is kept as
    // "Ap1", video "p2" as "Vp2". The callbacks hold a pointer to this log, so it has to outlive
    // the sessions.
    void Attach(CTcpSwhAv& relay, std::uint32_t peer)
    {
        relay.SetAudioCallback(
            peer, [this](const char* d, int n, std::uint32_t, void*) { Add("A" + std::string(d, static_cast<std::size_t>(n))); },
            nullptr);
        relay.SetVideoCallback(
            peer, [this](const char* d, int n, std::uint32_t, void*) { Add("V" + std::string(d, static_cast<std::size_t>(n))); },
            nullptr);
        // Counts each state callback whatever it reports; the tests wait for exactly one.
        relay.SetStateCallback(peer, [this](std::uint32_t, void*) { ++ended; }, nullptr);
    }
    void Add(std::string frame)
    {
        std::lock_guard<std::mutex> guard(lock);
        frames.push_back(std::move(frame));
    }
    std::vector<std::string> Frames()
    {
        std::lock_guard<std::mutex> guard(lock);
        return frames;
    }
};

class AvRelayTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Runs after tests that opened nothing as well, so CloseSession is also called for uids
        // without a session.
        a.relay.CloseSession(kUidB);
        b.relay.CloseSession(kUidA);
        // The sessions' threads may still be telling their owners: serve them while they end.
        EXPECT_TRUE(vortest::WaitFor([] { return ReapIdle(); }));
    }

    // Before the owners: the sessions report to them until TearDown has closed the sessions.
    FrameLog atA;
    FrameLog atB;
    AvOwner a{ kUidA };
    AvOwner b{ kUidB };
};

// Builds a four-byte header, then the data: length low byte, length high byte, 1, kind. The length
// includes the header, so "p1" gives 6, 0, 1, kind, and 1024 bytes of data give 1028, sent as 4,
// 4. A lengthField of 0 or more replaces the computed length, to write a header that contradicts
// its data.
std::string Frame(int kind, const std::string& data, int lengthField = -1)
{
    const int length = lengthField >= 0 ? lengthField : static_cast<int>(data.size()) + 4;
    std::string frame{ static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF), 1,
                       static_cast<char>(kind) };
    return frame + data;
}

// A raw connection to the relay that pairs with a session's "PUT" as its peer would, and writes frames.
class RawPeer {
public:
    // The random text has to be the one from the session's own "PUT" message, as the relay is to
    // pair the two connections.
    RawPeer(int port, const std::string& random)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        // Kept for the test to assert, since gtest's fatal assertions cannot be used in a
        // constructor.
        connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
        char header[512];
        char framed[600];
        BuildTransferHeader("GET", "", "", "20002", "20001", 100, random.c_str(), header, sizeof header);
        const int total = FrameTransferHeader(header, framed, sizeof framed);
        Write(std::string(framed, static_cast<std::size_t>(total)));
    }
    ~RawPeer() { ::close(m_fd); }

    // MSG_NOSIGNAL turns a write to a connection that is already closed into an error; otherwise
    // SIGPIPE would end the whole test process.
    void Write(const std::string& bytes) { ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    // Whether the relay closed this end (reads what arrives until then).
    bool WaitClosed(int timeoutMs)
    {
        // 1500 ms becomes 1 s and 500000 us. The limit holds for each recv, so arriving data
        // starts the wait anew.
        timeval wait{ timeoutMs / 1000, (timeoutMs % 1000) * 1000 };
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char buffer[256];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            // Only an orderly close counts; a timeout or a reset gives -1 and is reported as not
            // closed.
            if (n == 0)
                return true;
            if (n < 0)
                return false;
        }
    }

    bool connected = false;

private:
    int m_fd = -1;
};

TEST_F(AvRelayTest, FramesFlowInOrderBothWays)
{
    vortest::Fixture relayServer("relay_server.py");
    ASSERT_TRUE(relayServer.started());
    a.peer = &b;
    b.peer = &a;
    a.relay.SetRelayServer("127.0.0.1", relayServer.port());
    b.relay.SetRelayServer("127.0.0.1", relayServer.port());
    ASSERT_EQ(a.relay.OpenSession(kUidB), 0);
    // Opening the same peer again succeeds but adds no second session.
    EXPECT_EQ(a.relay.OpenSession(kUidB), 0);
    EXPECT_EQ(a.relay.SessionCount(), 1u);
    atA.Attach(a.relay, kUidB);
    ASSERT_TRUE(a.WaitCode(AVTCP_ANNOUNCED));
    ASSERT_TRUE(b.WaitCode(AVTCP_PATH_COMPLETE));
    ASSERT_TRUE(a.WaitCode(AVTCP_PATH_COMPLETE));
    // b's session comes into being through a's "PUT", so its callbacks are set once the path is
    // complete; a sends its first frame after that, so none is missed.
    atB.Attach(b.relay, kUidA);

    std::vector<std::string> fromA;
    std::vector<std::string> fromB;
    for (int i = 0; i < 60; ++i) {
        const std::string audio = "audio-" + std::to_string(i);
        // 1020 bytes is the most a send takes: with the four header bytes the frame is 1024 long.
        const std::string video = std::string(1020, static_cast<char>('a' + i % 26));
        // The result counts the header too: "audio-0" has 7 bytes and returns 11.
        ASSERT_EQ(a.relay.SendAudio(kUidB, audio.data(), static_cast<int>(audio.size())),
                  static_cast<int>(audio.size()) + 4);
        ASSERT_GT(a.relay.SendVideo(kUidB, video.data(), static_cast<int>(video.size())), 0);
        fromA.push_back("A" + audio);
        fromA.push_back("V" + video);
        const std::string back = "back-" + std::to_string(i);
        ASSERT_GT(b.relay.SendVideo(kUidA, back.data(), static_cast<int>(back.size())), 0);
        fromB.push_back("V" + back);
    }
    // Waits for at least 120 and 60 frames, so a surplus frame shows up in the comparison below
    // and not as a timeout.
    ASSERT_TRUE(vortest::WaitFor([&] { return atB.Frames().size() >= fromA.size() && atA.Frames().size() >= fromB.size(); }));
    EXPECT_EQ(atB.Frames(), fromA);
    EXPECT_EQ(atA.Frames(), fromB);

    const std::string tooLong(1021, 'x');
    // One byte over the limit is refused with 0, while a uid without a session gives -1.
    EXPECT_EQ(a.relay.SendAudio(kUidB, tooLong.data(), 1021), 0);
    EXPECT_EQ(a.relay.SendAudio(kUidA, "x", 1), -1);
}

TEST_F(AvRelayTest, SecondPutFromOnePeerIsRefused)
{
    vortest::Fixture relayServer("relay_server.py");
    ASSERT_TRUE(relayServer.started());
    // The offer is handed to b directly, without a's object taking part.
    DirectTransferRecord put;
    put.src = kUidA;
    std::snprintf(put.subcmd, sizeof put.subcmd, "PUT");
    std::snprintf(put.result, sizeof put.result, "yes");
    std::snprintf(put.random, sizeof put.random, "first");
    std::snprintf(put.ip, sizeof put.ip, "127.0.0.1");
    put.port = relayServer.port();
    b.relay.SetRelayServer("127.0.0.1", relayServer.port());
    EXPECT_EQ(b.relay.OnRelayCommand(put), 1);
    std::snprintf(put.random, sizeof put.random, "second");
    EXPECT_EQ(b.relay.OnRelayCommand(put), 0);
    EXPECT_EQ(b.relay.SessionCount(), 1u);
    ASSERT_TRUE(b.WaitCode(AVTCP_PATH_COMPLETE));
    // The last message still carries the first offer's text, so the refused one was not answered.
    EXPECT_EQ(Field(b.LastMessage().c_str(), "random"), "first");
}

// A peer's offer names where to connect; only the relay this side's server announced is taken, so a peer
// cannot send the program's connections anywhere else.
TEST_F(AvRelayTest, PutNamingAnotherPlaceThanTheAnnouncedRelayIsRefused)
{
    b.relay.SetRelayServer("127.0.0.1", 4000);
    // Each place differs from the announced one in a single respect: the port, the address, a name
    // in place of the number, and an address that has the announced one as its prefix. The last
    // would pass a comparison that stops at the shorter text.
    const struct {
        const char* ip;
        int port;
    } places[] = { { "127.0.0.1", 4001 }, { "127.0.0.2", 4000 }, { "localhost", 4000 }, { "127.0.0.10", 4000 } };
    for (const auto& place : places) {
        DirectTransferRecord put;
        put.src = kUidA;
        std::snprintf(put.subcmd, sizeof put.subcmd, "PUT");
        std::snprintf(put.result, sizeof put.result, "yes");
        std::snprintf(put.random, sizeof put.random, "steer");
        std::snprintf(put.ip, sizeof put.ip, "%s", place.ip);
        put.port = place.port;
        EXPECT_EQ(b.relay.OnRelayCommand(put), 0) << place.ip << ":" << place.port;
    }
    EXPECT_EQ(b.relay.SessionCount(), 0u);
    // A refusal is told through the return value alone; the owner gets no code.
    EXPECT_TRUE(b.codes.empty());
    // Before the server named a relay, no place is taken.
    AvOwner fresh(kUidB);
    DirectTransferRecord put;
    put.src = kUidA;
    std::snprintf(put.subcmd, sizeof put.subcmd, "PUT");
    std::snprintf(put.result, sizeof put.result, "yes");
    std::snprintf(put.random, sizeof put.random, "steer");
    std::snprintf(put.ip, sizeof put.ip, "127.0.0.1");
    put.port = 4000;
    EXPECT_EQ(fresh.relay.OnRelayCommand(put), 0);
    EXPECT_EQ(fresh.relay.SessionCount(), 0u);
}

// Signing out closes every session; the relay serves the next user's sessions afterwards.
TEST_F(AvRelayTest, ClosingAllSessionsEndsThemAndLeavesTheRelayUsable)
{
    vortest::Fixture relayServer("relay_server.py");
    ASSERT_TRUE(relayServer.started());
    a.relay.SetRelayServer("127.0.0.1", relayServer.port());
    ASSERT_EQ(a.relay.OpenSession(kUidB), 0);
    ASSERT_EQ(a.relay.OpenSession(kUidB + 7), 0);
    EXPECT_EQ(a.relay.SessionCount(), 2u);
    a.relay.CloseAllSessions();
    // The count drops within the call, without waiting for the sessions' threads to end.
    EXPECT_EQ(a.relay.SessionCount(), 0u);
    EXPECT_EQ(a.relay.SendAudio(kUidB, "x", 1), -1);
    ASSERT_EQ(a.relay.OpenSession(kUidB), 0);
    EXPECT_EQ(a.relay.SessionCount(), 1u);
}

struct BadCommand {
    // Becomes the suffix of the gtest name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* subcmd;
    const char* result;
};

class AvRelayBadCommand : public AvRelayTest, public ::testing::WithParamInterface<BadCommand> {};

TEST_P(AvRelayBadCommand, IsRefusedAndStartsNothing)
{
    const BadCommand c = GetParam();
    DirectTransferRecord record;
    record.src = kUidA;
    std::snprintf(record.subcmd, sizeof record.subcmd, "%s", c.subcmd);
    std::snprintf(record.result, sizeof record.result, "%s", c.result);
    std::snprintf(record.random, sizeof record.random, "id");
    EXPECT_EQ(b.relay.OnRelayCommand(record), 0);
    EXPECT_EQ(b.relay.SessionCount(), 0u);
    EXPECT_TRUE(b.codes.empty());
}

// "PutWithoutRelay" has a known subcmd and result and is refused because b was told of no relay.
// "GetWithoutSession" answers an offer that b did not make.
INSTANTIATE_TEST_SUITE_P(Records, AvRelayBadCommand,
                         ::testing::Values(BadCommand{ "UnknownSubcmd", "MOVE", "yes" },
                                           BadCommand{ "UnknownResult", "PUT", "maybe" },
                                           BadCommand{ "PutWithoutRelay", "PUT", "yes" },
                                           BadCommand{ "GetWithoutSession", "GET", "yes" }),
                         [](const ::testing::TestParamInfo<BadCommand>& info) { return std::string(info.param.name); });

TEST_F(AvRelayTest, UnreachableRelayTellsOwnerAndPeer)
{
    a.relay.SetRelayServer("127.0.0.1", transfertest::ClosedPort());
    // Opening still returns 0: the failed connection is reported later, by the code and by a "no"
    // to the peer.
    ASSERT_EQ(a.relay.OpenSession(kUidB), 0);
    ASSERT_TRUE(a.WaitCode(AVTCP_CONNECT_FAILED));
    // Waited for separately, as the code may arrive before the message is recorded.
    ASSERT_TRUE(vortest::WaitFor([&] { return !a.LastMessage().empty(); }));
    EXPECT_EQ(Field(a.LastMessage().c_str(), "subcmd"), "PUT");
    EXPECT_EQ(Field(a.LastMessage().c_str(), "result"), "no");
}

// Frames written by the far end of the relay: whole ones are delivered, over-long ones and unknown kinds
// are not, split and packed frames are taken apart; a length field below 4 ends the session.
TEST_F(AvRelayTest, ReceivedFramesAreCheckedAndABadLengthEndsTheSession)
{
    vortest::Fixture relayServer("relay_server.py");
    ASSERT_TRUE(relayServer.started());
    vortest::FixtureLog relayLog(relayServer);
    a.relay.SetRelayServer("127.0.0.1", relayServer.port());
    ASSERT_EQ(a.relay.OpenSession(kUidB), 0);
    atA.Attach(a.relay, kUidB);
    ASSERT_TRUE(a.WaitCode(AVTCP_ANNOUNCED));
    RawPeer peer(relayServer.port(), Field(a.LastMessage().c_str(), "random"));
    ASSERT_TRUE(peer.connected);
    // The relay reports the pairing first, so the frames below are written to a connection that
    // already leads to a's session.
    ASSERT_FALSE(relayLog.WaitLine("PAIR").isEmpty());

    const std::string max(1024, 'm');
    const std::string split = Frame(2, "split-video");
    // Receiving allows 1024 bytes of data, 4 more than sending does. The next frame, with 1025, is
    // skipped without ending the session.
    peer.Write(Frame(1, max));
    peer.Write(Frame(1, std::string(1025, 'o')));
    peer.Write(Frame(3, "unknown kind"));
    // Cuts the 15-byte frame after its header and two bytes of data. The rest is held back until
    // the first frame is logged, so the receiver has to keep an incomplete frame between reads.
    peer.Write(split.substr(0, 6));
    ASSERT_TRUE(vortest::WaitFor([&] { return atA.Frames().size() == 1; }));
    peer.Write(split.substr(6) + Frame(1, "p1") + Frame(2, "p2") + Frame(1, "p3"));
    ASSERT_TRUE(vortest::WaitFor([&] { return atA.Frames().size() == 5; }));
    EXPECT_EQ(atA.Frames(), (std::vector<std::string>{ "A" + max, "Vsplit-video", "Ap1", "Vp2", "Ap3" }));

    // A four-byte header that claims a length of 2. The valid frame behind it must not be
    // delivered, so the count below stays at 5.
    peer.Write(Frame(1, "", 2) + Frame(1, "after"));
    ASSERT_TRUE(vortest::WaitFor([&] { return atA.ended.load() == 1; }, 5000));
    EXPECT_TRUE(peer.WaitClosed(5000));
    EXPECT_EQ(atA.Frames().size(), 5u);
    // 0 and not -1: a session that ended by itself keeps its entry until it is closed.
    EXPECT_EQ(a.relay.SendAudio(kUidB, "x", 1), 0);
}

TEST_F(AvRelayTest, BadFrameFromTheRelayEndsBothSessions)
{
    vortest::Fixture relayServer("relay_server.py", { "--bad-frame" });
    ASSERT_TRUE(relayServer.started());
    a.peer = &b;
    b.peer = &a;
    a.relay.SetRelayServer("127.0.0.1", relayServer.port());
    b.relay.SetRelayServer("127.0.0.1", relayServer.port());
    ASSERT_EQ(a.relay.OpenSession(kUidB), 0);
    atA.Attach(a.relay, kUidB);
    // The test sends no frames of its own, so what ends the session comes from the relay.
    ASSERT_TRUE(vortest::WaitFor([&] { return atA.ended.load() == 1; }, 20000));
    EXPECT_EQ(a.relay.SendAudio(kUidB, "x", 1), 0);
}

TEST(AvRelayIds, SessionIdsAreUnpredictable)
{
    // Two sessions opened to an unreachable relay still announce nothing, but the ids they would use
    // differ: checked through the "no" messages, which carry them.
    AvOwner owner(kUidA);
    owner.relay.SetRelayServer("127.0.0.1", 1);
    owner.relay.OpenSession(30001);
    owner.relay.OpenSession(30002);
    // One "no" message is expected from each of the two failed sessions.
    ASSERT_TRUE(vortest::WaitFor([&] { return owner.messages.size() == 2; }));
    const std::string first = Field(owner.messages[0].c_str(), "random");
    const std::string second = Field(owner.messages[1].c_str(), "random");
    EXPECT_NE(first, second);
    for (const std::string& id : { first, second }) {
        const std::size_t at = id.find("av");
        ASSERT_NE(at, std::string::npos) << id;
        const std::string letters = id.substr(at + 2);
        EXPECT_EQ(letters.size(), 30u) << id;
        // The 30 characters after "av" lie between 'A' (65) and '|' (124), so they are not all
        // letters.
        for (char ch : letters)
            EXPECT_TRUE(ch >= 'A' && ch < 'A' + 60) << id;
    }
    // There is no fixture here to do this: the sessions have to end before the local owner goes.
    owner.relay.CloseSession(30001);
    owner.relay.CloseSession(30002);
    EXPECT_TRUE(vortest::WaitFor([] { return ReapIdle(); }));
}

} // namespace
