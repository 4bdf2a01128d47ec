/*
 * Two group managers are driven against a main server and a picture server, and one group is
 * followed from its creation to a picture arriving at the other member. The servers answer in
 * their own time, so each stage waits for the event or state that the next stage builds on. The
 * picture goes up first, then the message that names it; the receiver's manager fetches the file
 * into its own image folder. There the bytes are compared by digest, and the picture server's log
 * confirms both transfers.
 */
#include "GroupClient.h"

#include "FixtureLog.h"
#include "PictureTransferClient.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

using namespace grouptest;

namespace {

constexpr std::uint32_t kAlice = 10001;
constexpr std::uint32_t kBob = 10002;

QByteArray Md5(const QByteArray& bytes)
{
    // Hex text, not the raw digest, so that it can be joined to the expected log line of the
    // picture server.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

void OnUploaded(std::uint32_t, std::uint32_t, int result, void* context)
{
    // The cast is unchecked: the context must be the address of a std::atomic<int> that is still
    // alive when the upload reports.
    static_cast<std::atomic<int>*>(context)->store(result);
}

class GroupServerTest : public ::testing::Test {
protected:
    StoreHome store;
    CFakeTimerSource clock{1000};
    CScriptedPrompter prompter;
    // Members are built from top to bottom and destroyed in reverse. The directory must exist
    // before its path goes to the picture server, and each log is bound to a fixture declared
    // above it.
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
    // Both list requests have to leave the pending tables before the hand-driven clock is moved
    // and the ready flag is read.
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
    // The joined event does not by itself show that the member list has arrived, so the wait is
    // for the owner's record.
    ASSERT_TRUE(vortest::WaitFor([&] { return bob.manager.FindMember(701, 1, kAlice) != nullptr; }));
    EXPECT_NE(alice.manager.FindMember(701, 1, kBob), nullptr);

    const QString picturePath = store.home.file("face.gif");
    // 6 + 2048 = 2054 bytes, so the log line expected below begins "PUT face.gif 2054".
    const QByteArray picture = QByteArray("GIF89a") + QByteArray(2048, '\x42');
    {
        // The inner scope closes the file, which writes out its buffered bytes before the upload
        // reads it.
        QFile file(picturePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(picture);
    }
    // Starting at -1 keeps the wait below from passing before the callback has stored its result.
    std::atomic<int> uploaded{-1};
    alice.manager.m_pPictureClient->PutPicture(701, 701, 1, picturePath.toUtf8().constData(), "70101", OnUploaded,
                                               &uploaded);
    EXPECT_EQ(pictureLog.WaitLine("PUT face.gif"), "PUT face.gif " + QByteArray::number(picture.size()) + " " + Md5(picture));
    ASSERT_TRUE(vortest::WaitFor([&] { return uploaded.load() == 1; }));

    const char* names[] = {"face.gif"};
    // "look" has four characters, so position 4 lies just behind the text.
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
        // The waiting pictures are read under the manager's lock. The file is opened only after
        // state 1 has been seen, so the comparison does not run on a picture still on its way.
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
