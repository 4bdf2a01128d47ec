/*
 * Follows video from a test-pattern camera through a real media hub to the pixels a page draws,
 * and checks that ending a talk takes the hub's entries away again. PatternHub makes the pattern
 * cameras the current backend and brings the hub link up; HubMedia passes the pages' calls on to
 * that hub. Frames come when a test calls StepFrame(), so the tests step and look in turn until
 * the picture shows. The last fixture runs on the system's backend without its media library, to
 * see what a talk does when no camera opens.
 */
#include "CAvRelay.h"
#include "ChatDlgTestSupport.h"
#include "ChatTalk.h"
#include "PeerChannelServices.h"
#include "CameraBackend.h"
#include "ChatMediaHost.h"
#include "ChatSubPage.h"
#include "ChatVideoPage.h"
#include "FixtureLog.h"
#include "CallTimeLabel.h"
#include "MediaHubLink.h"
#include "MediaModule.h"
#include "MyButton.h"
#include "MyVideoPage.h"
#include "SideTestFakes.h"
#include "TestPatternCamera.h"
#include "TestSupport.h"
#include "TestVoiceDevices.h"
#include "VideoFormat.h"
#include "VoiceKit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include <memory>
#include <set>

namespace {

constexpr std::uint32_t kOwn = 10001;
constexpr std::uint32_t kPeer = 10002;

// A media hub of its own, reached as the main window reaches it.
class HubMedia : public IChatMediaHost {
public:
    // Keeps a reference, so the link has to outlive this object. The hub is asked for anew in each
    // call, which lets the object be built before the link's Init().
    explicit HubMedia(CMediaHubLink& link) : m_link(link) {}

