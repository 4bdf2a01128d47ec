// Pictures in chat texts between two signed-in users: this test program is bob, who reads; a second copy of
// it is alice, who picks pictures with her chat window's picture button and sends them with its send button.
// The texts go through the scripted server, the picture files over the users' direct link, which the two
// programs find through the server's "PTP" announcements and open with their greetings. Both data folders
// have Chinese names, as on a Chinese desktop, and one picture is named in Chinese.

#include "ChatDlg.h"
#include "ChatPictureFolders.h"
#include "ChatPictureQueue.h"
#include "ChatRequestBuilders.h"
#include "ChatRichEd.h"
#include "CommandMessage.h"
#include "GbkText.h"
#include "MyButton.h"
#include "PictureControlClass.h"
#include "ServerConnection.h"
#include "TransferTestFiles.h"
#include "TwoClientTransfers.h"

#include <QDirIterator>
#include <QImage>
#include <QPointer>
#include <QTest>

#include <cstring>
#include <optional>
#include <random>
#include <vector>

using namespace shelltest;
using transfertest::Md5;

namespace {

constexpr std::uint32_t kAlice = 10001;
constexpr std::uint32_t kBob = 10002;
constexpr char kPortVariable[] = "VOR_PEER_PICTURES_PORT";
constexpr char kFolderVariable[] = "VOR_PEER_PICTURES_FOLDER";
constexpr char kRelayVariable[] = "VOR_PEER_PICTURES_RELAY";
// The numbered pictures of a chat view count from here.
constexpr int kFirstPictureId = 50000;
// The link's silence and then the engine's wait for another transport, on real time.
constexpr int kFailureWaitMs = 150000;

// Each sees the other online in the other's details ("status" 13).
const char kLists[] = R"({"users": {
  "10001": {"contacts": [{"uid": 10002, "nick": "bob"}],
            "info": {"10001": {"nick": "alice"}, "10002": {"nick": "bob", "status": "13"}}},
  "10002": {"contacts": [{"uid": 10001, "nick": "alice"}],
            "info": {"10002": {"nick": "bob"}, "10001": {"nick": "alice", "status": "13"}}}
}})";

// A JPEG of seeded noise: noise does not shrink, so the file's size follows the picture's sides.
bool WriteNoisyJpeg(const QString& path, int width, int height, unsigned seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xFF000000u | (random() & 0xFFFFFFu);
    }
    return image.save(path, "JPG", 100);
}

// The name a text gives the second picture, with folders that mean nothing here.
const char kNamedPicture[] = "../../春季样衣 (1).jpg";
const char kNamedPictureBare[] = "春季样衣 (1).jpg";

class PeerPicturesTwoClientsTest : public TwoClientTransfersTest {
public:
    PeerPicturesTwoClientsTest() : TwoClientTransfersTest(QStringLiteral("沃澜数据")) {}

protected:
    QString Path(const char* name) const { return QDir(m_home.path()).filePath(QString::fromLatin1(name)); }

    // The pictures the chat view shows, in their order in the text.
    static std::vector<const ChatPictureRecord*> Shown(CChatDlg* chat)
    {
        std::vector<const ChatPictureRecord*> shown;
        if (!chat)
            return shown;
        CChatRichEd* history = chat->HistoryEdit();
        int objectIndex = -1;
        int position = 0;
        for (const ChatPictureRecord* record = history->FindFirstPicture(&objectIndex, &position); record;
             record = history->FindNextPicture(&objectIndex, &position))
            shown.push_back(record);
        return shown;
    }

    static std::string ShownPath(CChatDlg* chat, std::size_t index)
    {
        const std::vector<const ChatPictureRecord*> shown = Shown(chat);
        return index < shown.size() ? shown[index]->path : std::string();
    }

