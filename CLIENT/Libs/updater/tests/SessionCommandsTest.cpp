/*
 * Drives the session logic against a scripted server process, a raw UDP peer or messages handed
 * straight to HandleMessage(). A login takes a server list first and then a keep-alive, which
 * fetches a user id if there is none and logs in. Later messages change the session only if they
 * come from the address and port of its server. Waits run on a fake clock where a test needs
 * timeouts, and the lines printed by the script show what reached the server.
 */
#include "Datagram.h"
#include "NetUtils.h"
#include "ServerAddrManager.h"
#include "SessionCommands.h"
#include "SysOpt.h"
#include "UDPClient.h"
#include "UdpTestSupport.h"

#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

using namespace updater;
using namespace updatertest;

namespace {

// Two lower-case digits per byte in memory order, so a number sent low byte first appears
// reversed.
std::string Hex(const uint8_t* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Lines with other prefixes are read and dropped, so tests have to ask for lines in the order the
// server prints them. An empty line ends the search with an empty string, which fails the
// comparison in the caller.
std::string LineStartingWith(vortest::Fixture& fixture, const std::string& prefix)
{
    for (;;) {
        const QByteArray line = fixture.readLine(5000).trimmed();
        if (line.isEmpty())
            return {};
        if (line.startsWith(prefix.c_str()))
            return line.toStdString();
    }
}

// A clock that moves only when the session sleeps.
struct FakeClock {
    // Atomic, so that one thread can read the time while a sleep on another moves it.
    std::atomic<uint32_t> now{ 1000 };
    TickSource Ticks()
    {
        return [this] { return now.load(); };
    }
    TSessionCommands::TSleep Sleep()
    {
        return [this](uint32_t ms) { now += ms; };
    }
};

// Little-endian body builder.
struct Body {
    std::vector<uint8_t> bytes;
    Body& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    Body& U16(uint16_t v) { return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8)); }
    Body& U32(uint32_t v) { return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16)); }
    // The cast to unsigned before the shift brings zero bits into the upper half, also for a
    // negative value.
    Body& I64(int64_t v) { return U32(static_cast<uint32_t>(v)).U32(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32)); }
    Body& Text(const std::string& t)
    {
        // The length comes first as 16 bits, and no terminator follows the text.
        U16(static_cast<uint16_t>(t.size()));
        bytes.insert(bytes.end(), t.begin(), t.end());
        return *this;
    }
};

// Builds a complete status message, command 5. The fields before the text take 30 bytes: the
// status is at offset 4, the newest version at 24 and the broadcast version at 26. The defaults
// announce neither a newer version nor a broadcast.
std::vector<uint8_t> Status(uint8_t status, uint16_t newest = 1088, int32_t broadcast = 0, uint8_t republish = 0)
{
    Body b;
    b.U16(5).U16(0).U8(status).U32(inet_addr("198.51.100.7")).U16(4321).I64(1700000000).U8(republish);
    b.U16(0).U16(0).U16(newest).U32(static_cast<uint32_t>(broadcast)).Text("http://127.0.0.1/u.zip");
    return b.bytes;
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        options = std::make_unique<TSysOpt>(Folder(), "SysOpt.ini", TPasswordCodec{});
        servers = std::make_unique<TServerAddrManager>(Folder() + "bootstap.dat");
        udp.SetBindAddress(Loopback());
        udp.SetDefaultPort(FreeUdpPort());
        udp.SetLocalAddressSource([] { return std::vector<uint32_t>{ Loopback() }; });
        clientId.fill(0xC1);
        session = std::make_unique<TSessionCommands>(udp, *options, *servers, clientId);
        session->InitSession(Loopback(), 0, inet_addr("255.0.0.0"));
        // Received messages take the same way into the session as those the tests pass in by hand.
        udp.SetOnUDPClientRead([this](TUDPWorkThread&, TRecvData& data) { session->HandleMessage(data); });
    }
    // Switched off while the session still exists, because the read callback calls it.
    void TearDown() override { udp.SetActive(false); }

    std::string Folder() const { return dir.path().toStdString() + "/"; }

    // A message as if it came from address:port.
    TRecvData From(const std::vector<uint8_t>& body, uint32_t address, uint16_t port) const
    {
        TRecvData data;
        // Only a pointer is kept. A temporary body is fine inside the HandleMessage() call, as it
        // lives until that statement ends.
        data.data = body.data();
        data.size = static_cast<int32_t>(body.size());
        data.senderAddress = address;
        data.senderPort = port;
        return data;
    }

    // The scripted server plays the boot server; its list names itself as the user's server.
    void UseServer(uint16_t serverPort)
    {
        options->SetBootIP("127.0.0.1");
        options->SetBootPort(serverPort);
    }

    // Opens the socket and logs in through the scripted server.
    void LogInThrough(vortest::Fixture& server)
    {
        UseServer(server.port());
        udp.SetActive(true);
        // The same order as in the first test: the list, then a keep-alive that finds no user id
        // and so logs in. Both have finished when this returns, and callers check Online() right
        // away.
        session->RequestServerList();
        session->SendKeepAlive();
    }

    QTemporaryDir dir;
    std::unique_ptr<TSysOpt> options;
    std::unique_ptr<TServerAddrManager> servers;
    TUDPClient udp;
    TMD4Digest clientId{};
    // Declared last and so destroyed first, before the socket, options and server list it was
    // built on.
    std::unique_ptr<TSessionCommands> session;
};

} // namespace

