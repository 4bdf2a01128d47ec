/*
 * Drives the wizard's video page with mouse and key events and checks the preview pictures, the
 * stored choices and the handling of absent or broken cameras. The fixture installs a fake audio
 * backend and pattern cameras, and OpenVideoPage clicks through to the page. A test then calls
 * StepFrame to deliver one frame and Pump to let it be painted, and compares a grab of the page
 * with the pattern. Tests of stored values build a bare VideoSetupPage instead, after writing the
 * store.
 */
#include "AvSetupWizard.h"
#include "CameraBackend.h"
#include "MyButton.h"
#include "PictureCompare.h"
#include "ScriptedPrompter.h"
#include "TestPatternCamera.h"
#include "TestSupport.h"
#include "VideoFormat.h"
#include "VideoSetupPage.h"
#include "VideoZoomDialog.h"
#include "WizardTestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>

using namespace avwizard;
using wizardtest::Stored;

namespace {

// Cameras that are listed but never open.
class CBrokenCameras final : public IVideoCameraBackend {
public:
    std::vector<std::string> DeviceNames() override { return { "Broken camera" }; }
    // A null stream is how a failed open is reported, so the page can list this camera and still
    // not start it.
    std::unique_ptr<IVideoCameraStream> Open(int, int, int, int, CVideoGrabberCallback&) override { return nullptr; }
};

class VideoPageTest : public ::testing::Test {
protected:
    VideoPageTest() { audio.inputs = wizardtest::Devices("mic", 1); }
    ~VideoPageTest() override
    {
        // The wizard goes first, while the cameras and audio it may still be using are installed.
        // Left to the member destructors, it would go only after the earlier camera backend had
        // returned.
        wizard.reset();
        SetVideoCameraBackend(m_previous);
    }

    // The backend that this call replaces is not kept: m_previous already holds the one from
    // before the fixture, which is what the destructor restores.
    void UseCameras(std::shared_ptr<IVideoCameraBackend> cameras) { SetVideoCameraBackend(std::move(cameras)); }

    // The wizard opened and taken to the video page with Next, as a user would.
    VideoSetupPage& OpenVideoPage()
    {
        wizard = std::make_unique<AvSetupWizard>(nullptr);
        wizard->show();
        QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);
        QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);
        // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in
        // a function that returns a reference.
        EXPECT_EQ(wizard->CurrentPage(), 3);
        VideoSetupPage* page = wizard->VideoPage();
        EXPECT_TRUE(page->isVisible());
        return *page;
    }

    vortest::TempHome home;
    wizardtest::CFakeAudioBackend audio;
    // Three cameras with Stepped pacing: a frame arrives when the test calls StepFrame, so the
    // number of the frame on screen is known.
    std::shared_ptr<CTestPatternCameras> cameras =
        std::make_shared<CTestPatternCameras>(VIDEO_FORMAT_RGB24, CTestPatternCameras::Pacing::Stepped, 3);
    // SetVideoCameraBackend returns the backend it replaces, so this initialiser both installs the
    // pattern cameras and keeps the earlier backend. It needs cameras to be declared above it.
    std::shared_ptr<IVideoCameraBackend> m_previous = SetVideoCameraBackend(cameras);
    std::unique_ptr<AvSetupWizard> wizard;
};

