// Video talks between two signed-in users with real media: this test program only runs the scripted server,
// the relay and, when asked, a UDP path that drops everything; alice and bob are two copies of it, each with
// the program's own peer services, a test-pattern camera and a tone for a microphone (alice 440 Hz, bob
// 660 Hz). Alice asks with her chat window's button, bob takes the talk through the link in his history and
// both see the other's picture and hear the other's tone, over their direct link or, with the direct path
// blocked, through the relay. Then alice stops, or the relay breaks, and both programs let go of the camera
// and the sound devices. The copies learn each other's channel port through notes in this program's folder.

#include "CAvRelay.h"
#include "CameraBackend.h"
#include "CallTimeLabel.h"
#include "ChatDlg.h"
#include "ChatHistoryClicks.h"
#include "ChatRichEd.h"
#include "ChatSubPage.h"
#include "ChatTalk.h"
#include "ChatVideoPage.h"
#include "MediaHubLink.h"
#include "TestPatternCamera.h"
#include "TestVoiceDevices.h"
#include "VoiceKit.h"
#include "links/TwoClientTransfers.h"

#include <QAbstractButton>
#include <QImage>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <set>

using namespace shelltest;

namespace {

constexpr std::uint32_t kAlice = 10001;
constexpr std::uint32_t kBob = 10002;
constexpr double kAliceTone = 440.0;
constexpr double kBobTone = 660.0;
constexpr int kToneAmplitude = 8000;
// What of the peer's tone must come out of the speaker: coding and the volumes take their share; silence
// gives next to nothing.
constexpr double kHeardAmplitude = 400.0;
constexpr char kPortVariable[] = "VOR_TALK_MEDIA_PORT";
constexpr char kFolderVariable[] = "VOR_TALK_MEDIA_FOLDER";
constexpr char kRelayVariable[] = "VOR_TALK_MEDIA_RELAY";
constexpr char kWayVariable[] = "VOR_TALK_MEDIA_WAY";
// The relay takes over only after the direct attempt gave up (about ten seconds of link requests).
constexpr int kMediaWaitMs = 90000;

const char kLists[] = R"({"users": {
  "10001": {"contacts": [{"uid": 10002, "nick": "bob"}], "info": {"10001": {"nick": "alice"}}},
  "10002": {"contacts": [{"uid": 10001, "nick": "alice"}], "info": {"10002": {"nick": "bob"}}}
}})";

// The tone microphone and recording speaker, counting how many of them are open.
class CountedVoiceDevices final : public IVoiceDevices {
public:
    explicit CountedVoiceDevices(double hz) : m_devices(hz, kToneAmplitude) {}

    std::vector<std::string> InputNames() override { return m_devices.InputNames(); }
    std::vector<std::string> OutputNames() override { return m_devices.OutputNames(); }
    std::unique_ptr<IVoiceInput> OpenInput(int index) override
    {
        std::unique_ptr<IVoiceInput> input = m_devices.OpenInput(index);
        return input ? std::make_unique<Input>(std::move(input), m_open) : nullptr;
    }
    std::unique_ptr<IVoiceOutput> OpenOutput(int index) override
    {
        std::unique_ptr<IVoiceOutput> output = m_devices.OpenOutput(index);
        return output ? std::make_unique<Output>(std::move(output), m_open) : nullptr;
    }

    int Open() const { return m_open; }
    // The amplitude of hz in the last second the speaker played.
    double LastSecondTone(double hz) const
    {
        const std::vector<std::int16_t> all = m_devices.Recording()->Samples();
        if (all.size() < static_cast<std::size_t>(kVoiceSampleRate))
            return 0.0;
        return ToneAmplitude({all.end() - kVoiceSampleRate, all.end()}, hz);
    }

private:
    class Input final : public IVoiceInput {
    public:
        Input(std::unique_ptr<IVoiceInput> inner, std::atomic<int>& open) : m_inner(std::move(inner)), m_open(open)
        {
            ++m_open;
        }
        ~Input() override { --m_open; }
        bool ReadFrame(std::int16_t* pcm) override { return m_inner->ReadFrame(pcm); }
        void SetVolume(double volume) override { m_inner->SetVolume(volume); }

    private:
        std::unique_ptr<IVoiceInput> m_inner;
        std::atomic<int>& m_open;
    };