TEST_F(SessionTest, FreshInstallationGetsIdLogsInKeepsAliveGoesOfflineAndLogsOut)
{
    // The server answers one keep-alive and then falls silent, which gives this test both the
    // answered and the missed case.
    vortest::Fixture server{ "updater_server.py", { "--session", "--keepalive-answers", "1", "--lifetime", "20" } };
    ASSERT_TRUE(server.started());
    UseServer(server.port());
    udp.SetActive(true);

    session->RequestServerList();
    EXPECT_EQ(LineStartingWith(server, "LIST"), "LIST 0 1");
    // A new folder has no list file, so the list started at version 1; the server's answer raised
    // it to 7.
    EXPECT_EQ(servers->ListVersion(), 7);
    EXPECT_EQ(servers->ServerCount(0), 1u);

    std::vector<ClientSession> applied;
    std::mutex appliedLock;
    session->SetOnApplySession([&](const ClientSession& s) {
        // The callback may run on the socket's thread while the test reads the vector.
        std::lock_guard<std::mutex> guard(appliedLock);
        applied.push_back(s);
    });

    session->SendKeepAlive(); // no user id yet: fetch one and log in
    EXPECT_EQ(LineStartingWith(server, "USERID"), "USERID " + Hex(clientId.data(), 16));
    EXPECT_EQ(LineStartingWith(server, "LOGIN"), "LOGIN 123457 " + Hex(clientId.data(), 16));
    EXPECT_EQ(session->Session().UserId, 123457u);
    // The new id goes to three places: the session, the stored options and the UDP client.
    EXPECT_EQ(options->UserID(), 123457u);
    EXPECT_EQ(options->UserSysVer(), 7);
    EXPECT_TRUE(session->Online());
    EXPECT_EQ(session->SessionNumber(), 0x5E55u);
    EXPECT_EQ(session->Session().ServerAddress, Loopback());
    EXPECT_EQ(session->Session().ServerPort, server.port());
    // On loopback nothing translates ports, so the public port the server reports is the socket's
    // own.
    EXPECT_EQ(session->Session().PublicPort, udp.DefaultSocket()->DefaultPort());
    EXPECT_EQ(udp.UserID(), 123457u);

    session->SendKeepAlive(); // answered by a status
    // 24149 is 0x5E55, the session number given at login.
    EXPECT_EQ(LineStartingWith(server, "KEEPALIVE"), "KEEPALIVE 123457 24149");
    EXPECT_EQ(session->MissedKeepAlives(), 0);
    EXPECT_EQ(session->UpdateAddress(), "http://127.0.0.1/update.zip");

    // The server goes silent; the waits run on a clock that moves only when the session sleeps.
    FakeClock clock;
    session->SetClock(clock.Ticks(), clock.Sleep());
    // Each unanswered pass adds one miss. Passes 1 to 5 leave the session online, and the sixth
    // takes it offline.
    for (int pass = 1; pass <= 6; ++pass) {
        session->SendKeepAlive();
        EXPECT_EQ(session->MissedKeepAlives(), pass);
        EXPECT_EQ(session->Online(), pass < 6) << pass;
    }
    {
        std::lock_guard<std::mutex> guard(appliedLock);
        EXPECT_GE(applied.size(), 2u);
    }

    session->LogoutFromServer();
    // The sixth miss already put the session offline, yet the logout is still sent with the old
    // session number.
    EXPECT_EQ(LineStartingWith(server, "LOGOUT"), "LOGOUT 123457 24149");
    EXPECT_FALSE(session->Online());
}

TEST_F(SessionTest, StoredUserIdIsUsedUnlessForced)
{
    options->SetUserID(555);
    // Answered from the options alone: the socket is not active in this test.
    EXPECT_EQ(session->GetClientUserId(false), 555u);
    // Forced with no boot server answering: nothing changes.
    EXPECT_EQ(session->GetClientUserId(true), 0u);
    EXPECT_EQ(options->UserID(), 555u);
}