    static CMyButton* Button(CChatDlg* chat, const QString& text)
    {
        for (CMyButton* button : chat->findChildren<CMyButton*>()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }

    // Picks the file with the picture button and sends the text with the send button, as the user does.
    void SendPicture(CChatDlg* chat, const QString& file)
    {
        prompter.AnswerFile(file);
        CMyButton* picture = Button(chat, QStringLiteral("图片"));
        ASSERT_NE(picture, nullptr);
        QTest::mouseClick(picture, Qt::LeftButton);
        ASSERT_EQ(chat->InputEdit()->CountPictures(), 1);
        CMyButton* send = Button(chat, QStringLiteral("发送(S)"));
        ASSERT_NE(send, nullptr);
        QTest::mouseClick(send, Qt::LeftButton);
        ASSERT_EQ(chat->InputEdit()->CountPictures(), 0) << "the text went out";
    }

    // The server told each side where the other's channel is, and the other's answer to the punch from
    // there confirmed the path: the user record holds the direct path (kind 1) to that port.
    void ConfirmedDirectPath(std::uint32_t peer, int peerPort)
    {
        ASSERT_GT(peerPort, 0);
        const UserRecord* user = dlg().FindContact(peer);
        ASSERT_NE(user, nullptr);
        ASSERT_TRUE(Pump([&] { return user->udpDirect == 1; })) << user->udpDirect;
        EXPECT_EQ(user->udpIp, peertest::Loopback());
        EXPECT_EQ(user->udpPort, static_cast<std::uint32_t>(peerPort));
    }

    // Everything the other program said, up to now.
    static std::string Said(SecondUser& user)
    {
        user.Says({});
        return user.Output();
    }

    // Alice's program, held so that the test can end it in the middle.
    void StartAlice(std::optional<SecondUser>& alice, quint16 serverPort, int relayPort)
    {
        alice.emplace(kPortVariable, serverPort, QStringLiteral("PeerPicturesTwoClientsTest.AliceSendsThePictures"),
                      QList<QPair<QString, QString>>{{QString::fromLatin1(kFolderVariable), m_home.path()},
                                                     {QString::fromLatin1(kRelayVariable), QString::number(relayPort)}});
    }

    // Pictures are made through the picture control's class id.
    PictureControlClass m_pictureClass;
};

} // namespace

