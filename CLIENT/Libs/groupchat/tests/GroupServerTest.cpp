#include "GroupTestSupport.h"

#include "FixtureLog.h"
#include "MessageFields.h"
#include "PictureTransferClient.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

using namespace grouptest;

namespace {

constexpr std::uint32_t kAlice = 10001;
constexpr std::uint32_t kBob = 10002;

// One signed-in client: its manager and host window, and a plain connection to the scripted server over
// which the host passes the library's requests and hands it the answers, as the main program does.
class GroupClient {
    // Made first and gone last: the manager's workers reach the connection until the manager is gone.
    QTcpSocket m_socket;
    std::string m_pending;
    bool m_loggedIn = false;

public:
    GroupClient(std::uint32_t uid, quint16 serverPort, quint16 picturePort)
    {
        own.uid = uid;
        host.onEvent = [this](const HostWindow::Event& event) {
            if (event.code == CLUSTER_EVT_SEND_PACKET)
                m_socket.write(QByteArray::fromStdString(event.text));
        };
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { Read(); });
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), serverPort);
        const std::string id = std::to_string(uid);
        m_socket.write(QByteArray::fromStdString("PRO -tid 'p' -src '" + id + "' -enc 'plain'\n"));
        m_socket.write(QByteArray::fromStdString("LOG -tid 'log_1' -uid '" + id + "' -passwd 'secret'\n"));
        manager.Initialize(uid, &own, WM_CLUSTER_EVENT, 0, host.hwnd());
        manager.SetPictureServer("127.0.0.1", picturePort);
    }

    bool LoggedIn() const { return m_loggedIn; }

    UserRecord own;
    HostWindow host;
    ClusterManager manager;

private:
    void Read()
    {
        m_pending += m_socket.readAll().toStdString();
        for (std::size_t end = m_pending.find('\n'); end != std::string::npos; end = m_pending.find('\n')) {
            const std::string line = m_pending.substr(0, end + 1);
            m_pending.erase(0, end + 1);
            Dispatch(line);
        }
    }

    void Dispatch(const std::string& line)
    {
        const std::string command = line.substr(0, 3);
        const std::string tid = FieldOf(line, "tid");
        if (command == "ACK" && tid == "log_1") {
            m_loggedIn = true;
            return;
        }
        const bool group = tid.rfind("CLT", 0) == 0;
        ServerReplyRecord reply;
        GbkSafeCopy(reply.tid, sizeof reply.tid, tid.c_str());
        if (command == "ACK" && group) {
            manager.OnRequestAck(&reply);
        } else if (command == "NAK" && group) {
            reply.value = std::atoi(FieldOf(line, "e").c_str());
            manager.OnRequestNak(&reply);
        } else if (command == "CLT") {
            auto block = std::make_unique<ClusterPacketBlock>();
            if (ReadClusterPacket(line.c_str(), *block))
                manager.OnClusterPacket(&block->packet);
        } else if (command == "INF" && group) {
            auto details = std::make_unique<UserInfoRecord>();
            ReadUintField(line.c_str(), "uid", details->user.uid);
            SetRecordText(details->user.nick, FieldOf(line, "nick"));
            GbkSafeCopy(details->tid, sizeof details->tid, tid.c_str());
            GbkSafeCopy(details->message, sizeof details->message, line.c_str());
            manager.OnMemberDetails(details.get());
        }
    }
};

