/*
 * Runs the whole wizard against a fake audio backend and a stepped test camera, so that page
 * changes, device use and stored choices are checked together. The tests press the wizard's own
 * buttons: entering the audio page starts its test, leaving it stops the test and stores the
 * choices, and leaving the video page ends the preview. The last test goes through the loaded
 * library instead, where show blocks until its wizard closes and timers act from inside that wait.
 */
#include "AudioSetupPage.h"
#include "AvSetupWizard.h"
#include "CameraBackend.h"
#include "MyButton.h"
#include "ScriptedPrompter.h"
#include "TestPatternCamera.h"
#include "TestSupport.h"
#include "VideoFormat.h"
#include "VideoSetupPage.h"
#include "VoravconfBinding.h"
#include "WizardTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

using namespace avwizard;
using wizardtest::Stored;

namespace {

class WizardTest : public ::testing::Test {
protected:
    WizardTest()
    {
        // The devices have to be in the fake before the wizard is built, since its audio page
        // lists them when it is created.
        audio.inputs = wizardtest::Devices("mic", 3);
        audio.outputs = wizardtest::Devices("spk", 2);
        m_wizard = std::make_unique<AvSetupWizard>(nullptr);
        m_wizard->show();
    }
    ~WizardTest() override
    {
        // The wizard goes first, while the test cameras are still in force; after that the earlier
        // backend returns.
        m_wizard.reset();
        SetVideoCameraBackend(m_previous);
    }

    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    AudioSetupPage& Audio() { return *m_wizard->AudioPage(); }
    VideoSetupPage& Video() { return *m_wizard->VideoPage(); }