TEST_F(PeerPicturesTwoClientsTest, PicturesFromThePeersChatWindowArriveWholeBareNamedOrAsTheErrorPicture)
{
    ASSERT_TRUE(WriteNoisyJpeg(Path("small.jpg"), 160, 120, 71));
    ASSERT_TRUE(WriteNoisyJpeg(Path("named.jpg"), 120, 90, 72));
    // Long enough on the way for alice's program to be ended in the middle.
    ASSERT_TRUE(WriteNoisyJpeg(Path("big.jpg"), 2000, 1500, 73));
    vortest::Fixture relay("relay_server.py", {"--lifetime", "600"});
    ASSERT_TRUE(relay.started());
    vortest::Fixture server("main_server.py", {"--udp", "--lists", WriteLists(m_home, kLists), "--tran-port",
                                               QString::number(relay.port()), "--lifetime", "600"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    std::optional<SecondUser> alice;
    StartAlice(alice, server.port(), relay.port());
    ASSERT_TRUE(alice->WaitSaid("ALICE READY")) << Said(*alice);
    ASSERT_NO_FATAL_FAILURE(SignIn(server.port(), "10002", relay.port()));
    g_Settings.bAutoPopupMessage = 1;
    ASSERT_NO_FATAL_FAILURE(WriteNote(m_home.path(), "bob-port", QByteArray::number(UdpChannelLocalPort())));

    // Bob asks for alice's address first, so that the server knows his when she asks for his.
    Services()->PingPeer(kAlice);
    ASSERT_FALSE(serverLog.WaitLine("PUNCH 10002 10001 ").isEmpty());
    ASSERT_NO_FATAL_FAILURE(WriteNote(m_home.path(), "bob-asked", "1"));
    ASSERT_NO_FATAL_FAILURE(ConfirmedDirectPath(kAlice, WaitNote(m_home.path(), "alice-port").toInt()));
    ASSERT_TRUE(Pump([&] { return Services()->ConnectedLinkOf(kAlice) != 0 || alice->Ended(); })) << Said(*alice);
    const std::string images = UserImageFolder(kBob);
    CChatPictureQueue& pictures = *Services()->Pictures();

    // The text opens alice's window with the placeholder; the picture replaces it once it is here whole.
    QPointer<CChatDlg> chat;
    ASSERT_TRUE(Pump([&] {
        chat = dlg().FindChatWindow(kAlice);
        return !Shown(chat).empty() || alice->Ended();
    })) << Said(*alice);
    ASSERT_TRUE(chat) << Said(*alice);
    ASSERT_TRUE(Pump([&] { return ShownPath(chat, 0).rfind(images, 0) == 0 || alice->Ended(); })) << Said(*alice);
    const ChatPictureRecord* first = chat->HistoryEdit()->FindPictureRecord(kFirstPictureId);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->path, ReceivingPicturePath()) << "the placeholder came first";
    EXPECT_NE(Shown(chat)[0]->id, kFirstPictureId);
    EXPECT_EQ(Md5(GbkToQString(ShownPath(chat, 0))), Md5(Path("small.jpg")));
    EXPECT_TRUE(pictures.IsIdle(kAlice));
    ASSERT_NO_FATAL_FAILURE(WriteNote(m_home.path(), "small-shown", "1"));

    // A picture named with folders lands under its bare name in the image folder, and nowhere else.
    const std::string bare = Utf8ToGbk(kNamedPictureBare);
    ASSERT_TRUE(Pump([&] { return ShownPath(chat, 1) == images + bare || alice->Ended(); }))
        << Said(*alice) << ShownPath(chat, 1);
    EXPECT_EQ(Md5(GbkToQString(images + bare)), Md5(Path("named.jpg")));
    QStringList named;
    for (QDirIterator it(m_home.path(), {QStringLiteral("*.jpg*")}, QDir::Files | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        named << it.next();
    QStringList expected{Path("big.jpg"), Path("named.jpg"), Path("small.jpg"), GbkToQString(images + bare),
                         GbkToQString(ShownPath(chat, 0))};
    named.sort();
    expected.sort();
    EXPECT_EQ(named, expected) << "each picture under its own name, no part and nothing under another";
    ASSERT_NO_FATAL_FAILURE(WriteNote(m_home.path(), "named-shown", "1"));

    // The big picture: alice's program ends while it is on its way, and the placeholder becomes the error
    // picture.
    ASSERT_TRUE(Pump([&] { return alice->Says("ALICE SENT BIG ") || alice->Ended(); })) << Said(*alice);
    const QRegularExpression sent(QStringLiteral("ALICE SENT BIG (\\S+)"));
    const std::string big = sent.match(QString::fromStdString(Said(*alice))).captured(1).toStdString();
    ASSERT_FALSE(big.empty()) << Said(*alice);
    std::int64_t arrived = 0;
    ASSERT_TRUE(Pump([&] {
        const CChatPictureQueue::Entry* entry = pictures.FindRecvByName(kAlice, big);
        arrived = entry ? Transfers().GetRecvFileBytesDone(kAlice, entry->serial) : 0;
        return arrived > 0 || alice->Ended();
    })) << Said(*alice);
    ASSERT_FALSE(alice->Ended()) << Said(*alice);
    ASSERT_LT(arrived, QFileInfo(Path("big.jpg")).size());
    ASSERT_EQ(ShownPath(chat, 2), ReceivingPicturePath());
    const QRegularExpression home(QStringLiteral("ALICE HOME (\\S+)"));
    const QString aliceHome = home.match(QString::fromStdString(Said(*alice))).captured(1);
    alice.reset();
    // An ended program leaves its temporary home behind.
    if (!aliceHome.isEmpty())
        QDir(aliceHome).removeRecursively();
    ASSERT_TRUE(Pump([&] { return ShownPath(chat, 2) == pictures.ErrorPicture(); }, kFailureWaitMs))
        << ShownPath(chat, 2);
    EXPECT_FALSE(QFileInfo::exists(GbkToQString(images + big))) << "the part that came is gone";
    EXPECT_TRUE(pictures.IsIdle(kAlice));
    EXPECT_EQ(Md5(GbkToQString(ShownPath(chat, 0))), Md5(Path("small.jpg"))) << "what arrived stays";
}

TEST_F(PeerPicturesTwoClientsTest, AliceSendsThePictures)
{
    const QByteArray port = qgetenv(kPortVariable);
    if (port.isEmpty())
        GTEST_SKIP() << "runs only as the second user of the chat picture test";
    const QString shared = QString::fromUtf8(qgetenv(kFolderVariable));
    ASSERT_NO_FATAL_FAILURE(SignIn(static_cast<quint16>(port.toUInt()), "10001", qgetenv(kRelayVariable).toInt()));
    ASSERT_NO_FATAL_FAILURE(WriteNote(shared, "alice-port", QByteArray::number(UdpChannelLocalPort())));
    Say("ALICE HOME " + m_home.path().toUtf8());
    Say("ALICE READY");
    ASSERT_FALSE(WaitNote(shared, "bob-asked").isEmpty());
    Services()->PingPeer(kBob);
    ASSERT_NO_FATAL_FAILURE(ConfirmedDirectPath(kBob, WaitNote(shared, "bob-port").toInt()));
    Services()->RequestPeerLink(kBob);
    ASSERT_TRUE(Pump([&] { return Services()->ConnectedLinkOf(kBob) != 0; }));

    QPointer<CChatDlg> chat = dlg().OpenChatWindow(dlg().FindContact(kBob), nullptr);
    ASSERT_TRUE(chat);
    ASSERT_NO_FATAL_FAILURE(SendPicture(chat, QDir(shared).filePath(QStringLiteral("small.jpg"))));
    ASSERT_FALSE(WaitNote(shared, "small-shown").isEmpty());

    // A text that names its picture with folders, as another program may write it; the picture waits under
    // its bare name, which is what bob asks for.
    const std::string images = UserImageFolder(kAlice);
    const std::string bare = Utf8ToGbk(kNamedPictureBare);
    ASSERT_TRUE(QFile::copy(QDir(shared).filePath(QStringLiteral("named.jpg")), GbkToQString(images + bare)));
    ASSERT_TRUE(ChatPictureQueue()->AddSendPicture(kBob, images + bare));
    const std::string named = Utf8ToGbk(kNamedPicture);
    const char* const names[] = {named.c_str()};
    const std::int32_t positions[] = {0};
    std::vector<char> wire(CMD_MSG_BUFFER_SIZE);
    ASSERT_EQ(BuildChatMessage(nullptr, kAlice, kBob, 1, "?", "20261215120000", static_cast<std::int32_t>(kBob), 900,
                               nullptr, 0, names, positions, 1, wire.data(), wire.size()),
              1);
    ASSERT_EQ(SendToServer(wire.data(), static_cast<int>(std::strlen(wire.data()))), 1);
    ASSERT_FALSE(WaitNote(shared, "named-shown").isEmpty());

    // The big picture: bob ends this program while it is on its way.
    ASSERT_NO_FATAL_FAILURE(SendPicture(chat, QDir(shared).filePath(QStringLiteral("big.jpg"))));
    const std::vector<const ChatPictureRecord*> own = Shown(chat);
    ASSERT_EQ(own.size(), 2u) << "the own echo shows the kept copies";
    Say("ALICE SENT BIG " + QByteArray::fromStdString(GetPathFileName(own.back()->path)));
    Pump([&] { return Services()->Pictures()->IsIdle(kBob); }, kFailureWaitMs);
}
