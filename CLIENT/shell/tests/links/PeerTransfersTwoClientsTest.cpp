// Two users signed in to the scripted server, each with the peer services the program makes: this test
// program is alice, who sends; a second copy of it is bob, who receives. Their "NTFile", "dtrans" and
// relayed file exchange messages go through the server; the direct path between their channels runs
// through lossy_udp.py, the relayed one through relay_server.py. What one side must learn of the other
// (a port of the path, that a transfer was added) goes through a note in alice's folder.

#include "FexTable.h"
#include "TransferTestFiles.h"
#include "TwoClientTransfers.h"
#include "VirtualConn.h"

#include <cstdlib>

using namespace shelltest;
using peertest::Loopback;
using transfertest::Md5;

namespace {

constexpr std::uint32_t kAlice = 10001;
constexpr std::uint32_t kBob = 10002;
constexpr std::int32_t kSerial = 7;
constexpr char kPortVariable[] = "VOR_PEER_TRANSFER_PORT";
constexpr char kFolderVariable[] = "VOR_PEER_TRANSFER_FOLDER";
constexpr char kBytesVariable[] = "VOR_PEER_TRANSFER_BYTES";
constexpr char kSerialVariable[] = "VOR_PEER_TRANSFER_SERIAL";
// The direct file's size unless VOR_PEER_TRANSFER_BYTES asks for another (20971520 for the whole 20 MB).
constexpr std::uint32_t kDefaultBytes = 3 * 1024 * 1024;
// Five relayed blocks, the last one short.
constexpr std::uint32_t kRelayedBytes = 4 * 700 + 123;

const char kLists[] = R"({"users": {
  "10001": {"contacts": [{"uid": 10002, "nick": "bob"}], "info": {"10001": {"nick": "alice"}}},
  "10002": {"contacts": [{"uid": 10001, "nick": "alice"}], "info": {"10002": {"nick": "bob"}}}
}})";

std::uint32_t DirectBytes()
{
    const QByteArray asked = qgetenv(kBytesVariable);
    return asked.isEmpty() ? kDefaultBytes : static_cast<std::uint32_t>(asked.toUInt());
}

class PeerTransfersTwoClientsTest : public TwoClientTransfersTest {
protected:
    // Bob's start: signed in, his channel's port said.
    void BobSignsIn(QString* folder)
    {
        const QByteArray port = qgetenv(kPortVariable);
        if (port.isEmpty())
            GTEST_SKIP() << "runs only as the second user of the two-client transfer tests";
        *folder = QString::fromLocal8Bit(qgetenv(kFolderVariable));
        ASSERT_NO_FATAL_FAILURE(SignIn(static_cast<quint16>(port.toUInt()), "10002",
                                       qgetenv("VOR_PEER_TRANSFER_RELAY").toInt()));
        Say("BOB READY " + QByteArray::number(UdpChannelLocalPort()));
    }

    SecondUser StartBob(quint16 serverPort, int relayPort, const char* caseName, std::uint32_t bytes = 0,
                        std::int32_t serial = kSerial)
    {
        return SecondUser(kPortVariable, serverPort,
                          QStringLiteral("PeerTransfersTwoClientsTest.") + QString::fromLatin1(caseName),
                          {{QString::fromLatin1(kFolderVariable), m_home.path()},
                           {QStringLiteral("VOR_PEER_TRANSFER_RELAY"), QString::number(relayPort)},
                           {QString::fromLatin1(kBytesVariable), QString::number(bytes)},
                           {QString::fromLatin1(kSerialVariable), QString::number(serial)}});
    }

    // Alice's side of a direct file over a path that loses nothing: signed in, the path known, the file
    // offered. Bob's receiving item opens the link, so it is never idle.
    void OfferOverCleanPath(SecondUser& bob, const vortest::Fixture& server, int relayPort, std::int32_t serial,
                            std::unique_ptr<vortest::Fixture>& path)
    {
        ASSERT_NO_FATAL_FAILURE(SignIn(server.port(), "10001", relayPort));
        path = std::make_unique<vortest::Fixture>(
            "lossy_udp.py", QStringList{"--a", QString::number(UdpChannelLocalPort()), "--b",
                                        QString::number(SaidNumber(bob, "BOB READY")), "--lifetime", "300"});
        ASSERT_TRUE(path->started());
        vortest::FixtureLog pathLog(*path);
        const QByteArray second = pathLog.WaitLine("PORTB ");
        ASSERT_FALSE(second.isEmpty());
        ASSERT_NO_FATAL_FAILURE(DirectPathTo(kBob, path->port()));
        ASSERT_NE(Transfers().AddSendFile(kBob, serial, Path("sent.bin").toLocal8Bit().constData(), 0, 0, 0), nullptr);
        ASSERT_NO_FATAL_FAILURE(WriteNote(m_home.path(), "path", second.mid(6).trimmed()));
    }