    vortest::TempHome home;
    wizardtest::CFakeAudioBackend audio;
    // With Stepped pacing a frame comes when StepFrame is called, which frees the tests from
    // timing.
    std::shared_ptr<CTestPatternCameras> cameras =
        std::make_shared<CTestPatternCameras>(VIDEO_FORMAT_RGB24, CTestPatternCameras::Pacing::Stepped);
    // Declared after cameras, which its initialiser uses; the call hands back the backend that the
    // destructor restores.
    std::shared_ptr<IVideoCameraBackend> m_previous = SetVideoCameraBackend(cameras);
    std::unique_ptr<AvSetupWizard> m_wizard;
};

TEST_F(WizardTest, TheButtonsFollowThePages)
{
    const struct {
        int page;
        bool backShown;
        const char* next;
    } expected[] = { { 1, false, "下一步" }, { 2, true, "下一步" }, { 3, true, "下一步" }, { 4, true, "完成" } };
    EXPECT_EQ(m_wizard->windowTitle(), QString::fromUtf8("音视频调节向导对话框"));
    EXPECT_EQ(m_wizard->PageCount(), 4);
    for (const auto& e : expected) {
        EXPECT_EQ(m_wizard->CurrentPage(), e.page);
        EXPECT_EQ(m_wizard->BackButton()->isVisible(), e.backShown) << e.page;
        EXPECT_EQ(m_wizard->BackButton()->isEnabled(), e.backShown) << e.page;
        EXPECT_EQ(m_wizard->NextButton()->text(), QString::fromUtf8(e.next)) << e.page;
        EXPECT_TRUE(m_wizard->Page(e.page)->isVisible());
        for (int other = 1; other <= 4; ++other)
            EXPECT_EQ(m_wizard->Page(other)->isVisible(), other == e.page);
        // On page 4 the same button reads Finish, so it is not pressed there; the loop below walks
        // back instead.
        if (e.page < 4)
            Click(m_wizard->NextButton());
    }
    for (int page = 3; page >= 1; --page) {
        Click(m_wizard->BackButton());
        EXPECT_EQ(m_wizard->CurrentPage(), page);
    }
    EXPECT_FALSE(m_wizard->BackButton()->isVisible());
}

TEST_F(WizardTest, TheAudioTestRunsWhileTheAudioPageShows)
{
    EXPECT_FALSE(Audio().IsTestRunning());
    Click(m_wizard->NextButton());
    EXPECT_TRUE(Audio().IsTestRunning());
    audio.FeedTone(200, 8000);
    EXPECT_GT(Audio().LevelMeter()->value(), Audio().LevelMeter()->maximum() / 2);
    Click(m_wizard->NextButton());
    EXPECT_FALSE(Audio().IsTestRunning());
    EXPECT_EQ(Audio().LevelMeter()->value(), Audio().LevelMeter()->minimum());
    EXPECT_EQ(Stored(kAudioCaptureDevice), "0");
    EXPECT_EQ(Stored(kAudioPlayerDevice), "0");
}

TEST_F(WizardTest, BackFromTheVideoPageRestartsTheAudioTestAndStopsThePreview)
{
    Click(m_wizard->NextButton());
    Click(m_wizard->NextButton());
    Click(Video().TestButton());
    ASSERT_TRUE(Video().IsPreviewing());
    Click(m_wizard->BackButton());
    EXPECT_EQ(m_wizard->CurrentPage(), 2);
    EXPECT_TRUE(Audio().IsTestRunning());
    EXPECT_FALSE(Video().IsPreviewing());
    // The camera side has to agree: with the preview stopped there is nothing for StepFrame to
    // deliver to.
    EXPECT_FALSE(cameras->StepFrame());

    // Back from the finish page does not start the preview again.
    Click(m_wizard->NextButton());
    Click(m_wizard->NextButton());
    Click(m_wizard->BackButton());
    EXPECT_EQ(m_wizard->CurrentPage(), 3);
    EXPECT_FALSE(Video().IsPreviewing());
}

TEST_F(WizardTest, StoredChoicesAfterNextBackAndCancel)
{
    Click(m_wizard->NextButton());
    Audio().MicrophoneList()->setFocus();
    QTest::keyClick(Audio().MicrophoneList(), Qt::Key_End);
    // The microphone change has already stored speaker 0. The new speaker is stored when the page
    // is left, so the value stays "0" until Next makes it "1".
    Audio().SpeakerList()->setCurrentIndex(1);
    EXPECT_EQ(Stored(kAudioCaptureDevice), "2") << "a new microphone is stored at once";
    EXPECT_EQ(Stored(kAudioPlayerDevice), "0");
    Click(m_wizard->NextButton());
    EXPECT_EQ(Stored(kAudioPlayerDevice), "1");
    EXPECT_EQ(Stored(kAudioPlayerDeviceId), "spk-2");
    Click(m_wizard->BackButton());
    Audio().MicrophoneList()->setCurrentIndex(-1);
    Click(m_wizard->CancelButton());
    // The Cancel button ends the dialog with Accepted, unlike Esc, which gives Rejected.
    EXPECT_EQ(m_wizard->result(), QDialog::Accepted);
    EXPECT_EQ(Stored(kAudioCaptureDevice), "-1");
    EXPECT_EQ(Stored(kAudioCaptureDeviceId), "");
    EXPECT_EQ(Stored(kVideoWidth), "<none>") << "Cancel stores no video choice";
}

TEST_F(WizardTest, CancelBeforeTheAudioPageKeepsTheStoredAudioChoices)
{
    // Page 1 is still showing, so the audio page has not read these values, and its own default
    // selection must not replace them.
    ASSERT_TRUE(WriteChoice(kAudioCaptureDevice, 2));
    ASSERT_TRUE(WriteChoice(kAudioPlayerDevice, 1));
    Click(m_wizard->CancelButton());
    EXPECT_FALSE(m_wizard->isVisible());
    EXPECT_EQ(Stored(kAudioCaptureDevice), "2");
    EXPECT_EQ(Stored(kAudioPlayerDevice), "1");
}

TEST_F(WizardTest, CancelStopsThePreviewAndTheTest)
{
    Click(m_wizard->NextButton());
    Click(m_wizard->NextButton());
    Click(Video().TestButton());
    ASSERT_TRUE(Video().IsPreviewing());
    Click(m_wizard->CancelButton());
    EXPECT_FALSE(Video().IsPreviewing());
    EXPECT_FALSE(Audio().IsTestRunning());
    EXPECT_EQ(audio.capture, nullptr);
}

TEST_F(WizardTest, EnterInAPageDoesNotEndTheWizardAndEscCancelsIt)
{
    Click(m_wizard->NextButton());
    // Enter goes once to the list and once to the page itself. The page ignores Enter and Esc, and
    // an ignored key reaches the frame, which drops Enter and takes Esc as a reject.
    QTest::keyClick(Audio().MicrophoneList(), Qt::Key_Return);
    QTest::keyClick(&Audio(), Qt::Key_Return);
    EXPECT_TRUE(m_wizard->isVisible());
    QTest::keyClick(&Audio(), Qt::Key_Escape);
    EXPECT_FALSE(m_wizard->isVisible());
    EXPECT_EQ(m_wizard->result(), QDialog::Rejected);
}

TEST_F(WizardTest, Screenshot)
{
    const QByteArray folder = qgetenv("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    Click(m_wizard->NextButton());
    audio.FeedTone(200, 2500);
    m_wizard->grab().save(QString::fromLocal8Bit(folder) + "/av-wizard-audio.png");
    Click(m_wizard->NextButton());
    Click(Video().TestButton());
    // The preview has no picture to grab before a frame has been stepped and Pump has let it
    // arrive.
    ASSERT_TRUE(cameras->StepFrame());
    wizardtest::Pump();
    m_wizard->grab().save(QString::fromLocal8Bit(folder) + "/av-wizard-video.png");
}

// Finds the shown wizard of the loaded library and presses its Cancel button.
bool CancelShownWizard()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowTitle() != QString::fromUtf8("音视频调节向导对话框"))
            continue;
        // show gives no pointer to its dialog, so the button is found by its text.
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            if (button->text() == QString::fromUtf8("取消")) {
                button->click();
                return true;
            }
        }
    }
    return false;
}

TEST(WizardLibrary, ASecondRunWhileOneIsShownOnlySaysSo)
{
    vortest::TempHome home;
    SetAvWizardLibraryPath(std::string(VOR_BIN_DIR) + "/libVoravconf.so");
    const PFN_ShowAvSetupWizard show = AvWizardExport();
    ASSERT_NE(show, nullptr);
    CScriptedPrompter prompter;
    QWidget parent;
    parent.show();
    bool cancelled = false;
    int secondResult = -1;
    // show runs an event loop until the wizard closes, so the second call has to come from a timer
    // fired inside the first. It must return at once after its message; pressing Cancel then lets
    // the outer call finish.
    QTimer::singleShot(0, &parent, [&] {
        secondResult = show(&parent);
        cancelled = CancelShownWizard();
    });
    show(&parent);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(secondResult, IDOK);
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].text,
              QString::fromUtf8("您正在进行音视频调节，无法同时进行另外一个音视频调节。"));
    EXPECT_EQ(prompter.Questions()[0].caption, QString::fromUtf8("音视频调节向导"));

    // Once closed, the wizard can be run again.
    QTimer::singleShot(0, &parent, [&] { cancelled = CancelShownWizard(); });
    // The timer cannot fire before show runs the event loop, so this reset still comes ahead of
    // the new result.
    cancelled = false;
    show(&parent);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(prompter.Questions().size(), 1u);
}

} // namespace
