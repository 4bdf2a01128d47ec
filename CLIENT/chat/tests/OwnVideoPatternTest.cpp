#include "CAvRelay.h"
#include "CameraBackend.h"
#include "ChatMediaHost.h"
#include "ChatSubPage.h"
#include "ChatVideoPage.h"
#include "FixtureLog.h"
#include "CallTimeLabel.h"
#include "MediaHubLink.h"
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

#include <memory>
#include <set>

namespace {

constexpr std::uint32_t kOwn = 10001;
constexpr std::uint32_t kPeer = 10002;

// A media hub of its own, reached as the main window reaches it.
class HubMedia : public IChatMediaHost {
public:
    explicit HubMedia(CMediaHubLink& link) : m_link(link) {}

    int AddAvRelayStream(DWORD room, DWORD peer, HWND window, const RECT& localRect, const RECT& remoteRect,
                         DWORD local, DWORD send, DWORD preview) override
    {
        return AddHubVideoStream(m_link.Hub(), room, peer, window, localRect, remoteRect, local, send, preview);
    }
    int RemoveAvRelayStream(DWORD room, DWORD peer, DWORD local) override
    {
        m_link.Hub()->RemoveVideoReceiver(room, peer, local);
        return 1;
    }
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
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

class OwnVideoPatternTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousCameras = SetVideoCameraBackend(m_cameras);
        m_link.SetOwnUid(kOwn);
        m_link.Init(0, nullptr, &m_kit);
        m_owner.media = &m_media;
    }
    void TearDown() override
    {
        m_side.reset();
        m_link.Delete();
        SetVideoCameraBackend(m_previousCameras);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::shared_ptr<CTestPatternCameras> m_cameras =
        std::make_shared<CTestPatternCameras>(VIDEO_FORMAT_RGB24, CTestPatternCameras::Pacing::Stepped);
    std::shared_ptr<IVideoCameraBackend> m_previousCameras;
    std::shared_ptr<CTestVoiceDevices> m_devices = std::make_shared<CTestVoiceDevices>(0.0);
    CVoiceKit m_kit{m_devices, CVoiceKit::Clock::Stepped};
    CMediaHubLink m_link{[](std::uint32_t) { return 0u; }};
    HubMedia m_media{m_link};
    sidetest::FakeOwner m_owner;
    std::unique_ptr<CChatSubPage> m_side;
};

TEST_F(OwnVideoPatternTest, TheOwnPageDrawsTheCamerasPicture)
{
    m_side = std::make_unique<CChatSubPage>(&m_owner);
    m_side->SetPeerUid(kPeer);
    m_side->SetPageRect(0, 0, 143, 420);
    m_side->Create();
    ASSERT_EQ(m_side->ShowVideo(0, kPeer, 1, 0), 1) << "the camera starts";

    CMyVideoPage* page = m_side->OwnVideoPage();
    const QRect frame = page->VideoFrameRect();
    const int bottomY = frame.top() + frame.height() * 15 / 16;
    const QPoint whiteAt(frame.left() + frame.width() / 4, bottomY);
    const QPoint blackAt(frame.left() + frame.width() * 3 / 4, bottomY);
    QImage shot;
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
    for (int x = frame.left() + 2; x < frame.right() - 2; x += 4) {
        const QColor c = shot.pixelColor(x, frame.top() + frame.height() / 3);
        bars.insert(qRgb(c.red() / 64 * 64, c.green() / 64 * 64, c.blue() / 64 * 64));
    }
    EXPECT_GE(bars.size(), 4u);

    m_side->ShowVideo(0, kPeer, 1, 1);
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
    m_side->SetAvState(CChatVideoPage::kVideoOn);
    m_side->PeerVideoPage()->StartCallTimer();
    ASSERT_EQ(m_side->ShowVideo(0, kPeer, 1, 0), 1);
    for (int i = 0; i < 3; ++i) {
        m_cameras->StepFrame();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(m_side->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/chat-side-video.png")));
    m_side->ShowVideo(0, kPeer, 1, 1);
}

} // namespace