    QStringList ServerArguments(int relayPort)
    {
        return {"--udp", "--lists", WriteLists(m_home, kLists), "--tran-port", QString::number(relayPort),
                "--lifetime", "300"};
    }

    QString Path(const char* name) const { return QDir(m_home.path()).filePath(QString::fromLatin1(name)); }

    // The relayed exchange of "fex.bin" with the peer (direction 1 sends).
    FexTaskSpec RelayedExchange(std::uint32_t peer, int direction) const
    {
        FexTaskSpec spec;
        spec.peerUid = peer;
        spec.channel = 1;
        spec.mode = FEX_MODE_RELAYED;
        spec.direction = direction;
        spec.path = Path("fex.bin").toStdString();
        spec.size = kRelayedBytes;
        return spec;
    }
};

} // namespace

// ---- A direct file through a lossy path that breaks mid-file ----

TEST_F(PeerTransfersTwoClientsTest, ALossyDirectFileMovesToTheRelayWhenThePathBreaksAndArrivesWhole)
{
    const std::uint32_t size = DirectBytes();
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("sent.bin"), size, 48));
    vortest::Fixture relay("relay_server.py", {"--lifetime", "300"});
    ASSERT_TRUE(relay.started());
    vortest::Fixture server("main_server.py", ServerArguments(relay.port()));
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    SecondUser bob = StartBob(server.port(), relay.port(), "BobReceivesTheDirectFile", size);
    ASSERT_TRUE(bob.WaitSaid("BOB READY")) << bob.Output();

    ASSERT_NO_FATAL_FAILURE(SignIn(server.port(), "10001", relay.port()));
    // What alice sends to the path's first port reaches bob from its second, and back.
    auto path = std::make_unique<vortest::Fixture>(
        "lossy_udp.py", QStringList{"--a", QString::number(UdpChannelLocalPort()), "--b",
                                    QString::number(SaidNumber(bob, "BOB READY")), "--drop", "0.02", "--seed", "48",
                                    "--lifetime", "300"});
    ASSERT_TRUE(path->started());
    vortest::FixtureLog pathLog(*path);
    const QByteArray second = pathLog.WaitLine("PORTB ");
    ASSERT_FALSE(second.isEmpty());
    ASSERT_NO_FATAL_FAILURE(DirectPathTo(kBob, path->port()));
    ASSERT_NO_FATAL_FAILURE(WriteNote(m_home.path(), "path", second.mid(6).trimmed()));

    // Bob, the receiver, opens the link; then alice offers the file and bob takes it.
    ASSERT_TRUE(Pump([&] { return Services()->ConnectedLinkOf(kBob) != 0 || bob.Ended(); }));
    ASSERT_NE(Services()->ConnectedLinkOf(kBob), 0u) << bob.Output();
    ASSERT_NE(Transfers().AddSendFile(kBob, kSerial, Path("sent.bin").toLocal8Bit().constData(), 0, 0, 0), nullptr);
    ASSERT_NO_FATAL_FAILURE(WriteNote(m_home.path(), "offered", "1"));
    ASSERT_TRUE(Pump([&] { return Transfers().GetSendFileBytesDone(kBob, kSerial) > size / 3 || bob.Ended(); },
                     120000))
        << Transfers().GetSendFileBytesDone(kBob, kSerial) << bob.Output();
    EXPECT_EQ(Transfers().GetSendFileMode(kBob, kSerial), TRANSFER_MODE_P2P);

    // The path goes away mid-file: the links fall silent, and the rest takes the relay.
    path.reset();
    // Ten seconds of silence pass for alice's link at once.
    timers.Advance(VIR_CONN_SILENCE_MS);
    if (!Pump([&] { return Transfers().GetSendFileState(kBob, kSerial) != 2; }, 60000)) {
        bob.Says("BOB RESULT");
        FAIL() << bob.Output();
    }
    EXPECT_EQ(Transfers().GetSendFileState(kBob, kSerial), 0);
    EXPECT_EQ(Transfers().GetSendFileMode(kBob, kSerial), TRANSFER_MODE_TCP);
    ASSERT_TRUE(bob.EndedWell()) << bob.Output();
    EXPECT_NE(bob.Output().find("BOB RESULT 0 3 " + Md5(Path("sent.bin")).toStdString()), std::string::npos)
        << bob.Output();
    // The relay carried only what the direct path had not.
    vortest::FixtureLog relayLog(relay);
    const QByteArray closed = relayLog.WaitLine("CLOSED ");
    ASSERT_FALSE(closed.isEmpty());
    EXPECT_LT(closed.split(' ').value(2).toLongLong(), static_cast<qint64>(size));
    EXPECT_GT(closed.split(' ').value(2).toLongLong(), 0);
}