    int AddAvRelayStream(DWORD room, DWORD peer, HWND window, const RECT& localRect, const RECT& remoteRect,
                         DWORD local, DWORD send, DWORD preview) override
    {
        return AddHubVideoStream(m_link.Hub(), room, peer, window, localRect, remoteRect, local, send, preview);
    }
    int RemoveAvRelayStream(DWORD room, DWORD peer, DWORD local) override
    {
        // The hub's own result is not passed on: callers get 1 whether or not there was an entry
        // to remove.
        m_link.Hub()->RemoveVideoReceiver(room, peer, local);
        return 1;
    }
    // Sound sources and volumes are answered with 0 and do not reach the hub; these tests are
    // about the picture.
    int AddAvRelaySource(DWORD, DWORD, DWORD) override { return 0; }
    int RemoveAvRelaySource(DWORD, DWORD, DWORD) override { return 0; }
    bool FindVideoEntry(DWORD room, DWORD peer, DWORD local, HWND* window, RECT* localRect, RECT* remoteRect) override
    {
        return m_link.Hub()->FindVideoEntry(room, peer, local, window, localRect, remoteRect);
    }
    void SetVideoRect(DWORD room, DWORD peer, const RECT& localRect, const RECT& remoteRect, DWORD local,
                      HWND window) override
    {
        m_link.Hub()->SetVideoRect(room, peer, localRect, remoteRect, local, window);
    }
    DWORD GetMicVolume(DWORD&, DWORD&) override { return 0; }
    DWORD GetSpeakerVolume(DWORD&, DWORD&) override { return 0; }
    int SetMicVolume(DWORD) override { return 0; }
    int SetSpeakerVolume(DWORD) override { return 0; }
    void CloseMediaRelay(DWORD) override {}

private:
    CMediaHubLink& m_link;
};

bool Near(const QColor& a, const QColor& b)
{
    // Each channel may be off by up to 39, since the picture is compared after it has passed
    // through the hub and been drawn at the page's size. Against white, 216 still passes and 215
    // does not.
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

// A media hub with test-pattern cameras and silent voice devices, reached as the main window reaches it.
struct PatternHub {
    PatternHub()
    {
        // The pattern cameras become current before Init(), so the hub comes up with them in
        // place. The earlier backend is kept for the destructor.
        previousCameras = SetVideoCameraBackend(cameras);
        link.SetOwnUid(kOwn);
        link.Init(0, nullptr, &kit);
    }
    ~PatternHub()
    {
        // The link goes down while its cameras are still the current backend; the earlier one
        // returns after that, for the tests that follow.
        link.Delete();
        SetVideoCameraBackend(previousCameras);
    }
    // A copy's media would still refer to the first object's link, and both destructors would set
    // the backend back.
    PatternHub(const PatternHub&) = delete;
    PatternHub& operator=(const PatternHub&) = delete;

    std::shared_ptr<CTestPatternCameras> cameras =
        std::make_shared<CTestPatternCameras>(VIDEO_FORMAT_RGB24, CTestPatternCameras::Pacing::Stepped);
    std::shared_ptr<IVideoCameraBackend> previousCameras;
    // The order of these members counts: kit is built from devices and media from link, and kit
    // has to outlive the link that was given its address.
    std::shared_ptr<CTestVoiceDevices> devices = std::make_shared<CTestVoiceDevices>(0.0);
    CVoiceKit kit{devices, CVoiceKit::Clock::Stepped};
    CMediaHubLink link;
    HubMedia media{link};
};

class OwnVideoPatternTest : public ::testing::Test {
protected:
    void SetUp() override { m_owner.media = &m_hub.media; }
    void TearDown() override
    {
        // The page goes while its owner and the hub still stand. Widgets handed to deleteLater()
        // are then deleted by hand, because no event loop runs here that would do it.
        m_side.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    PatternHub m_hub;
    // Short names for parts of m_hub, which therefore has to be declared first.
    std::shared_ptr<CTestPatternCameras>& m_cameras = m_hub.cameras;
    CMediaHubLink& m_link = m_hub.link;
    sidetest::FakeOwner m_owner;
    std::unique_ptr<CChatSubPage> m_side;
};

TEST_F(OwnVideoPatternTest, TheOwnPageDrawsTheCamerasPicture)
{
    m_side = std::make_unique<CChatSubPage>(&m_owner);
    m_side->SetPeerUid(kPeer);
    m_side->SetPageRect(0, 0, 143, 420);
    m_side->Create();
    // The last argument is 0 to start the picture and 1 to end it, as at the end of this test.
    ASSERT_EQ(m_side->ShowVideo(0, kPeer, 1, 0), 1) << "the camera starts";

    CMyVideoPage* page = m_side->OwnVideoPage();
    const QRect frame = page->VideoFrameRect();
    // The samples lie 15/16 down the frame, in the pattern's bottom strip, at a quarter and three
    // quarters of its width. In a frame 160 wide and 96 high that is row 90, columns 40 and 120.
    const int bottomY = frame.top() + frame.height() * 15 / 16;
    const QPoint whiteAt(frame.left() + frame.width() / 4, bottomY);
    const QPoint blackAt(frame.left() + frame.width() * 3 / 4, bottomY);
    QImage shot;
    // A stepped frame need not be on the page by the next grab, so each round makes another one,
    // for at most 5 seconds. shot keeps the grab that passed, and the checks below read that same
    // picture.
    const bool drawn = vortest::WaitFor(
        [&] {
            m_cameras->StepFrame();
            shot = page->grab().toImage();
            return Near(shot.pixelColor(whiteAt), Qt::white);
        },
        5000);
    ASSERT_TRUE(drawn) << "the lower left of the pattern is white, upright";
    EXPECT_TRUE(Near(shot.pixelColor(blackAt), Qt::black));
    // The colour bars across the top.
    std::set<QRgb> bars;
    // One row a third of the way down is sampled every 4 pixels, 2 pixels clear of the frame's
    // sides. Rounding each channel down to a multiple of 64 makes small differences vanish: 200
    // and 250 both become 192, so the set counts colours rather than shades.
    for (int x = frame.left() + 2; x < frame.right() - 2; x += 4) {
        const QColor c = shot.pixelColor(x, frame.top() + frame.height() / 3);
        bars.insert(qRgb(c.red() / 64 * 64, c.green() / 64 * 64, c.blue() / 64 * 64));
    }
    EXPECT_GE(bars.size(), 4u);

    m_side->ShowVideo(0, kPeer, 1, 1);
    // Ending the picture has to take the entry out of the hub as well, not just blank the page.
    EXPECT_EQ(m_link.Hub()->VideoEntryCount(), 0u);
}

} // namespace

namespace {

TEST_F(OwnVideoPatternTest, Screenshot)
{
    const QByteArray folder = qgetenv("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    m_side = std::make_unique<CChatSubPage>(&m_owner);
    m_side->SetPeerUid(kPeer);
    m_side->SetPageRect(0, 0, 143, 420);
    m_side->Create();
    // No talk runs in this test, so the state and the call timer that a talk would bring are set
    // by hand.
    m_side->SetAvState(CChatVideoPage::kVideoOn);
    m_side->PeerVideoPage()->StartCallTimer();
    ASSERT_EQ(m_side->ShowVideo(0, kPeer, 1, 0), 1);
    // Events are processed after each frame so that the page can take it in and redraw before the
    // grab.
    for (int i = 0; i < 3; ++i) {
        m_cameras->StepFrame();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(m_side->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/chat-side-video.png")));
    m_side->ShowVideo(0, kPeer, 1, 1);
}

} // namespace

namespace {

// A chat window whose talks run on a hub with a test-pattern camera.
class ChatVideoTalkPictureTest : public chattest::ChatDlgTest {
protected:
    void SetUp() override
    {
        ChatDlgTest::SetUp();
        // The host gets the hub before a test calls Open(), so the window finds a media host from
        // its start.
        m_host.media = &m_hub.media;
    }
    void TearDown() override
    {
        // The base takes the chat window down first, while m_hub, a member of this class, is still
        // alive for the pages' last calls.
        ChatDlgTest::TearDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // This window asked for a video talk and the peer said yes; true once the camera's picture shows.
    bool StartTalkAndSeeThePattern()
    {
        // The order is that of a real talk: the own request, the peer's yes, then the news of the
        // link. The yes is a "share" call ending in 0, 1; the end of a talk comes as "stopshr"
        // with 1, 0.
        m_dlg->Talk().OnRequestVideo();
        m_dlg->Talk().OnPeerShareRequest(chattest::kPeerUid, "share", "videos", 0, 1);
        SendMessage(m_dlg->GetSafeHwnd(), WM_PEER_LINK_STATE, 1, 0);
        CMyVideoPage* page = m_dlg->SidePage()->OwnVideoPage();
        const QRect frame = page->VideoFrameRect();
        const QPoint whiteAt(frame.left() + frame.width() / 4, frame.top() + frame.height() * 15 / 16);
        // Waiting for the white patch proves more than an entry in the hub would: a frame has gone
        // all the way to the page.
        return vortest::WaitFor(
            [&] {
                m_hub.cameras->StepFrame();
                return Near(page->grab().toImage().pixelColor(whiteAt), Qt::white);
            },
            5000);
    }

    PatternHub m_hub;
};

} // namespace

TEST_F(ChatVideoTalkPictureTest, AnAcceptedTalkShowsTheCameraAndItsEndReleasesIt)
{
    m_peer.udpDirect = 1;
    Open();
    ASSERT_TRUE(StartTalkAndSeeThePattern());
    EXPECT_TRUE(m_dlg->SidePage()->PeerVideoPage()->CallTime()->isVisible());
    EXPECT_EQ(m_hub.link.Hub()->VideoEntryCount(), 2u) << "the own camera and the peer's picture";

    // The peer hangs up here, and both entries have to go at once, the own camera's as well as the
    // peer's.
    m_dlg->Talk().OnPeerShareRequest(chattest::kPeerUid, "stopshr", "videos", 1, 0);
    EXPECT_EQ(m_hub.link.Hub()->VideoEntryCount(), 0u);
    EXPECT_EQ(m_dlg->Talk().State().videoTalk, 0);
}

TEST_F(ChatVideoTalkPictureTest, Screenshot)
{
    const QByteArray folder = qgetenv("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    m_peer.udpDirect = 1;
    Open();
    ASSERT_TRUE(StartTalkAndSeeThePattern());
    ASSERT_TRUE(m_dlg->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/chat-video-talk.png")));
}

namespace {

// A chat window whose talks run on a hub over the system's cameras, on a machine that has none (the media
// library that would list them is not there).
class ChatVideoTalkWithoutCameraTest : public chattest::ChatDlgTest {
protected:
    void SetUp() override
    {
        ChatDlgTest::SetUp();
        // The missing library's name and the system's backend are both set before Init(), so the
        // hub does not come up on a camera that the machine running the test may have.
        SetMediaModuleFile("libVormedia-absent-for-tests.so");
        m_previous = SetVideoCameraBackend(nullptr);
        m_link.SetOwnUid(kOwn);
        m_link.Init(0, nullptr, &m_kit);
        m_host.media = &m_media;
    }
    void TearDown() override
    {
        // Window, link, backend: each is taken down before the thing it uses.
        ChatDlgTest::TearDown();
        m_link.Delete();
        SetVideoCameraBackend(m_previous);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::shared_ptr<IVideoCameraBackend> m_previous;
    // Declared before m_link, which is given its address in SetUp(), so it is destroyed after the
    // link; m_media follows m_link because it refers to it.
    CVoiceKit m_kit{std::make_shared<CTestVoiceDevices>(0.0), CVoiceKit::Clock::Stepped};
    CMediaHubLink m_link;
    HubMedia m_media{m_link};
};

} // namespace

TEST_F(ChatVideoTalkWithoutCameraTest, AnAcceptedTalkSaysTheCameraCannotOpenAndShowsNoPictureOfItsOwn)
{
    m_peer.udpDirect = 1;
    Open();
    // Goes through all the window's buttons and keeps the last one with this caption; without a
    // match it stays null and the assert below ends the test.
    CMyButton* video = nullptr;
    for (CMyButton* button : m_dlg->findChildren<CMyButton*>())
        video = button->text() == QStringLiteral("视频") ? button : video;
    ASSERT_NE(video, nullptr);
    // The request is made by a click, so the button's own handling is tested too; the other
    // fixture calls OnRequestVideo() directly.
    QTest::mouseClick(video, Qt::LeftButton);
    m_dlg->Talk().OnPeerShareRequest(chattest::kPeerUid, "share", "videos", 0, 1);
    // A camera that fails to open does not end the talk: the state stays on, and the failure is
    // told exactly once in the history.
    ASSERT_EQ(m_dlg->Talk().State().videoTalk, 1);
    EXPECT_EQ(History().count(QStringLiteral("打开视频设备失败。")), 1) << History().toStdString();
    // Nothing stands in for the camera: the own page stays as it was before the talk.
    CMyVideoPage* page = m_dlg->SidePage()->OwnVideoPage();
    const QRect frame = page->VideoFrameRect();
    // Taken with the talk already on. After five more rounds of events the frame must match it
    // pixel for pixel, so a picture that came late would show up as a difference.
    const QImage before = page->grab().toImage().copy(frame);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(page->grab().toImage().copy(frame), before);
    EXPECT_EQ(CurrentVideoCameraBackend()->DeviceNames(), std::vector<std::string>());
}