QRect Box(const RECT& r)
{
    // A RECT's right and bottom lie just outside the area, so the plain differences are the width
    // and height.
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

TEST_F(VideoPageTest, TheTestShowsThePatternLeftAndItsCodecRoundTripRight)
{
    VideoSetupPage& page = OpenVideoPage();
    ASSERT_TRUE(page.TestButton()->isEnabled());
    // Taken before the test starts, as a control: the comparison below must give a large
    // difference here, or a small one later would prove nothing.
    const QImage before = page.grab().toImage();
    QTest::mouseClick(page.TestButton(), Qt::LeftButton);
    ASSERT_TRUE(page.IsPreviewing());
    // Starting the test is enough to store the chosen size; nobody has clicked through to the end
    // of the wizard yet.
    EXPECT_EQ(Stored(kVideoWidth), "176");
    ASSERT_TRUE(cameras->StepFrame());
    wizardtest::Pump();
    const QImage shown = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The last argument is the pattern's frame number, 0 for the first frame delivered. The right
    // box gets the wider limit, 8 instead of 4, because its picture has been through the codec.
    EXPECT_LT(PatternDifference(shown, Box(VideoSetupPage::kLocalRect), 176, 144, 0), 4.0);
    EXPECT_LT(PatternDifference(shown, Box(VideoSetupPage::kRemoteRect), 176, 144, 0), 8.0);
    EXPECT_GT(PatternDifference(before.convertToFormat(QImage::Format_RGB32), Box(VideoSetupPage::kRemoteRect), 176,
                                144, 0),
              40.0);
    EXPECT_FALSE(page.SourceButton()->isEnabled());
}

TEST_F(VideoPageTest, LeavingThePageWithNextStopsTheCamera)
{
    VideoSetupPage& page = OpenVideoPage();
    QTest::mouseClick(page.TestButton(), Qt::LeftButton);
    ASSERT_TRUE(page.IsPreviewing());
    QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);
    EXPECT_FALSE(page.IsPreviewing());
    EXPECT_FALSE(cameras->StepFrame()) << "no camera runs";
}

TEST_F(VideoPageTest, FinishStoresTheChosenSizeRateAndCamera)
{
    VideoSetupPage& page = OpenVideoPage();
    page.SizeList()->setFocus();
    // End selects the last size, entry 7. The fourth frame button stands for 12, and one Down
    // moves the camera list from entry 0 to 1. Speed and codec are left alone, so their defaults
    // 128 and 0 must be stored too.
    QTest::keyClick(page.SizeList(), Qt::Key_End);
    EXPECT_EQ(page.SizeList()->currentText(), QString::fromUtf8("1024×768"));
    QTest::mouseClick(page.FrameButton(3), Qt::LeftButton);
    QTest::keyClick(page.DeviceList(), Qt::Key_Down);
    // This click only leaves the video page; the next one, on the finish button, accepts the
    // dialog.
    QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);
    EXPECT_EQ(wizard->NextButton()->text(), QString::fromUtf8("完成"));
    QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
    EXPECT_EQ(Stored(kVideoWidth), "1024");
    EXPECT_EQ(Stored(kVideoHeight), "768");
    EXPECT_EQ(Stored(kVideoFrames), "12");
    EXPECT_EQ(Stored(kVideoSpeed), "128");
    EXPECT_EQ(Stored(kVideoCodec), "0");
    EXPECT_EQ(Stored(kVideoDevice), "1");
    EXPECT_EQ(Stored(kVideoDeviceId), "Test pattern 2");
}

TEST_F(VideoPageTest, StoredValuesSelectTheirEntries)
{
    // Values that match no entry fall back: width 12 gives size 0, "abc" gives 3 frames, speed 100
    // gives button 1, codec 5 and cameras 7 and -1 give entry 0. Rates 15 and 30 are in the hidden
    // list but have no button, so checkedFrame is -1 and no frame button may be checked.
    const struct {
        const char* width;
        const char* frames;
        const char* speed;
        const char* codec;
        const char* device;
        int sizeEntry, framesEntry, checkedFrame, frameRate, checkedSpeed, codecEntry, deviceEntry;
    } cases[] = {
        { "800", "15", "256", "2", "2", 6, 4, -1, 15, 2, 2, 2 },
        { "640", "abc", "64", "1", "7", 4, 0, 0, 3, 0, 1, 0 },
        { "12", "9", "100", "5", "-1", 0, 2, 2, 9, 1, 0, 0 },
        { "1024", "30", "512", "0", "1", 7, 8, -1, 30, 3, 0, 1 },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteChoiceText(kVideoWidth, c.width));
        ASSERT_TRUE(WriteChoiceText(kVideoFrames, c.frames));
        ASSERT_TRUE(WriteChoiceText(kVideoSpeed, c.speed));
        ASSERT_TRUE(WriteChoiceText(kVideoCodec, c.codec));
        ASSERT_TRUE(WriteChoiceText(kVideoDevice, c.device));
        // The page reads the store while it is constructed, so each case needs a new page after
        // its writes.
        VideoSetupPage page(nullptr);
        EXPECT_EQ(page.SizeList()->currentIndex(), c.sizeEntry) << c.width;
        EXPECT_EQ(page.FramesList()->currentIndex(), c.framesEntry) << c.frames;
        EXPECT_EQ(page.Frames(), c.frameRate) << c.frames;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(page.FrameButton(i)->GetCheck(), i == c.checkedFrame ? 1 : 0) << c.frames << " " << i;
            EXPECT_EQ(page.SpeedButton(i)->GetCheck(), i == c.checkedSpeed ? 1 : 0) << c.speed << " " << i;
        }
        EXPECT_EQ(page.CodecList()->currentIndex(), c.codecEntry) << c.codec;
        EXPECT_EQ(page.DeviceList()->currentIndex(), c.deviceEntry) << c.device;
        // The page itself is never shown here, so isVisible would be false for any child;
        // isVisibleTo asks whether the list would appear along with the page.
        EXPECT_FALSE(page.FramesList()->isVisibleTo(&page));
    }
}