// Transfer serials count up through a whole login (received texts too): one above 32767 still finds its file.
TEST_F(PeerTransfersTwoClientsTest, ADirectFileWhoseSerialIsAbove32767ArrivesOverTheDirectPath)
{
    constexpr std::uint32_t kSize = 300001;
    constexpr std::int32_t kHighSerial = 40000;
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("sent.bin"), kSize, 40));
    vortest::Fixture relay("relay_server.py", {"--lifetime", "300"});
    ASSERT_TRUE(relay.started());
    vortest::Fixture server("main_server.py", ServerArguments(relay.port()));
    ASSERT_TRUE(server.started());
    SecondUser bob = StartBob(server.port(), relay.port(), "BobReceivesTheOfferedFile", kSize, kHighSerial);
    ASSERT_TRUE(bob.WaitSaid("BOB READY")) << bob.Output();
    std::unique_ptr<vortest::Fixture> path;
    ASSERT_NO_FATAL_FAILURE(OfferOverCleanPath(bob, server, relay.port(), kHighSerial, path));

    ASSERT_TRUE(Pump([&] { return Transfers().GetSendFileState(kBob, kHighSerial) != 2; }, 120000))
        << Transfers().GetSendFileBytesDone(kBob, kHighSerial) << bob.Output();
    ASSERT_NO_FATAL_FAILURE(WriteNote(m_home.path(), "finished", "1"));
    EXPECT_EQ(Transfers().GetSendFileState(kBob, kHighSerial), 0) << bob.Output();
    EXPECT_EQ(Transfers().GetSendFileMode(kBob, kHighSerial), TRANSFER_MODE_P2P);
    ASSERT_TRUE(bob.EndedWell()) << bob.Output();
    // State 0 in mode 1: whole, and over the direct path.
    EXPECT_NE(bob.Output().find("BOB RESULT 0 1 " + Md5(Path("sent.bin")).toStdString()), std::string::npos)
        << bob.Output();
}

TEST_F(PeerTransfersTwoClientsTest, BobReceivesTheOfferedFile)
{
    QString folder;
    ASSERT_NO_FATAL_FAILURE(BobSignsIn(&folder));
    if (folder.isEmpty())
        return;
    const auto size = static_cast<std::uint32_t>(qgetenv(kBytesVariable).toUInt());
    const std::int32_t serial = qEnvironmentVariableIntValue(kSerialVariable);
    const int pathPort = WaitNote(folder, "path").toInt();
    ASSERT_GT(pathPort, 0);
    ASSERT_NO_FATAL_FAILURE(DirectPathTo(kAlice, pathPort));
    // The receiving item's link wait opens the direct link.
    ASSERT_EQ(Transfers().AddRecvFile(kAlice, serial, Path("got.bin").toLocal8Bit().constData(), size, 0, 0), 1);
    ASSERT_TRUE(Pump([&] { return Transfers().GetRecvFileState(kAlice, serial) != 2; }, 60000));
    Say("BOB RESULT " + QByteArray::number(Transfers().GetRecvFileState(kAlice, serial)) + " "
        + QByteArray::number(Transfers().GetRecvFileMode(kAlice, serial)) + " " + Md5(Path("got.bin")));
    // Bob's program stays until alice has the file's end ("pOk" goes out from his window thread).
    WaitNote(folder, "finished");
    if (!HasFailure())
        Say("BOB DONE");
}

