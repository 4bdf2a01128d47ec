/*
 * Checks that UDP traffic can go through a SOCKS5 proxy and that it stops when the proxy refuses.
 * The first two tests start helper scripts as real server and proxy processes, point the default
 * socket of a client at the proxy, and enable it, which negotiates before returning. The last test
 * needs no network and checks the relay header on plain buffers.
 */
#include "Socks5Relay.h"
#include "UDPClient.h"

#include "TestSupport.h"
#include "UdpTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace updater;
using namespace updatertest;

namespace {

// Binds to loopback on a free port, so several clients and test runs do not get in each other's
// way. Address and port are set before the client is made active.
std::unique_ptr<TUDPClient> ActiveClient()
{
    auto client = std::make_unique<TUDPClient>();
    client->SetBindAddress(Loopback());
    client->SetDefaultPort(FreeUdpPort());
    client->SetActive(true);
    return client;
}

// Skips other output of the script until the wanted line comes. An empty result ends the search as
// a failure; the wait of 5000 applies to each line, not to the whole search.
bool ReadLineStartingWith(vortest::Fixture& fixture, const char* prefix)
{
    for (;;) {
        const QByteArray line = fixture.readLine(5000);
        if (line.isEmpty())
            return false;
        if (line.startsWith(prefix))
            return true;
    }
}

} // namespace

TEST(Socks5, RequestTravelsThroughTheRelay)
{
    vortest::Fixture server("updater_server.py");
    vortest::Fixture proxy("socks5_proxy.py", { "--user", "alice", "--password", "s3cret" });
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(proxy.started());
    auto client = ActiveClient();
    TUDP* socket = client->DefaultSocket();
    // The proxy was started with the user "alice", so the blanks around the name must be dropped
    // for the login to succeed.
    socket->SetProxyServer("127.0.0.1", proxy.port(), " alice ", "s3cret");
    socket->SetProxyEnabled(true);
    ASSERT_EQ(socket->ProxyState(), TUDP::kProxyReady);
    EXPECT_TRUE(ReadLineStartingWith(proxy, "ASSOCIATED"));

    const std::vector<uint8_t> body{ 10, 0, 0, 0, 'v', 'i', 'a' };
    std::vector<uint8_t> reply(64);
    int32_t size = 0;
    ASSERT_TRUE(client->Request(Loopback(), server.port(), body.data(), static_cast<int32_t>(body.size()),
                                reply.data(), static_cast<int32_t>(reply.size()), size, 0, 0, 3000));
    reply.resize(static_cast<size_t>(size));
    // The server answers type 10 with type 11 and returns the payload unchanged.
    EXPECT_EQ(reply, (std::vector<uint8_t>{ 11, 0, 0, 0, 'v', 'i', 'a' }));
    EXPECT_TRUE(ReadLineStartingWith(proxy, "RELAYED 23"));

    socket->SetProxyEnabled(false);
    EXPECT_EQ(socket->ProxyState(), TUDP::kProxyWaiting);
    size = 0;
    // The buffer was cut to the 7 bytes of the first reply, so it gets its full room back before
    // the direct request.
    reply.assign(64, 0);
    EXPECT_TRUE(client->Request(Loopback(), server.port(), body.data(), static_cast<int32_t>(body.size()),
                                reply.data(), static_cast<int32_t>(reply.size()), size, 0, 0, 3000));
}

// The script offers a second port, announced on its "FORCED" line, for the case where no login is
// asked for. Each case uses a fresh client, so no earlier negotiation can affect it.
TEST(Socks5, RefusedNegotiationsFail)
{
    vortest::Fixture proxy("socks5_proxy.py", { "--user", "alice", "--password", "right" });
    ASSERT_TRUE(proxy.started());
    const QByteArray forced = proxy.readLine().trimmed();
    ASSERT_TRUE(forced.startsWith("FORCED "));
    // Seven characters, "FORCED " with its blank, precede the port number.
    const auto forcedPort = static_cast<uint16_t>(forced.mid(7).toUInt());
    struct Case {
        const char* what;
        uint16_t port;
        std::string user;
        std::string password;
    };
    const Case cases[] = {
        { "proxy skips authentication while a user is set", forcedPort, "alice", "right" },
        { "wrong password", proxy.port(), "alice", "wrong" },
        { "proxy wants a user we do not have", proxy.port(), "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto client = ActiveClient();
        TUDP* socket = client->DefaultSocket();
        socket->SetProxyServer("127.0.0.1", c.port, c.user, c.password);
        socket->SetProxyEnabled(true);
        EXPECT_EQ(socket->ProxyState(), TUDP::kProxyFailed);
        // With the proxy on and no relay, nothing leaves directly.
        const uint8_t body[4] = { 1, 0, 0, 0 };
        EXPECT_FALSE(client->SendTo(Loopback(), proxy.port(), body, 4));
    }
}

TEST(Socks5, RelayHeader)
{
    const uint8_t data[3] = { 7, 8, 9 };
    uint8_t out[16] = {};
    const uint32_t address = Loopback();
    // A 10-byte header precedes the 3 data bytes, giving 13. The port is stored high byte first,
    // so 0x1234 becomes 12 34.
    ASSERT_EQ(TSocks5Relay::Wrap(address, 0x1234, data, 3, out, sizeof out), 13u);
    const uint8_t expected[13] = { 0, 0, 0, 1, 127, 0, 0, 1, 0x12, 0x34, 7, 8, 9 };
    EXPECT_EQ(std::vector<uint8_t>(out, out + 13), std::vector<uint8_t>(expected, expected + 13));
    // One byte too little room yields 0. The buffer must stay as it was, since Unwrap below still
    // expects port 0x1234 and not 1.
    EXPECT_EQ(TSocks5Relay::Wrap(address, 1, data, 3, out, 12), 0u);

    uint32_t from = 0;
    uint16_t port = 0;
    EXPECT_TRUE(TSocks5Relay::Unwrap(out, 13, from, port));
    EXPECT_EQ(from, address);
    EXPECT_EQ(port, 0x1234);
    out[2] = 1; // a fragmented relay datagram is not taken
    EXPECT_FALSE(TSocks5Relay::Unwrap(out, 13, from, port));
    EXPECT_FALSE(TSocks5Relay::Unwrap(out, 9, from, port));
}