TEST_F(SessionTest, ReconnectWithBootAddressAndFewFailuresSendsNothing)
{
    RawPeer boot;
    options->SetBootIP("127.0.0.1");
    options->SetBootPort(boot.Port());
    udp.SetActive(true);
    int resolves = 0;
    session->SetRegistrationResolver([&] {
        ++resolves;
        return std::string();
    });
    session->ReconnectServer();
    EXPECT_EQ(resolves, 0);
    uint8_t buffer[2048];
    // A negative result means that nothing arrived. The peer is real and bound, so a datagram sent
    // to the boot address would be seen here.
    EXPECT_LT(boot.Receive(buffer, sizeof buffer), 0);
}

TEST_F(SessionTest, ReconnectWithoutBootAddressResolvesTwiceThenGivesUp)
{
    FakeClock clock;
    session->SetClock(clock.Ticks(), clock.Sleep());
    int resolves = 0;
    session->SetRegistrationResolver([&] {
        ++resolves;
        return std::string();
    });
    session->ReconnectServer();
    // Two resolver runs and two failed logins, after which ReconnectServer() returns instead of
    // going on; the fake clock keeps its pauses from taking real time.
    EXPECT_EQ(resolves, 2);
    EXPECT_EQ(session->FailedLogins(), 2);
}

TEST_F(SessionTest, SessionMessagesOnlyFromTheLoggedInServer)
{
    vortest::Fixture server{ "updater_server.py", { "--session", "--lifetime", "20" } };
    ASSERT_TRUE(server.started());
    LogInThrough(server);
    ASSERT_TRUE(session->Online());
    const uint16_t port = server.port();

    // A stranger's status 3, NAT type and broadcast change nothing.
    session->HandleMessage(From(Status(3), Loopback(), static_cast<uint16_t>(port + 1)));
    session->HandleMessage(From(Status(1), inet_addr("203.0.113.9"), port));
    // Command 8 with the NAT type as its last byte. The session holds type 3 before it, so the 1
    // shows whether the message was applied.
    std::vector<uint8_t> nat = Body().U16(8).U16(0).U32(0).U32(0).U16(0).U8(1).bytes;
    session->HandleMessage(From(nat, inet_addr("203.0.113.9"), port));
    EXPECT_TRUE(session->Online());
    EXPECT_EQ(session->Session().ServerPort, port);
    EXPECT_EQ(session->Session().NatType, 3);

    // The same messages from the session's server apply.
    session->HandleMessage(From(nat, Loopback(), port));
    EXPECT_EQ(session->Session().NatType, 1);
    session->HandleMessage(From(Status(3), Loopback(), port));
    EXPECT_FALSE(session->Online());
    // Status 1 brings the session back online without a new login, and its address and port become
    // the public ones.
    session->HandleMessage(From(Status(1), Loopback(), port));
    EXPECT_TRUE(session->Online());
    EXPECT_EQ(session->Session().PublicAddress, inet_addr("198.51.100.7"));
    EXPECT_EQ(session->Session().PublicPort, 4321);
    // Dividing both sides by 1000 lets the server time run on a little after the message: anything
    // from 1700000000 to 1700000999 passes.
    EXPECT_EQ(session->ServerTime() / 1000, 1700000000 / 1000);
}

TEST_F(SessionTest, StatusHandling)
{
    vortest::Fixture server{ "updater_server.py", { "--session", "--lifetime", "20" } };
    ASSERT_TRUE(server.started());
    LogInThrough(server);
    ASSERT_TRUE(session->Online());
    const uint16_t port = server.port();

    int posts = 0;
    int republish = 0;
    session->SetOnNewVersion([&] { ++posts; });
    session->SetOnRepublish([&] { ++republish; });

    // 1088 does not count as newer, while 1089 does.
    session->HandleMessage(From(Status(1, 1088), Loopback(), port));
    EXPECT_EQ(posts, 0);
    session->HandleMessage(From(Status(1, 1089, 0, 1), Loopback(), port));
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(republish, 1);
    session->SetUpdateDownloadStarted(true);
    // The same version as before, but with a download under way it is not announced again.
    session->HandleMessage(From(Status(1, 1089), Loopback(), port));
    EXPECT_EQ(posts, 1);

    // A newer broadcast version asks for the broadcasts.
    session->HandleMessage(From(Status(1, 1088, 3), Loopback(), port));
    // The request is sent from inside HandleMessage(); any line with this prefix will do, only its
    // absence fails.
    EXPECT_NE(LineStartingWith(server, "MSG 0 123457"), "");
}