TEST_F(PeerTransfersTwoClientsTest, BobReceivesTheDirectFile)
{
    QString folder;
    ASSERT_NO_FATAL_FAILURE(BobSignsIn(&folder));
    if (folder.isEmpty())
        return;
    const auto size = static_cast<std::uint32_t>(qgetenv(kBytesVariable).toUInt());
    const std::int32_t serial = qEnvironmentVariableIntValue(kSerialVariable);
    const int pathPort = WaitNote(folder, "path").toInt();
    ASSERT_GT(pathPort, 0);
    ASSERT_NO_FATAL_FAILURE(DirectPathTo(kAlice, pathPort));
    Services()->RequestPeerLink(kAlice);
    ASSERT_TRUE(Pump([&] { return Services()->ConnectedLinkOf(kAlice) != 0; }));
    ASSERT_EQ(WaitNote(folder, "offered"), "1");
    ASSERT_EQ(Transfers().AddRecvFile(kAlice, serial, Path("got.bin").toLocal8Bit().constData(), size, 0, 0), 1);
    // When the direct file stops coming, ten seconds of silence pass for bob's link at once.
    std::int64_t lastDone = -1;
    QElapsedTimer still;
    still.start();
    ASSERT_TRUE(Pump(
        [&] {
            const std::int64_t done = Transfers().GetRecvFileBytesDone(kAlice, serial);
            if (done != lastDone) {
                lastDone = done;
                still.restart();
            } else if (still.elapsed() > 1000 && Transfers().GetRecvFileMode(kAlice, serial) == TRANSFER_MODE_P2P) {
                timers.Advance(VIR_CONN_SILENCE_MS);
                still.restart();
            }
            return Transfers().GetRecvFileState(kAlice, serial) != 2;
        },
        240000));
    Say("BOB RESULT " + QByteArray::number(Transfers().GetRecvFileState(kAlice, serial)) + " "
        + QByteArray::number(Transfers().GetRecvFileMode(kAlice, serial)) + " " + Md5(Path("got.bin")));
    if (!HasFailure())
        Say("BOB DONE");
}

// ---- A file exchange relayed by the server ----

TEST_F(PeerTransfersTwoClientsTest, ARelayedFileExchangeArrivesWholeThroughTheServer)
{
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("fex.bin"), kRelayedBytes, 26));
    vortest::Fixture server("main_server.py", ServerArguments(0));
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    SecondUser bob = StartBob(server.port(), 0, "BobReceivesTheRelayedExchange");
    ASSERT_TRUE(bob.WaitSaid("BOB READY")) << bob.Output();
    ASSERT_NO_FATAL_FAILURE(SignIn(server.port(), "10001", 0));
    ASSERT_TRUE(bob.WaitSaid("BOB WAITS")) << bob.Output();

    ASSERT_EQ(FexAddTask(RelayedExchange(kBob, 1)), 1);
    std::uint32_t done = 0;
    int state = FEX_STATE_RUNNING;
    ASSERT_TRUE(Pump([&] { return FexGetTaskResult(0, kBob, 1, &done, &state) == 1 && state != FEX_STATE_RUNNING; }));
    EXPECT_EQ(state, FEX_STATE_SENT);
    EXPECT_EQ(done, kRelayedBytes);
    FexRemoveTask(0, kBob, 1);
    ASSERT_TRUE(bob.EndedWell()) << bob.Output();
    EXPECT_NE(bob.Output().find("BOB RESULT 12 " + Md5(Path("fex.bin")).toStdString()), std::string::npos)
        << bob.Output();
}

