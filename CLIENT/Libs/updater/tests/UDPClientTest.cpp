#include "Datagram.h"
#include "UDPClient.h"

#include "TestSupport.h"
#include "UdpTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace updater;
using namespace updatertest;

namespace {

// Returns the client inactive so that the caller can still configure it. A real port is chosen
// because 0 is refused. If it is taken meanwhile the client moves to a higher one, so read
// DefaultPort() after activation.
std::unique_ptr<TUDPClient> MakeClient()
{
    auto client = std::make_unique<TUDPClient>();
    client->SetBindAddress(Loopback());
    client->SetDefaultPort(FreeUdpPort());
    return client;
}

// A message starts with the command, low byte first, and two zero bytes, so its size is the
// payload plus 4. Body(30, "hello") is 1e 00 00 00 followed by five letters, 9 bytes.
std::vector<uint8_t> Body(uint16_t command, const std::string& payload)
{
    std::vector<uint8_t> body{ static_cast<uint8_t>(command), static_cast<uint8_t>(command >> 8), 0, 0 };
    body.insert(body.end(), payload.begin(), payload.end());
    return body;
}

// Lower-case digits without separators, to match the server's printed lines exactly.
std::string ToHex(const std::vector<uint8_t>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Reads fixture lines until one starts with prefix.
std::string LineStartingWith(vortest::Fixture& fixture, const std::string& prefix)
{
    // Lines that do not match are used up, so later calls cannot find them; ask for lines in the
    // order the server prints them. An empty line ends the search with an empty string.
    for (;;) {
        const QByteArray line = fixture.readLine(5000).trimmed();
        if (line.isEmpty())
            return {};
        if (line.startsWith(prefix.c_str()))
            return line.toStdString();
    }
}

class UDPClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.started());
        client = MakeClient();
        client->SetActive(true);
    }

    // reply serves first as the receive buffer at full message size and is then cut to the
    // received length, or to nothing on failure. The helper changes no member of the fixture, so
    // several threads may call it if each brings its own reply.
    bool Request(const std::vector<uint8_t>& body, std::vector<uint8_t>& reply, uint32_t timeoutMs = 3000)
    {
        reply.assign(kMaxMessageSize, 0);
        int32_t size = 0;
        const bool ok = client->Request(Loopback(), server.port(), body.data(), static_cast<int32_t>(body.size()),
                                        reply.data(), static_cast<int32_t>(reply.size()), size, 0, 0, timeoutMs);
        reply.resize(ok ? static_cast<size_t>(size) : 0);
        return ok;
    }

    // Declared before the client and therefore destroyed after it.
    vortest::Fixture server{ "updater_server.py" };
    std::unique_ptr<TUDPClient> client;
};

} // namespace

