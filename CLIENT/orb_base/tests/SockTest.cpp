/*
 * Exercises the m2_sock helpers against real loopback sockets: making clients and servers, address
 * conversion, datagrams with their sender, and accepted connections. Type 1 is used here for TCP
 * and type 2 for UDP. Several tests compare orb_live_count before and after, so whatever they make
 * has to be freed before the last check.
 */
#include "LoopTestSupport.h"
#include "m2_sock.h"
#include "orb_live.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using looptest::Bound;

// Counts the open descriptors below 4096; fcntl with F_GETFD fails for a number that is not open.
// Two counts around a call show whether it left one behind.
int openFdCount()
{
    int n = 0;
    for (int fd = 0; fd < 4096; ++fd)
        n += fcntl(fd, F_GETFD) >= 0 ? 1 : 0;
    return n;
}

// Port 2 is refused and 3 is the lowest one taken. Type 2 needs no listener there, since a
// datagram client has no connection to set up.
TEST(SockTest, ClientPortMustBeAboveTwo)
{
    long baseline = orb_live_count();
    EXPECT_EQ(m2_sock_client_make(2, "127.0.0.1", 2), nullptr);
    m2_sock_client* c = m2_sock_client_make(2, "127.0.0.1", 3);
    ASSERT_NE(c, nullptr);
    EXPECT_GT(m2_sock_client_fd(c), 0);
    EXPECT_EQ(c->state, 2);
    m2_sock_client_free(c);
    EXPECT_EQ(orb_live_count(), baseline);
}

TEST(SockTest, TakenTcpPortFailsWithoutLeavingAHandle)
{
    long baseline = orb_live_count();
    Bound taken(SOCK_STREAM);
    listen(taken.fd, 1);
    // Counted after the port is taken, so the test's own socket is in both numbers.
    int before = openFdCount();
    EXPECT_EQ(m2_sock_server_make(1, "127.0.0.1", taken.port), nullptr);
    EXPECT_EQ(openFdCount(), before);
    EXPECT_EQ(orb_live_count(), baseline);
}

TEST(SockTest, DottedHostNeedsNoLookup)
{
    char addresses[3][21] = {};
    int count = 0;
    ASSERT_EQ(m2_sock_GetHostIP("127.0.0.1", addresses, 3, &count), 1);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(addresses[0], "127.0.0.1");
    uint32_t ip = 0;
    ASSERT_EQ(m2_sock_HostnameTo32bits(&ip, "127.0.0.1"), 1);
    // The address comes back in host byte order: 127 is the top byte and 1 the lowest.
    EXPECT_EQ(ip, 0x7f000001u);
}

TEST(SockTest, RealIpTable)
{
    struct Case {
        const char* text;
        // The broadcast address is well formed but still refused, as are short addresses, names
        // and empty text.
        int expected;
    } cases[] = {{"127.0.0.1", 1}, {"10.1.2.3", 1}, {"255.255.255.255", 0}, {"1.2.3", 0}, {"host", 0}, {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(m2_sock_IsRealIp(c.text), c.expected) << c.text;
}

TEST(SockTest, AnswerGoesBackToTheSender)
{
    m2_sock_server* server = nullptr;
    Bound probe(SOCK_DGRAM);
    uint16_t port = probe.port;
    // The probe only served to find a free port and must let go of it before the server can bind.
    // Its fd is reset because the system may give the same number to the next socket.
    close(probe.fd);
    probe.fd = -1;
    server = m2_sock_server_make(2, "127.0.0.1", port);
    ASSERT_NE(server, nullptr);
    Bound client(SOCK_DGRAM);
    ASSERT_EQ(m2_sock_write_ByPeerIp(client.fd, "ping", 4, "127.0.0.1", port), 4);
    char buf[32] = {};
    m2_peer_addr peer{};
    ASSERT_EQ(m2_sock_server_read_from(server, buf, sizeof buf, &peer), 4);
    EXPECT_STREQ(peer.ip_text, "127.0.0.1");
    // The sender's port and address are in host byte order, so they compare directly with the
    // client's port.
    EXPECT_EQ(peer.port, client.port);
    EXPECT_EQ(peer.ip, 0x7f000001u);
    ASSERT_EQ(m2_sock_write_ByAddr(m2_sock_server_fd(server), "pong", 4, &peer), 4);
    char ip[16] = {};
    uint16_t from = 0;
    ASSERT_EQ(m2_sock_read_ByPeerIp(client.fd, buf, sizeof buf, ip, &from), 4);
    EXPECT_EQ(std::memcmp(buf, "pong", 4), 0);
    // The reply carries the server's port as its source, so it left through the server's own
    // socket.
    EXPECT_EQ(from, port);
    // A missing address and port 0 give 0, not a negative socket error.
    EXPECT_EQ(m2_sock_write_ByAddr(m2_sock_server_fd(server), "x", 1, nullptr), 0);
    EXPECT_EQ(m2_sock_write_ByPeerIp(client.fd, "x", 1, "127.0.0.1", 0), 0);
    m2_sock_server_free(server);
}

// The number is checked again straight after close, before another socket can take it over.
TEST(SockTest, ClosedHandleIsNotASocket)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    int error = 0;
    EXPECT_EQ(m2_sock_is_fd_valid(fd, &error), 1);
    close(fd);
    EXPECT_EQ(m2_sock_is_fd_valid(fd, &error), 0);
    EXPECT_EQ(error, M2_SOCK_ENOTSOCK);
    EXPECT_EQ(m2_sock_is_fd_writable(-1), 0);
}

TEST(SockTest, PeerOfAcceptedConnection)
{
    long baseline = orb_live_count();
    Bound probe(SOCK_STREAM);
    uint16_t port = probe.port;
    close(probe.fd);
    probe.fd = -1;
    m2_sock_server* server = m2_sock_server_make(1, "127.0.0.1", port);
    ASSERT_NE(server, nullptr);
    m2_sock_client* client = m2_sock_client_make(1, "127.0.0.1", port);
    ASSERT_NE(client, nullptr);
    // Waits up to 2 seconds for the connection to be queued, so that accept has one to take.
    pollfd p{m2_sock_server_fd(server), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    char ip[16] = {};
    uint16_t peerPort = 0;
    int fd = m2_sock_server_accept(server, ip, 15, &peerPort);
    ASSERT_GT(fd, 0);
    EXPECT_STREQ(ip, "127.0.0.1");
    EXPECT_EQ(server->accepted, 1);
    char text[16] = {};
    uint16_t other = 0;
    ASSERT_EQ(m2_sock_GetPeer(fd, text, sizeof text, &other), 1);
    EXPECT_EQ(other, peerPort);
    // The accepted descriptor is separate from the server record, and the test closes it itself.
    close(fd);
    m2_sock_client_free(client);
    m2_sock_server_free(server);
    EXPECT_EQ(orb_live_count(), baseline);
}

} // namespace