TEST_F(SessionTest, ShortStatusEndsTheKeepAliveWaitWithoutResettingCounts)
{
    vortest::Fixture server{ "updater_server.py", { "--session", "--keepalive-answers", "0", "--lifetime", "20" } };
    ASSERT_TRUE(server.started());
    LogInThrough(server);
    ASSERT_TRUE(session->Online());
    const uint16_t port = server.port();

    FakeClock clock;
    session->SetClock(clock.Ticks(), clock.Sleep());
    session->SendKeepAlive();
    // The server answers no keep-alive, so the count starts at 1; the next pass could then visibly
    // reset it to 0 or raise it to 2.
    EXPECT_EQ(session->MissedKeepAlives(), 1);

    // A 29-byte status 3 arrives while the pass waits.
    std::vector<uint8_t> shortStatus = Status(3);
    // One byte less than the 30 before the text, which cuts into the broadcast version.
    shortStatus.resize(29);
    int sleeps = 0;
    // The message is delivered from within the first sleep, so it arrives while SendKeepAlive() is
    // waiting. The clock still has to move, or a wait that ignored the message would never time
    // out.
    session->SetClock(clock.Ticks(), [&](uint32_t ms) {
        if (++sleeps == 1)
            session->HandleMessage(From(shortStatus, Loopback(), port));
        clock.now += ms;
    });
    session->SendKeepAlive();
    // One sleep shows that the message ended the wait. The miss count stays at 1 and the session
    // online, so its status 3 was not applied.
    EXPECT_EQ(sleeps, 1);
    EXPECT_EQ(session->MissedKeepAlives(), 1);
    EXPECT_TRUE(session->Online());
}

TEST_F(SessionTest, BroadcastVersions)
{
    vortest::Fixture server{ "updater_server.py", { "--session", "--lifetime", "20" } };
    ASSERT_TRUE(server.started());
    LogInThrough(server);
    ASSERT_TRUE(session->Online());
    const uint16_t port = server.port();

    auto broadcast = [](int32_t version) {
        Body b;
        b.U16(107).U16(0).U32(0).U8(0).U32(static_cast<uint32_t>(version)).U8(1);
        b.U8(1).U8(1).U8('a').U8(1).U8('b').U8(1).U8('c');
        return b.bytes;
    };
    options->SetBroadcastMsgVer(5);
    struct Case {
        int32_t version;
        int32_t after;
    };
    // The cases build on each other: the stored 5 survives a negative, an equal and an older
    // version, and only 9 replaces it. The 9 has to come last.
    const Case cases[] = { { -1, 5 }, { 5, 5 }, { 4, 5 }, { 9, 9 } };
    for (const Case& c : cases) {
        session->HandleMessage(From(broadcast(c.version), Loopback(), port));
        EXPECT_EQ(options->BroadcastMsgVer(), c.after) << c.version;
    }
    // 20 would be newer, but it comes from another port than the server's.
    session->HandleMessage(From(broadcast(20), Loopback(), static_cast<uint16_t>(port + 1)));
    EXPECT_EQ(options->BroadcastMsgVer(), 9);
}

TEST_F(SessionTest, ProbeIsAnsweredToItsSource)
{
    RawPeer prober;
    udp.SetActive(true);
    // No login is needed: the prober is not the session's server and still gets its answer.
    const std::vector<uint8_t> probe = Body().U16(12).U16(0).U32(0xA1B2C3D4).bytes;
    for (const auto& d : BuildMessageDatagrams(0, 0, 42, probe.data(), probe.size()))
        prober.SendTo(udp.DefaultSocket()->DefaultPort(), d.data(), d.size());
    uint8_t buffer[2048];
    const int n = prober.Receive(buffer, sizeof buffer);
    // Checked first, because the size of the body below is n less the header.
    ASSERT_GT(n, static_cast<int>(kDatagramHeaderSize));
    DatagramHeader header;
    ASSERT_EQ(OpenMessageDatagram(buffer, static_cast<size_t>(n), header), DatagramError::None);
    // The answer is command 11, and it returns the number from the probe, 0xA1B2C3D4, low byte
    // first.
    EXPECT_EQ(Hex(buffer + kDatagramHeaderSize, static_cast<size_t>(n) - kDatagramHeaderSize), "0b000000d4c3b2a1");

    // Six bytes instead of eight: the number is cut in half, so no answer may follow.
    const std::vector<uint8_t> shortProbe = Body().U16(12).U16(0).U16(1).bytes;
    session->HandleMessage(From(shortProbe, Loopback(), prober.Port()));
    EXPECT_LT(prober.Receive(buffer, sizeof buffer), 0);
}

TEST(NetUtils, ClassifyAddress)
{
    struct Case {
        const char* address;
        int kind;
    };
    const Case cases[] = {
        { "0.0.0.0", -1 },        { "255.255.255.255", -1 }, { "127.0.0.1", -1 }, { "169.254.3.4", -1 },
        { "10.1.2.3", 0 },        { "172.16.0.1", 0 },       { "172.31.255.255", 0 }, { "192.168.1.1", 0 },
        { "172.32.0.1", 1 },      { "8.8.8.8", 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyAddress(inet_addr(c.address)), c.kind) << c.address;
}