TEST(UDP, PortZeroAndTakenPortWithoutIncrementAreRefused)
{
    // The plain TUDP does not look for another port, unlike TUDPClient in the next test, so both
    // failures reach the caller as EUDPError.
    TUDP socket;
    socket.SetDefaultIP(Loopback());
    try {
        socket.SetActive(true);
        FAIL() << "port 0 opened";
    } catch (const EUDPError& e) {
        EXPECT_STREQ(e.what(), "监听的端口号为0!");
    }
    // Keeps its port bound until the test ends, so the bind below has to fail.
    RawPeer holder;
    socket.SetDefaultPort(holder.Port());
    try {
        socket.SetActive(true);
        FAIL() << "taken port opened";
    } catch (const EUDPError& e) {
        EXPECT_NE(std::string(e.what()).find("on API 'bind'"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(socket.Active());
}

TEST(UDP, TakenPortMovesToTheNextFreeOne)
{
    RawPeer holder;
    TUDPClient client;
    client.SetBindAddress(Loopback());
    client.SetDefaultPort(holder.Port());
    client.SetActive(true);
    // The port found is written back to DefaultPort, and the socket must really be bound to that
    // one.
    EXPECT_GT(client.DefaultPort(), holder.Port());
    EXPECT_EQ(client.DefaultSocket()->BoundPort(), client.DefaultPort());
}

TEST(UDP, MultipleBindWithOneAddressRunsOneSocket)
{
    auto client = MakeClient();
    client->SetUsedMulIPBind(true);
    // With a single local address there is nothing to spread over, so activation falls back to one
    // socket and clears the flag itself.
    client->SetLocalAddressSource([] { return std::vector<uint32_t>{ Loopback() }; });
    client->SetActive(true);
    EXPECT_EQ(client->SocketCount(), 1u);
    EXPECT_FALSE(client->UsedMulIPBind());
}

TEST_F(UDPClientTest, TwoThreadsGetTheirOwnReplies)
{
    std::atomic<int> good{0};
    const auto run = [&](char tag) {
        for (int i = 0; i < 20; ++i) {
            // The tag makes payloads differ between threads, such as a7 and b7, so a reply handed
            // to the wrong thread fails the comparison. Only 2 * 20 correct replies give 40.
            const std::string payload = std::string(1, tag) + std::to_string(i);
            std::vector<uint8_t> reply;
            if (Request(Body(10, payload), reply) && reply == Body(11, payload))
                ++good;
        }
    };
    std::thread a(run, 'a');
    std::thread b(run, 'b');
    a.join();
    b.join();
    EXPECT_EQ(good, 40);
    const std::string line = LineStartingWith(server, "REQ 10 ");
    // The spaces around the id keep it from matching as part of a longer number.
    EXPECT_NE(line.find(" " + std::to_string(client->UserID()) + " "), std::string::npos) << line;
}

TEST_F(UDPClientTest, LargeReplyIsReassembledFromReversedFragments)
{
    const uint32_t size = 5000;
    // Command 44 carries the wanted reply length as four bytes, low byte first: 5000 is 88 13 00
    // 00.
    std::vector<uint8_t> body = Body(44, "");
    for (int i = 0; i < 4; ++i)
        body.push_back(static_cast<uint8_t>(size >> (8 * i)));
    std::vector<uint8_t> reply;
    ASSERT_TRUE(Request(body, reply));
    ASSERT_EQ(reply.size(), size + 4);
    // The reply is command 45 with its 4-byte head, then 5000 bytes counting 0 to 250 over and
    // over. A fragment placed at a wrong offset breaks the count unless the shift is a multiple of
    // 251.
    EXPECT_EQ(reply[0], 45);
    for (uint32_t i = 0; i < size; ++i)
        ASSERT_EQ(reply[4 + i], i % 251) << i;
}

TEST_F(UDPClientTest, NoReplyAndReplyFromAnotherPortBothTimeOut)
{
    std::vector<uint8_t> reply;
    EXPECT_FALSE(Request(Body(99, "x"), reply, 300));
    EXPECT_FALSE(Request(Body(66, "x"), reply, 300));
    EXPECT_TRUE(reply.empty());
    std::vector<uint8_t> ok;
    // The two time-outs must leave the client usable: an ordinary request afterwards still gets
    // its reply.
    EXPECT_TRUE(Request(Body(20, "y"), ok));
}

TEST_F(UDPClientTest, OneWayMessagesReachTheServer)
{
    const auto small = Body(30, "hello");
    ASSERT_TRUE(client->SendTo(Loopback(), server.port(), small.data(), static_cast<int32_t>(small.size())));
    const std::string first = LineStartingWith(server, "MSG ");
    // The 9 is the message size, 4 + 5, and the 0 after the user id is the message number, which a
    // message in one datagram does not need.
    EXPECT_EQ(first, "MSG 0 " + std::to_string(client->UserID()) + " 0 9 " + ToHex(small));

    std::vector<uint8_t> big = Body(31, std::string(3000, 'z'));
    ASSERT_TRUE(client->SendTo(Loopback(), server.port(), big.data(), static_cast<int32_t>(big.size())));
    const std::string second = LineStartingWith(server, "MSG ");
    // 3000 payload bytes plus the 4-byte head.
    EXPECT_NE(second.find(" 3004 "), std::string::npos) << second;
    EXPECT_EQ(second.find("MSG 0 " + std::to_string(client->UserID()) + " 0 "), std::string::npos)
        << "a fragmented message needs a message number: " << second;

    // One byte over the largest message is refused, as is destination address 0 below; SendTo
    // reports both by returning false.
    std::vector<uint8_t> tooBig(kMaxMessageSize + 1, 1);
    EXPECT_FALSE(client->SendTo(Loopback(), server.port(), tooBig.data(), static_cast<int32_t>(tooBig.size())));
    EXPECT_FALSE(client->SendTo(0, server.port(), small.data(), static_cast<int32_t>(small.size())));
}

TEST_F(UDPClientTest, HandlerAnswersTheServersRequest)
{
    // SetUp has already started the client, so it is stopped while the handler is installed and
    // started again after.
    client->SetActive(false);
    // Runs on a worker thread. It answers by writing into replyBuffer and setting replySize, and
    // the worker sends the result.
    client->SetOnUDPClientRead([](TUDPWorkThread& worker, TRecvData& data) {
        TCmdStream& in = worker.CmdStream();
        in.SetReadBuffer(data.data, data.size);
        if (in.ReadWord(0) != 56 || data.messageNumber != 777 || data.senderUserId != 4242)
            return;
        // Skips the second word of the head, so that reading goes on at byte 4, where the payload
        // begins.
        in.ReadWord(0);
        std::string payload(static_cast<size_t>(data.size - 4), '\0');
        in.ReadBuffer(payload.data(), static_cast<int32_t>(payload.size()));
        TCmdStream out;
        out.SetWriteBuffer(data.replyBuffer, data.replyCapacity);
        out.WriteWord(57);
        out.WriteWord(0);
        out.WriteBuffer(payload.data(), static_cast<int32_t>(payload.size()));
        data.replySize = out.DataSize();
    });
    client->SetActive(true);
    // Command 55 makes the server send its own request 56. The handler returns the payload under
    // command 57, printed as 39000000 followed by the hex of ping.
    const auto body = Body(55, "ping");
    ASSERT_TRUE(client->SendTo(Loopback(), server.port(), body.data(), static_cast<int32_t>(body.size())));
    EXPECT_EQ(LineStartingWith(server, "REPLY "), "REPLY " + ToHex(Body(57, "ping")));
}

TEST_F(UDPClientTest, RawDataPassesItsCheckOrIsDropped)
{
    client->SetActive(false);
    std::mutex lock;
    std::vector<std::string> received;
    client->SetOnUDPClientFTPData([&](TUDP&, const uint8_t* data, int32_t size, uint32_t address, uint16_t port) {
        // The callback runs on a client thread while the test thread polls the same vector.
        std::lock_guard guard(lock);
        received.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
        EXPECT_EQ(address, Loopback());
        EXPECT_EQ(port, server.port());
    });
    client->SetActive(true);
    const auto body = Body(33, "block-data");
    ASSERT_TRUE(client->SendTo(Loopback(), server.port(), body.data(), static_cast<int32_t>(body.size())));
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard guard(lock);
        return !received.empty();
    }));
    // Waits for a second datagram to have arrived, since a check made after the first alone could
    // not show that the other one was dropped.
    ASSERT_TRUE(WaitUntil([&] { return client->Counters().datagramsReceived >= 2; }));
    // Locked only after the polling is over: the first condition locks this mutex itself, and the
    // callback needs it too.
    std::lock_guard guard(lock);
    EXPECT_EQ(received, std::vector<std::string>{ "block-data" });
}