// Nobody is signed in as bob: the server refuses the first block, and the exchange ends with 24.
TEST_F(PeerTransfersTwoClientsTest, ARelayedExchangeToAUserWhoIsNotSignedInEndsRefused)
{
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("fex.bin"), kRelayedBytes, 27));
    vortest::Fixture server("main_server.py", ServerArguments(0));
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    ASSERT_NO_FATAL_FAILURE(SignIn(server.port(), "10001", 0));
    ASSERT_EQ(FexAddTask(RelayedExchange(kBob, 1)), 1);
    std::uint32_t done = 0;
    int state = FEX_STATE_RUNNING;
    ASSERT_TRUE(Pump([&] { return FexGetTaskResult(0, kBob, 1, &done, &state) == 1 && state != FEX_STATE_RUNNING; }));
    EXPECT_EQ(state, FEX_STATE_RELAY_NOT_ACKED);
    EXPECT_EQ(done, 0u);
    const QByteArray relayed = serverLog.WaitLine("RELAY ");
    EXPECT_TRUE(relayed.trimmed().endsWith(" none")) << relayed.constData();
    FexRemoveTask(0, kBob, 1);
}

TEST_F(PeerTransfersTwoClientsTest, BobReceivesTheRelayedExchange)
{
    QString folder;
    ASSERT_NO_FATAL_FAILURE(BobSignsIn(&folder));
    if (folder.isEmpty())
        return;
    ASSERT_EQ(FexAddTask(RelayedExchange(kAlice, 0)), 1);
    Say("BOB WAITS");
    std::uint32_t done = 0;
    int state = FEX_STATE_RUNNING;
    ASSERT_TRUE(Pump([&] { return FexGetTaskResult(0, kAlice, 1, &done, &state) == 1 && state != FEX_STATE_RUNNING; }));
    FexRemoveTask(0, kAlice, 1);
    Say("BOB RESULT " + QByteArray::number(state) + " " + Md5(Path("fex.bin")));
    if (!HasFailure())
        Say("BOB DONE");
}

// ---- Signing out while a file is on its way ----

TEST_F(PeerTransfersTwoClientsTest, ClosingTheProgramDuringATransferEndsEveryThread)
{
    constexpr std::uint32_t kSize = 8 * 1024 * 1024;
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("sent.bin"), kSize, 9));
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("fex.bin"), kRelayedBytes, 10));
    vortest::Fixture relay("relay_server.py", {"--lifetime", "300"});
    ASSERT_TRUE(relay.started());
    vortest::Fixture server("main_server.py", ServerArguments(relay.port()));
    ASSERT_TRUE(server.started());
    SecondUser bob = StartBob(server.port(), relay.port(), "BobReceivesTheDirectFile", kSize);
    ASSERT_TRUE(bob.WaitSaid("BOB READY")) << bob.Output();
    ASSERT_NO_FATAL_FAILURE(SignIn(server.port(), "10001", relay.port()));
    const long long bobPort = SaidNumber(bob, "BOB READY");
    ASSERT_GT(bobPort, 0);
    ASSERT_NO_FATAL_FAILURE(DirectPathTo(kBob, static_cast<int>(bobPort)));
    ASSERT_NO_FATAL_FAILURE(WriteNote(m_home.path(), "path", QByteArray::number(UdpChannelLocalPort())));
    ASSERT_TRUE(Pump([&] { return Services()->ConnectedLinkOf(kBob) != 0 || bob.Ended(); }));
    ASSERT_NE(Transfers().AddSendFile(kBob, kSerial, Path("sent.bin").toLocal8Bit().constData(), 0, 0, 0), nullptr);
    ASSERT_NO_FATAL_FAILURE(WriteNote(m_home.path(), "offered", "1"));
    // A relayed exchange that nobody takes runs beside it.
    ASSERT_EQ(FexAddTask(RelayedExchange(kBob, 1)), 1);
    ASSERT_TRUE(Pump([&] { return Transfers().GetSendFileBytesDone(kBob, kSerial) > 0 || bob.Ended(); }, 120000));
    ASSERT_EQ(Transfers().GetSendFileState(kBob, kSerial), 2) << "still running";

    // The user quits: the window goes with every transfer, link and task; the sanitizers see every thread end.
    dlg().ShutDown();
    m_dlg.reset();
    EXPECT_EQ(FexGetTaskResult(0, kBob, 1, nullptr, nullptr), 0) << "the task table is empty";
    EXPECT_EQ(CTransferManage::Instance(), nullptr);
    EXPECT_FALSE(UdpChannelStarted());
}