TEST_F(VideoPageTest, WithoutAStoreTheDefaultsAreChecked)
{
    VideoSetupPage page(nullptr);
    EXPECT_EQ(page.SizeList()->currentIndex(), 0);
    EXPECT_EQ(page.FrameButton(0)->GetCheck(), 1);
    EXPECT_EQ(page.SpeedButton(1)->GetCheck(), 1);
    EXPECT_EQ(page.Frames(), 3);
    EXPECT_EQ(page.Speed(), 128);
    EXPECT_EQ(page.DeviceList()->currentIndex(), 0);
}

TEST_F(VideoPageTest, AStoredCameraIdWinsOverItsIndex)
{
    ASSERT_TRUE(WriteChoice(kVideoDevice, 0));
    ASSERT_TRUE(WriteChoiceText(kVideoDeviceId, "Test pattern 3"));
    VideoSetupPage page(nullptr);
    // Index 0 is valid too, but the id belongs to the third camera, so entry 2 is chosen.
    EXPECT_EQ(page.DeviceList()->currentIndex(), 2);
}

TEST_F(VideoPageTest, FrameRateButtonsAreExclusiveAndTheHiddenListSetsTheRate)
{
    VideoSetupPage& page = OpenVideoPage();
    QTest::mouseClick(page.FrameButton(2), Qt::LeftButton);
    EXPECT_EQ(page.Frames(), 9);
    EXPECT_EQ(page.FrameButton(0)->GetCheck(), 0);
    EXPECT_EQ(page.FrameButton(2)->GetCheck(), 1);
    // The list is hidden, so its handler is called directly. Entry 6 sets 20 while button 2 stays
    // checked, so the rate cannot be read off the buttons.
    page.OnFramesListChanged(6);
    EXPECT_EQ(page.Frames(), 20);
    EXPECT_EQ(page.FrameButton(2)->GetCheck(), 1) << "the list leaves the buttons alone";
    // No selection resets the rate to the default 3; it does not keep the 20 set before.
    page.OnFramesListChanged(-1);
    EXPECT_EQ(page.Frames(), 3);
}

TEST_F(VideoPageTest, WithoutCamerasTheListSaysSoAndTheTestStaysOff)
{
    // The cameras are swapped before the wizard is opened, because the page fills its list when it
    // is built.
    UseCameras(std::make_shared<CTestPatternCameras>(VIDEO_FORMAT_RGB24, CTestPatternCameras::Pacing::Stepped, 0));
    vortest::LogCapture log;
    VideoSetupPage& page = OpenVideoPage();
    ASSERT_EQ(page.DeviceList()->count(), 1);
    EXPECT_EQ(page.DeviceList()->itemText(0), QString::fromUtf8("没有视频采集设备"));
    // The single row is a notice and not a camera, so nothing is selected, and that -1 is what
    // finishing the wizard stores.
    EXPECT_EQ(page.DeviceList()->currentIndex(), -1);
    EXPECT_FALSE(page.TestButton()->isEnabled());
    EXPECT_TRUE(!log.lines(QStringLiteral("no camera found")).isEmpty());
    QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);
    QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);
    EXPECT_EQ(Stored(kVideoDevice), "-1");

    // A camera plugged in later shows after a refresh.
    UseCameras(cameras);
    // Finishing stored -1 above. Writing 1 first shows that a refresh reads the stored choice
    // again and does not just select the first camera.
    ASSERT_TRUE(WriteChoice(kVideoDevice, 1));
    page.OnRefreshDevices();
    EXPECT_EQ(page.DeviceList()->count(), 3);
    EXPECT_EQ(page.DeviceList()->currentIndex(), 1);
    EXPECT_TRUE(page.TestButton()->isEnabled());
}