TEST(UDPClient, LateReplyTouchesNothing)
{
    auto client = MakeClient();
    client->SetActive(true);
    RawPeer peer;
    auto buffer = std::make_unique<uint8_t[]>(64);
    const auto body = Body(1, "late");
    int32_t size = 0;
    EXPECT_FALSE(client->Request(Loopback(), peer.Port(), body.data(), static_cast<int32_t>(body.size()),
                                 buffer.get(), 64, size, 0, 0, 100));
    // Frees the reply buffer after the time-out, so a late reply copied to the old pointer would
    // write to freed memory.
    buffer.reset();

    uint8_t request[kMaxDatagramSize];
    // The request has been waiting in the peer's socket since it was sent, because the peer did
    // not read while the client waited.
    const int n = peer.Receive(request, sizeof request);
    ASSERT_GT(n, 0);
    DatagramHeader h;
    ASSERT_EQ(OpenMessageDatagram(request, static_cast<size_t>(n), h), DatagramError::None);
    EXPECT_EQ(h.kind, kKindRequest);
    EXPECT_NE(h.messageNumber, 0u);
    // Reuses the request's kind, user id and message number, so the datagram matches the call that
    // timed out. The body follows the 16-byte header and is 8 bytes long: 4 of head and 4 for
    // "late".
    const auto reply = BuildMessageDatagrams(h.kind, h.userId, h.messageNumber, request + 16, 8);
    peer.SendTo(client->DefaultPort(), reply[0].data(), reply[0].size());
    ASSERT_TRUE(WaitUntil([&] { return client->Counters().datagramsProcessed >= 1; }));
}