    class Output final : public IVoiceOutput {
    public:
        Output(std::unique_ptr<IVoiceOutput> inner, std::atomic<int>& open) : m_inner(std::move(inner)), m_open(open)
        {
            ++m_open;
        }
        ~Output() override { --m_open; }
        void WriteFrame(const std::int16_t* pcm) override { m_inner->WriteFrame(pcm); }
        void SetVolume(double volume) override { m_inner->SetVolume(volume); }

    private:
        std::unique_ptr<IVoiceOutput> m_inner;
        std::atomic<int>& m_open;
    };

    CTestVoiceDevices m_devices;
    std::atomic<int> m_open{0};
};

// The test-pattern cameras, counting the streams that are open.
class CountedCameras final : public IVideoCameraBackend {
public:
    std::vector<std::string> DeviceNames() override { return m_cameras.DeviceNames(); }
    std::unique_ptr<IVideoCameraStream> Open(int device, int width, int height, int rate,
                                             CVideoGrabberCallback& grabber) override
    {
        std::unique_ptr<IVideoCameraStream> stream = m_cameras.Open(device, width, height, rate, grabber);
        return stream ? std::make_unique<Stream>(std::move(stream), m_open) : nullptr;
    }

    int Open() const { return m_open; }

private:
    class Stream final : public IVideoCameraStream {
    public:
        Stream(std::unique_ptr<IVideoCameraStream> inner, std::atomic<int>& open)
            : m_inner(std::move(inner)), m_open(open)
        {
            ++m_open;
        }
        ~Stream() override
        {
            m_inner.reset();
            --m_open;
        }
        bool Start() override { return m_inner->Start(); }
        void Stop() override { m_inner->Stop(); }
        int Width() const override { return m_inner->Width(); }
        int Height() const override { return m_inner->Height(); }
        int FormatCode() const override { return m_inner->FormatCode(); }

    private:
        std::unique_ptr<IVideoCameraStream> m_inner;
        std::atomic<int>& m_open;
    };

    CTestPatternCameras m_cameras;
    std::atomic<int> m_open{0};
};

// The nearest of the pattern's eight bar colours, or -1 when none is near.
int BarColour(const QColor& c)
{
    static const QColor kBars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue,
                                   Qt::black};
    for (int i = 0; i < 8; ++i) {
        const QColor& bar = kBars[i];
        if (std::abs(c.red() - bar.red()) + std::abs(c.green() - bar.green()) + std::abs(c.blue() - bar.blue()) < 120)
            return i;
    }
    return -1;
}

// Whether frame of the shot shows the test pattern, decoded from the peer's stream: white under the left
// half, black under the right, and at least five of the bar colours across the top.
bool ShowsPattern(const QImage& shot, const QRect& frame)
{
    const int bottomY = frame.top() + frame.height() * 7 / 8;
    if (BarColour(shot.pixelColor(frame.left() + frame.width() / 4, bottomY)) != 0
        || BarColour(shot.pixelColor(frame.left() + frame.width() * 3 / 4, bottomY)) != 7)
        return false;
    std::set<int> bars;
    for (int x = frame.left() + 2; x < frame.right() - 2; x += 2)
        bars.insert(BarColour(shot.pixelColor(x, frame.top() + frame.height() / 3)));
    bars.erase(-1);
    return bars.size() >= 5;
}