QByteArray Md5(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

void OnUploaded(std::uint32_t, std::uint32_t, int result, void* context)
{
    static_cast<std::atomic<int>*>(context)->store(result);
}

class GroupServerTest : public ::testing::Test {
protected:
    StoreHome store;
    CFakeTimerSource clock{1000};
    CScriptedPrompter prompter;
    QTemporaryDir pictures;
    vortest::Fixture server{"main_server.py"};
    vortest::FixtureLog serverLog{server};
    vortest::Fixture pictureServer{"picture_server.py", {"--store", pictures.path()}};
    vortest::FixtureLog pictureLog{pictureServer};
};

TEST_F(GroupServerTest, AGroupIsMadeJoinedAndCarriesAMessageWithItsPictureToTheOtherMember)
{
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(pictureServer.started());
    GroupClient alice(kAlice, server.port(), pictureServer.port());
    GroupClient bob(kBob, server.port(), pictureServer.port());
    ASSERT_TRUE(vortest::WaitFor([&] { return alice.LoggedIn() && bob.LoggedIn(); }));
    alice.manager.RequestClusterList();
    bob.manager.RequestClusterList();
    ASSERT_TRUE(vortest::WaitFor([&] { return alice.manager.m_pendingRequests.empty() && bob.manager.m_pendingRequests.empty(); }));
    clock.Advance(2000);
    EXPECT_EQ(alice.manager.m_pRuntime->ready, 1u);

    ASSERT_EQ(alice.manager.SendCreate("Weavers", "cloth", "", 50, 0, 0, ""), 1);
    ASSERT_TRUE(vortest::WaitFor([&] { return alice.host.Heard(CLUSTER_EVT_CLUSTER_CREATED); }));
    const ClusterRecord* made = alice.manager.FindCluster(701, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ownerUid, kAlice);

    ASSERT_EQ(bob.manager.SendJoin(701, 1, 0), 1);
    ASSERT_TRUE(vortest::WaitFor([&] { return bob.host.Heard(CLUSTER_EVT_JOINED); }));
    ASSERT_TRUE(vortest::WaitFor([&] { return alice.host.Heard(CLUSTER_EVT_MEMBER_JOINED); }));
    ASSERT_TRUE(vortest::WaitFor([&] { return bob.manager.FindMember(701, 1, kAlice) != nullptr; }));
    EXPECT_NE(alice.manager.FindMember(701, 1, kBob), nullptr);

    const QString picturePath = store.home.file("face.gif");
    const QByteArray picture = QByteArray("GIF89a") + QByteArray(2048, '\x42');
    {
        QFile file(picturePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(picture);
    }
    std::atomic<int> uploaded{-1};
    alice.manager.m_pPictureClient->PutPicture(701, 701, 1, picturePath.toUtf8().constData(), "70101", OnUploaded,
                                               &uploaded);
    EXPECT_EQ(pictureLog.WaitLine("PUT face.gif"), "PUT face.gif " + QByteArray::number(picture.size()) + " " + Md5(picture));
    ASSERT_TRUE(vortest::WaitFor([&] { return uploaded.load() == 1; }));

    const char* names[] = {"face.gif"};
    const int positions[] = {4};
    ASSERT_EQ(alice.manager.SendGroupMessage(701, 1, 0, "2026-12-14 18:00:00", "look", 1, "127.0.0.1",
                                             pictureServer.port(), names, positions, "look"),
              1);
    ASSERT_TRUE(vortest::WaitFor([&] { return bob.host.Heard(CLUSTER_EVT_MESSAGE_RECEIVED); }));
    const ClusterRecord* bobs = bob.manager.FindCluster(701, 1);
    ASSERT_EQ(bobs->waitingMessages.size(), 1u);
    EXPECT_STREQ(bobs->waitingMessages.back()->content, "look");
    EXPECT_GE(bobs->waitingMessages.back()->storeRecordNumber, 0);
    ASSERT_TRUE(vortest::WaitFor([&] { return alice.manager.FindCluster(701, 1)->history.size() == 1; }))
        << "the sender's copy moves to the history with the server's answer";

    const QString fetched = QString::fromStdString(bob.manager.m_pPictureClient->ImageFolder()) + "face.gif";
    ASSERT_TRUE(vortest::WaitFor([&] {
        std::lock_guard lock(bob.manager.m_lock);
        return bobs->pictureWaits && !bobs->pictureWaits->empty()
            && bobs->pictureWaits->front()->pictures[0].state == 1;
    }));
    QFile kept(fetched);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(Md5(kept.readAll()), Md5(picture));
    EXPECT_EQ(pictureLog.WaitLine("GET face.gif"), "GET face.gif");
}

} // namespace