TEST(UDPClient, BadDatagramsAreCountedAndFloodsStayBounded)
{
    auto client = MakeClient();
    client->SetActive(true);
    RawPeer peer;
    const std::vector<uint8_t> body(20, 3);
    auto bad = BuildMessageDatagrams(0, 5, 0, body.data(), body.size())[0];
    // Flips one bit behind the 16-byte header, in the fifth body byte, so the check no longer
    // fits.
    bad[20] ^= 1;
    peer.SendTo(client->DefaultPort(), bad.data(), bad.size());
    ASSERT_TRUE(WaitUntil([&] { return client->Counters().badCheck == 1; }));

    // First fragments of ever new three-part messages, none of which is ever finished.
    const std::vector<uint8_t> message(kMaxFragmentData * 3 - 1, 1);
    constexpr int kFlood = 400;
    for (uint32_t number = 1; number <= kFlood; ++number) {
        // Only the first of the three is sent, and each new number opens another unfinished
        // message.
        const auto d = BuildMessageDatagrams(0, 5, number, message.data(), message.size())[0];
        peer.SendTo(client->DefaultPort(), d.data(), d.size());
        // One at a time, so that the small socket buffer never drops any.
        ASSERT_TRUE(WaitUntil([&] {
            const auto c = client->Counters();
            // The extra one is the damaged datagram sent before the loop, which is counted as
            // well: after flood message 1 the sum must reach 2.
            return c.datagramsProcessed + c.dropped >= number + 1;
        }));
    }
    EXPECT_LE(client->Reassembly().PendingCount(), TReassemblyList::kDefaultMaxEntries);
    EXPECT_LE(client->Reassembly().PendingBytes(), TReassemblyList::kDefaultMaxBytes);
    // Shows that fragments really were held; if all had been refused, the two upper bounds would
    // hold without proving anything.
    EXPECT_GT(client->Reassembly().PendingCount(), 0u);
}

TEST(UDPClient, FullQueueDropsAndCounts)
{
    auto client = MakeClient();
    // One buffer and one worker, so a single blocked handler is enough to fill the client.
    client->SetMaxBufferCount(1);
    client->SetWorkThreadCount(1);
    std::atomic<bool> release{false};
    std::atomic<int> handled{0};
    client->SetOnUDPClientRead([&](TUDPWorkThread&, TRecvData&) {
        ++handled;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    client->SetActive(true);
    RawPeer peer;
    const std::vector<uint8_t> body(8, 1);
    const auto d = BuildMessageDatagrams(0, 5, 0, body.data(), body.size())[0];
    peer.SendTo(client->DefaultPort(), d.data(), d.size());
    // The handler must be holding the only buffer before the second datagram is sent, otherwise
    // that one might not be dropped.
    ASSERT_TRUE(WaitUntil([&] { return handled == 1; }));
    peer.SendTo(client->DefaultPort(), d.data(), d.size());
    EXPECT_TRUE(WaitUntil([&] { return client->Counters().dropped == 1; }));
    release = true;
    // The buffer is free again only once the first datagram counts as processed. The third is then
    // accepted, and its handler returns at once because release stays true.
    ASSERT_TRUE(WaitUntil([&] { return client->Counters().datagramsProcessed == 1; }));
    peer.SendTo(client->DefaultPort(), d.data(), d.size());
    EXPECT_TRUE(WaitUntil([&] { return handled == 2; }));
}