TEST_F(VideoPageTest, ACameraThatFailsToStartSaysSoAndTheNextStartWorks)
{
    UseCameras(std::make_shared<CBrokenCameras>());
    // In place before the click, so that it catches the failure message, which the checks read
    // back from Questions().
    CScriptedPrompter prompter;
    vortest::LogCapture log;
    VideoSetupPage& page = OpenVideoPage();
    QTest::mouseClick(page.TestButton(), Qt::LeftButton);
    EXPECT_FALSE(page.IsPreviewing());
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].text, QString::fromUtf8("打开视频设备失败！"));
    EXPECT_EQ(prompter.Questions()[0].caption, QString::fromUtf8("提示信息"));
    EXPECT_TRUE(!log.lines(QStringLiteral("cannot be opened")).isEmpty());

    UseCameras(cameras);
    page.OnRefreshDevices();
    QTest::mouseClick(page.TestButton(), Qt::LeftButton);
    EXPECT_TRUE(page.IsPreviewing());
}

TEST_F(VideoPageTest, AClickOnTheRightBoxEnlargesAndEnterOrEscReturns)
{
    VideoSetupPage& page = OpenVideoPage();
    const QPoint remote = Box(VideoSetupPage::kRemoteRect).center();
    QTest::mouseClick(&page, Qt::LeftButton, Qt::NoModifier, remote);
    EXPECT_EQ(page.ZoomDialog(), nullptr) << "nothing to enlarge without a test";

    QTest::mouseClick(page.TestButton(), Qt::LeftButton);
    // Both keys run on the same preview, so the second pass also shows that the box can be
    // enlarged again after closing.
    for (Qt::Key key : { Qt::Key_Escape, Qt::Key_Return }) {
        QTest::mouseClick(&page, Qt::LeftButton, Qt::NoModifier, remote);
        ASSERT_NE(page.ZoomDialog(), nullptr);
        EXPECT_TRUE(page.ZoomDialog()->isVisible());
        EXPECT_TRUE(page.IsEnlarged());
        // The first Pump lets the new dialog handle its show and resize events; the second lets
        // the stepped frame be painted.
        wizardtest::Pump();
        ASSERT_TRUE(cameras->StepFrame());
        wizardtest::Pump();
        const QImage zoomed = page.ZoomDialog()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The picture fills the width, keeps the 176:144 ratio and is centred vertically. A dialog
        // of 880 x 800 would show it 720 high, starting at y 40.
        const int height = zoomed.width() * 144 / 176;
        // The count starts at 1 and frame numbers at 0, so the newest frame is the count less one.
        EXPECT_LT(PatternDifference(zoomed, QRect(0, (zoomed.height() - height) / 2, zoomed.width(), height), 176, 144,
                                    cameras->FramesDelivered() - 1),
                  8.0);
        QTest::keyClick(page.ZoomDialog(), key);
        EXPECT_FALSE(page.ZoomDialog()->isVisible()) << key;
        EXPECT_FALSE(page.IsEnlarged());
        EXPECT_TRUE(page.IsPreviewing());
    }
    QTest::mouseClick(wizard->BackButton(), Qt::LeftButton);
    // Closing with a key only hid the dialog, which was still there to be asked; leaving the page
    // removes it.
    EXPECT_EQ(page.ZoomDialog(), nullptr);
}

} // namespace