QAbstractButton* ButtonWithText(QWidget& window, const QString& text)
{
    for (auto* button : window.findChildren<QAbstractButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// How the users' media travel: over their direct link, through the relay because the direct path drops
// everything, or through the relay until it breaks.
enum class Way { Direct, Relay, BrokenRelay };

const char* WayName(Way way)
{
    switch (way) {
    case Way::Direct:
        return "direct";
    case Way::Relay:
        return "relay";
    case Way::BrokenRelay:
        return "broken";
    }
    return "";
}

Way WayOfCopy()
{
    const QByteArray name = qgetenv(kWayVariable);
    for (Way way : {Way::Direct, Way::Relay, Way::BrokenRelay}) {
        if (name == WayName(way))
            return way;
    }
    return Way::Direct;
}

class TalkMediaTwoClientsTest : public TwoClientTransfersTest {
protected:
    // The coordinator: the server and relay on 127.0.0.1, the two users and, unless the way is direct, a path
    // between them that drops all their datagrams.
    void RunTalk(Way way)
    {
        vortest::Fixture relay("relay_server.py", {"--lifetime", "300"});
        ASSERT_TRUE(relay.started());
        vortest::FixtureLog relayLog(relay);
        vortest::Fixture server("main_server.py", {"--udp", "--lists", WriteLists(m_home, kLists), "--tran-port",
                                                   QString::number(relay.port()), "--lifetime", "300"});
        ASSERT_TRUE(server.started());
        ServerLog serverLog(server);
        SecondUser bob = StartUser(server.port(), relay.port(), "BobTakesTheTalk", way);
        SecondUser alice = StartUser(server.port(), relay.port(), "AliceCallsBob", way);
        const int alicePort = WaitNote(m_home.path(), "alice-port").toInt();
        const int bobPort = WaitNote(m_home.path(), "bob-port").toInt();
        ASSERT_GT(alicePort, 0) << alice.Output();
        ASSERT_GT(bobPort, 0) << bob.Output();

        std::unique_ptr<vortest::Fixture> path;
        std::unique_ptr<vortest::FixtureLog> pathLog;
        if (way == Way::Direct) {
            ASSERT_NO_FATAL_FAILURE(WriteNote(m_home.path(), "alice-peer-port", QByteArray::number(bobPort)));
            ASSERT_NO_FATAL_FAILURE(WriteNote(m_home.path(), "bob-peer-port", QByteArray::number(alicePort)));
        } else {
            path = std::make_unique<vortest::Fixture>(
                "lossy_udp.py", QStringList{"--a", QString::number(alicePort), "--b", QString::number(bobPort),
                                            "--drop", "1.0", "--lifetime", "300"});
            ASSERT_TRUE(path->started());
            pathLog = std::make_unique<vortest::FixtureLog>(*path);
            const QByteArray second = pathLog->WaitLine("PORTB ");
            ASSERT_FALSE(second.isEmpty());
            // Each side reaches the other only through the path, the server's hole punching included.
            const QByteArray alicesWay = QByteArray::number(path->port());
            const QByteArray bobsWay = second.mid(6).trimmed();
            serverLog.Control("MAPPORT 10002 " + alicesWay);
            ASSERT_FALSE(serverLog.WaitLine("DONE MAPPORT").isEmpty());
            serverLog.Control("MAPPORT 10001 " + bobsWay);
            ASSERT_FALSE(serverLog.WaitLine("DONE MAPPORT").isEmpty());
            ASSERT_NO_FATAL_FAILURE(WriteNote(m_home.path(), "alice-peer-port", alicesWay));
            ASSERT_NO_FATAL_FAILURE(WriteNote(m_home.path(), "bob-peer-port", bobsWay));
        }
        if (way == Way::BrokenRelay) {
            const auto bothSaw = [&] { return HasNote("alice-saw") && HasNote("bob-saw"); };
            ASSERT_TRUE(Pump([&] { return bothSaw() || alice.Ended() || bob.Ended(); }, 2 * kMediaWaitMs))
                << alice.Output() << bob.Output();
            relayLog.Control("CUT");
        }

        // Both copies run the whole talk, the relay's waiting included.
        Pump([&] { return alice.Ended() && bob.Ended(); }, 4 * kMediaWaitMs);
        EXPECT_TRUE(alice.EndedWell("ALICE DONE")) << alice.Output();
        EXPECT_TRUE(bob.EndedWell()) << bob.Output();
        if (way == Way::Direct) {
            for (const QByteArray& line : relayLog.Lines())
                EXPECT_FALSE(line.startsWith("PAIR ")) << "the direct link carried the talk";
            return;
        }
        // The media went through the relay both ways, and nothing went over the blocked path.
        const QList<QByteArray> closed = relayLog.WaitLine("CLOSED ", 30000).trimmed().split(' ');
        ASSERT_EQ(closed.size(), 4) << "the relay session ended with the talk";
        // At least a picture and some sound each way: how much more passed before the cut depends on the
        // machine's pace.
        EXPECT_GT(closed[2].toLongLong(), 4096) << "one way";
        EXPECT_GT(closed[3].toLongLong(), 4096) << "the other way";
        pathLog->Control("COUNTS");
        const QList<QByteArray> counts = pathLog->WaitLine("COUNTS ").trimmed().split(' ');
        ASSERT_EQ(counts.size(), 5);
        EXPECT_EQ(counts[1].toInt(), 0) << "forwarded";
        EXPECT_GT(counts[2].toInt(), 0) << "dropped";
    }

    bool HasNote(const char* name) const
    {
        return QFile::exists(QDir(m_home.path()).filePath(QString::fromLatin1(name)));
    }

    SecondUser StartUser(quint16 serverPort, int relayPort, const char* caseName, Way way)
    {
        return SecondUser(kPortVariable, serverPort,
                          QStringLiteral("TalkMediaTwoClientsTest.") + QString::fromLatin1(caseName),
                          {{QString::fromLatin1(kFolderVariable), m_home.path()},
                           {QString::fromLatin1(kRelayVariable), QString::number(relayPort)},
                           {QString::fromLatin1(kWayVariable), QString::fromLatin1(WayName(way))}});
    }

    // A user's copy: camera and sound devices of the test installed before the program makes its media hub,
    // signed in, and the other's direct address as the coordinator gave it.
    void StartAs(const char* uid, const char* portNote, const char* peerNote, std::uint32_t peer, double hz)
    {
        m_shared = QString::fromLocal8Bit(qgetenv(kFolderVariable));
        m_way = WayOfCopy();
        m_devices = std::make_shared<CountedVoiceDevices>(hz);
        SetVoiceKitDevices(m_devices);
        m_previousCameras = SetVideoCameraBackend(m_cameras);
        m_camerasInstalled = true;
        ASSERT_EQ(&GetVoiceKit().Devices(), m_devices.get()) << "the process's voice kit was made before";
        ASSERT_NO_FATAL_FAILURE(
            SignIn(static_cast<quint16>(qgetenv(kPortVariable).toUInt()), uid, qgetenv(kRelayVariable).toInt()));
        ASSERT_NO_FATAL_FAILURE(WriteNote(m_shared, portNote, QByteArray::number(UdpChannelLocalPort())));
        const int peerPort = WaitNote(m_shared, peerNote).toInt();
        ASSERT_GT(peerPort, 0);
        ASSERT_NO_FATAL_FAILURE(DirectPathTo(peer, peerPort));
    }

    void TearDown() override
    {
        TwoClientTransfersTest::TearDown();
        if (m_camerasInstalled)
            SetVideoCameraBackend(m_previousCameras);
    }

    static QString History(CChatDlg& chat) { return chat.HistoryEdit()->toPlainText(); }

    // Runs until the peer's picture shows on the side page, the call time counts and the peer's tone plays.
    void SeeAndHearThePeer(CChatDlg& chat, double peerHz)
    {
        CChatVideoPage* page = chat.SidePage()->PeerVideoPage();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(Pump([&] { return ShowsPattern(page->grab().toImage(), page->VideoFrameRect()); }, kMediaWaitMs))
            << "the peer's picture; " << History(chat).toStdString();
        EXPECT_TRUE(Pump([&] { return !page->CallTime()->isHidden() && page->CallTime()->Seconds() >= 2; }))
            << "the call time; " << History(chat).toStdString();
        EXPECT_TRUE(Pump([&] { return m_devices->LastSecondTone(peerHz) > kHeardAmplitude; }))
            << "the peer's tone: " << m_devices->LastSecondTone(peerHz);
    }

    // The talk ended in the window: the end's notice, no call time, and nothing of the talk left in the hub,
    // the camera closed and so are the sound devices.
    void ExpectTalkEnded(CChatDlg& chat, const QString& notice)
    {
        EXPECT_TRUE(Pump([&] { return chat.Talk().State().videoTalk == 0; }, kMediaWaitMs))
            << History(chat).toStdString();
        EXPECT_TRUE(History(chat).contains(notice)) << History(chat).toStdString();
        EXPECT_TRUE(chat.SidePage()->PeerVideoPage()->CallTime()->isHidden());
        CAvRelay* hub = Services()->Media()->Hub();
        ASSERT_NE(hub, nullptr);
        EXPECT_TRUE(Pump([&] {
            return hub->VideoEntryCount() == 0 && hub->AudioEntryCount() == 0 && hub->LocalVideoUsers() == 0
                   && m_cameras->Open() == 0 && m_devices->Open() == 0;
        }, 20000)) << hub->VideoEntryCount() << " video entries, " << hub->AudioEntryCount() << " audio entries, "
                   << m_cameras->Open() << " cameras and " << m_devices->Open() << " sound devices open";
    }

    QString m_shared;
    Way m_way = Way::Direct;
    std::shared_ptr<CountedVoiceDevices> m_devices;
    std::shared_ptr<CountedCameras> m_cameras = std::make_shared<CountedCameras>();
    std::shared_ptr<IVideoCameraBackend> m_previousCameras;
    bool m_camerasInstalled = false;
};

const QString kRelayBroken = QStringLiteral("对方停止了与您进行视频交谈或TCP网络中断，视频交谈已停止。");

} // namespace

TEST_F(TalkMediaTwoClientsTest, AVideoTalkShowsEachOthersPictureAndVoiceOverTheDirectLink)
{
    RunTalk(Way::Direct);
}

TEST_F(TalkMediaTwoClientsTest, WithTheDirectPathBlockedTheTalkTakesTheRelayBothWays)
{
    RunTalk(Way::Relay);
}

TEST_F(TalkMediaTwoClientsTest, ARelayThatBreaksEndsTheTalkOnBothSides)
{
    RunTalk(Way::BrokenRelay);
}

TEST_F(TalkMediaTwoClientsTest, AliceCallsBob)
{
    if (qgetenv(kPortVariable).isEmpty())
        GTEST_SKIP() << "runs only as alice of the talk media tests";
    ASSERT_NO_FATAL_FAILURE(StartAs("10001", "alice-port", "alice-peer-port", kBob, kAliceTone));
    ASSERT_FALSE(WaitNote(m_shared, "bob-ready").isEmpty());

    UserRecord* bob = dlg().FindContact(kBob);
    ASSERT_NE(bob, nullptr);
    CChatDlg* chat = dlg().OpenChatWindow(bob, nullptr);
    ASSERT_NE(chat, nullptr);
    // The scripted server tells no presence: bob is known to be there.
    ASSERT_NE(chat->m_pPeer, nullptr);
    chat->m_pPeer->presenceClass = kPresenceAvailable;
    QAbstractButton* video = ButtonWithText(*chat, QStringLiteral("视频"));
    ASSERT_NE(video, nullptr);
    QTest::mouseClick(video, Qt::LeftButton);
    ASSERT_EQ(chat->Talk().State().videoRequestSent, 1) << History(*chat).toStdString();
    ASSERT_TRUE(Pump([&] { return chat->Talk().State().videoTalk == 1; })) << History(*chat).toStdString();

    ASSERT_NO_FATAL_FAILURE(SeeAndHearThePeer(*chat, kBobTone));
    const QString linked = m_way == Way::Direct ? QStringLiteral("与对方建立UDP直连成功。")
                                                : QStringLiteral("与对方建立TCP连接成功。");
    EXPECT_TRUE(History(*chat).contains(linked)) << History(*chat).toStdString();
    ASSERT_NO_FATAL_FAILURE(WriteNote(m_shared, "alice-saw", "1"));
    const QString bobSaw = QDir(m_shared).filePath(QStringLiteral("bob-saw"));
    ASSERT_TRUE(Pump([&] { return QFile::exists(bobSaw); }, kMediaWaitMs + 30000));

    if (m_way == Way::BrokenRelay) {
        ExpectTalkEnded(*chat, kRelayBroken);
    } else {
        QTest::mouseClick(chat->SidePage()->PeerVideoPage()->StopVideoButton(), Qt::LeftButton);
        ExpectTalkEnded(*chat, QStringLiteral("您停止了与对方的视频交谈。"));
    }
    if (!HasFailure())
        Say("ALICE DONE");
}

TEST_F(TalkMediaTwoClientsTest, BobTakesTheTalk)
{
    if (qgetenv(kPortVariable).isEmpty())
        GTEST_SKIP() << "runs only as bob of the talk media tests";
    ASSERT_NO_FATAL_FAILURE(StartAs("10002", "bob-port", "bob-peer-port", kAlice, kBobTone));
    ASSERT_NO_FATAL_FAILURE(WriteNote(m_shared, "bob-ready", "1"));

    ASSERT_TRUE(Pump([&] {
        CChatDlg* chat = dlg().FindChatWindow(kAlice);
        return chat != nullptr && chat->Talk().State().videoRequestReceived == 1;
    }));
    CChatDlg* chat = dlg().FindChatWindow(kAlice);
    ClickHistoryText(*chat, QStringLiteral("接收"));
    ASSERT_EQ(chat->Talk().State().videoTalk, 1) << History(*chat).toStdString();

    ASSERT_NO_FATAL_FAILURE(SeeAndHearThePeer(*chat, kAliceTone));
    ASSERT_NO_FATAL_FAILURE(WriteNote(m_shared, "bob-saw", "1"));
    const QString stopped = QStringLiteral("对方停止了与您进行 视频交谈 。");
    ExpectTalkEnded(*chat, m_way == Way::BrokenRelay ? kRelayBroken : stopped);
    if (!HasFailure())
        Say("BOB DONE");
}
