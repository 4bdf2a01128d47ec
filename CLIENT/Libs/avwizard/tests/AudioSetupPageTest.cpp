/*
 * Drives AudioSetupPage against a fake audio backend, with the stored choices kept in a temporary
 * home. A test sets up devices and stored values first, since the page lists devices when it opens
 * and reads the choices when StartAudioTest runs; StopAudioTest then writes them back. FeedTone
 * plays the part of the microphone, and Pump runs the event loop where a result arrives later. The
 * checks read the page's widgets, the fake's record of what was asked of it and the stored values.
 */
#include "AudioSetupPage.h"
#include "BitmapSlider.h"
#include "MixerLine.h"
#include "MyButton.h"
#include "Registry.h"
#include "TestSupport.h"
#include "WizardTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTest>

using namespace avwizard;
using wizardtest::Stored;

namespace {

class AudioPageTest : public ::testing::Test {
protected:
    AudioPageTest()
    {
        audio.inputs = wizardtest::Devices("mic", 4);
        // The speakers are given against their name order, so a page that merely copied the list
        // would fail the ordering test.
        audio.outputs = { { "spk-b", "Speakers B" }, { "spk-a", "Speakers A" } };
    }

    std::unique_ptr<AudioSetupPage> OpenPage()
    {
        auto page = std::make_unique<AudioSetupPage>(nullptr);
        page->resize(390, 341);
        page->show();
        return page;
    }

    vortest::TempHome home;
    wizardtest::CFakeAudioBackend audio;
};

TEST_F(AudioPageTest, ListsMicrophonesInOrderAndSpeakersByName)
{
    auto page = OpenPage();
    ASSERT_EQ(page->MicrophoneList()->count(), 4);
    EXPECT_EQ(page->MicrophoneList()->itemText(0), "mic 1");
    EXPECT_EQ(page->MicrophoneList()->itemText(3), "mic 4");
    ASSERT_EQ(page->SpeakerList()->count(), 2);
    EXPECT_EQ(page->SpeakerList()->itemText(0), "Speakers A");
    EXPECT_EQ(page->SpeakerList()->itemData(0).toByteArray(), "spk-a");
    EXPECT_EQ(page->MicrophoneList()->currentIndex(), 0);
}

TEST_F(AudioPageTest, AToneOnTheMicrophoneFillsTheMeterAndIsPlayedBack)
{
    auto page = OpenPage();
    ASSERT_EQ(page->StartAudioTest(), 1);
    EXPECT_TRUE(page->IsTestRunning());
    EXPECT_TRUE(page->StatusText()->text().isEmpty());
    EXPECT_EQ(audio.captureId, "mic-1");
    EXPECT_EQ(audio.playbackId, "spk-a");
    QProgressBar* meter = page->LevelMeter();
    EXPECT_EQ(meter->value(), meter->minimum());

    // 1000 ms at 8 kHz gives 8000 samples of two bytes each, hence the 16000 bytes expected in
    // played.
    audio.FeedTone(1000, 8000);
    EXPECT_GT(meter->value(), (meter->minimum() + meter->maximum()) / 2);
    // Every recorded block is played back as it came.
    EXPECT_EQ(audio.played.size(), 8000 * 2);

    EXPECT_EQ(page->StopAudioTest(), 1);
    EXPECT_EQ(meter->value(), meter->minimum());
    EXPECT_EQ(audio.capture, nullptr);
    EXPECT_FALSE(page->IsTestRunning());
}

TEST_F(AudioPageTest, TheMeterFollowsTheFirstEightySamplesOfEachBlock)
{
    auto page = OpenPage();
    ASSERT_EQ(page->StartAudioTest(), 1);
    // 1 kHz at 8 kHz: every block of 80 samples holds ten whole periods.
    long sum = 0;
    // One period of eight samples adds 0 + 71 + 100 + 71 + 0 + 71 + 100 + 71 = 484, so 80 samples
    // add 4840 and the meter should show 4840 * 50 / 160 = 1512, the half being dropped by integer
    // division.
    for (int i = 0; i < 80; ++i)
        sum += std::labs(std::lround(100 * std::sin(2 * M_PI * i / 8)));
    // 20 ms are 160 samples; were the whole block counted, the sum would be twice as large.
    audio.FeedTone(20, 100);
    EXPECT_EQ(page->LevelMeter()->value(), sum * 50 / 160);
    audio.FeedTone(20, 0);
    EXPECT_EQ(page->LevelMeter()->value(), 0);
}

TEST_F(AudioPageTest, StoredChoicesAreReadOnStartAndWrittenOnStop)
{
    // Each row holds the stored texts and the entries that must end up selected. A number outside
    // the list and a text that is no number both fall back to entry 0: "12" is beyond the two
    // speakers, "abc" does not parse.
    const struct {
        const char* capture;
        const char* player;
        int microphone;
        int speaker;
    } cases[] = {
        { "2", "1", 2, 1 },
        { "7", "0", 0, 0 },     // beyond four microphones: the first
        { "-1", "-1", 0, 0 },   // nothing was selected: the first
        { "abc", "12", 0, 0 },
        { "0", "1", 0, 1 },
    };
    for (const auto& c : cases) {
        // The stop in the round before stored device ids, and an id outranks an index, so both are
        // removed or they would hide the index under test.
        RegDeleteValue(RegHive::LocalMachine, kImCallKey, kAudioCaptureDeviceId);
        RegDeleteValue(RegHive::LocalMachine, kImCallKey, kAudioPlayerDeviceId);
        ASSERT_TRUE(WriteChoiceText(kAudioCaptureDevice, c.capture));
        ASSERT_TRUE(WriteChoiceText(kAudioPlayerDevice, c.player));
        auto page = OpenPage();
        page->StartAudioTest();
        EXPECT_EQ(page->MicrophoneList()->currentIndex(), c.microphone) << c.capture;
        EXPECT_EQ(page->SpeakerList()->currentIndex(), c.speaker) << c.player;
        page->StopAudioTest();
        // The index in use is written back, not the text that was read: after "7" the value is "0"
        // and the id "mic-1".
        EXPECT_EQ(Stored(kAudioCaptureDevice), std::to_string(c.microphone));
        EXPECT_EQ(Stored(kAudioCaptureDeviceId), "mic-" + std::to_string(c.microphone + 1));
    }
}

TEST_F(AudioPageTest, AStoredDeviceIdWinsWhenTheDevicesMoved)
{
    // Index and id disagree on purpose: index 0 would give mic-1, but the id mic-3 sits at index
    // 2. Among the speakers, sorted by name, spk-a is at 0, against the stored 1.
    ASSERT_TRUE(WriteChoice(kAudioCaptureDevice, 0));
    ASSERT_TRUE(WriteChoiceText(kAudioCaptureDeviceId, "mic-3"));
    ASSERT_TRUE(WriteChoice(kAudioPlayerDevice, 1));
    ASSERT_TRUE(WriteChoiceText(kAudioPlayerDeviceId, "spk-a"));
    auto page = OpenPage();
    page->StartAudioTest();
    EXPECT_EQ(page->MicrophoneList()->currentIndex(), 2);
    EXPECT_EQ(page->SpeakerList()->currentIndex(), 0);
    EXPECT_EQ(audio.captureId, "mic-3");
}

TEST_F(AudioPageTest, NoSelectionIsStoredAsMinusOne)
{
    auto page = OpenPage();
    page->StartAudioTest();
    // Index -1 clears the selection of a QComboBox; the id is then stored as an empty text, so no
    // old id is left to win on the next start.
    page->MicrophoneList()->setCurrentIndex(-1);
    page->StopAudioTest();
    EXPECT_EQ(Stored(kAudioCaptureDevice), "-1");
    EXPECT_EQ(Stored(kAudioCaptureDeviceId), "");
    page = OpenPage();
    page->StartAudioTest();
    EXPECT_EQ(page->MicrophoneList()->currentIndex(), 0);
}

TEST_F(AudioPageTest, ChangingTheMicrophoneStoresItAtOnceAndRestartsTheTest)
{
    auto page = OpenPage();
    ASSERT_EQ(page->StartAudioTest(), 1);
    // A key press counts as the user's choice, for which QComboBox emits activated;
    // setCurrentIndex would not emit it.
    page->MicrophoneList()->setFocus();
    QTest::keyClick(page->MicrophoneList(), Qt::Key_Down);
    EXPECT_EQ(Stored(kAudioCaptureDevice), "1");
    EXPECT_EQ(Stored(kAudioCaptureDeviceId), "mic-2");
    EXPECT_TRUE(page->IsTestRunning());
    EXPECT_EQ(audio.captureId, "mic-2");
}

TEST_F(AudioPageTest, ChoicesAreNotStoredBeforeThePageReadThem)
{
    ASSERT_TRUE(WriteChoice(kAudioCaptureDevice, 3));
    auto page = OpenPage();
    page->StopAudioTest();
    EXPECT_EQ(Stored(kAudioCaptureDevice), "3");
    EXPECT_EQ(Stored(kAudioPlayerDevice), "<none>");
}

TEST_F(AudioPageTest, FailuresToStartSayWhyInRed)
{
    const struct {
        const char* what;
        std::vector<AudioDeviceEntry> listed;  // when the page opens
        std::vector<AudioDeviceEntry> present; // when the test starts
        bool refuse;
        const char* status;
    } cases[] = {
        { "no microphone", {}, {}, false, "启动音频设备失败..." },
        { "microphone gone since listing", wizardtest::Devices("mic", 2), wizardtest::Devices("other", 1), false,
          "初始化音频录音设备失败..." },
        { "microphone refuses", wizardtest::Devices("mic", 2), wizardtest::Devices("mic", 2), true,
          "启动音频录音设备失败..." },
    };
    for (const auto& c : cases) {
        // The backend's list is swapped between opening and starting, so the page may start with
        // an entry that no longer exists: in the second row mic-1 is selected while the backend
        // knows just the "other" device.
        audio.inputs = c.listed;
        auto page = OpenPage();
        audio.inputs = c.present;
        audio.refuseCapture = c.refuse;
        vortest::LogCapture log;
        EXPECT_EQ(page->StartAudioTest(), 0) << c.what;
        EXPECT_FALSE(page->IsTestRunning());
        EXPECT_EQ(page->StatusText()->text(), QString::fromUtf8(c.status)) << c.what;
        EXPECT_EQ(page->StatusText()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        EXPECT_TRUE(!log.lines(QStringLiteral("microphone test")).isEmpty()) << c.what;
    }
}

TEST_F(AudioPageTest, AMicrophoneThatVanishesMidTestEndsTheTestWithAMessage)
{
    auto page = OpenPage();
    ASSERT_EQ(page->StartAudioTest(), 1);
    audio.FeedTone(100, 8000);
    vortest::LogCapture log;
    // The checks wait for Pump, so the page may handle the loss from the event loop rather than
    // inside the callback.
    audio.capture->lost();
    wizardtest::Pump();
    EXPECT_FALSE(page->IsTestRunning());
    EXPECT_EQ(audio.capture, nullptr);
    EXPECT_EQ(page->StatusText()->text(), QString::fromUtf8("启动音频录音设备失败..."));
    EXPECT_EQ(page->LevelMeter()->value(), page->LevelMeter()->minimum());
    EXPECT_TRUE(!log.lines(QStringLiteral("stopped during the test")).isEmpty());
    // The next entry to the page tries again.
    EXPECT_EQ(page->StartAudioTest(), 1);
}

TEST_F(AudioPageTest, DraggingTheRecordingSliderSetsTheVolumeWhileDragging)
{
    auto page = OpenPage();
    ASSERT_EQ(page->StartAudioTest(), 1);
    BitmapSlider* slider = page->RecordSlider();
    EXPECT_EQ(slider->GetRangeMax(), 65535);
    EXPECT_EQ(slider->GetPos(), 65535);
    // x = 13 is far enough left to put the thumb at 0. The button is still down when the volume is
    // checked, so the change must reach the device during the drag and not on release.
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(13, 8));
    wizardtest::Pump();
    EXPECT_TRUE(slider->IsDragging());
    EXPECT_EQ(slider->GetPos(), 0);
    EXPECT_NEAR(audio.capture->volume, 0.0, 1e-6);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(13, 8));
    QTest::keyClick(page->PlaySlider(), Qt::Key_Home);
    wizardtest::Pump();
    EXPECT_NEAR(audio.playVolume, 0.0, 1e-6);
}

TEST_F(AudioPageTest, AVolumeChangedElsewhereMovesTheSlider)
{
    auto page = OpenPage();
    // A second mixer object on the same device acts as another program. It changes the speaker
    // line alone, so the recording slider has to stay at 65535.
    CMixerLine elsewhere;
    ASSERT_TRUE(elsewhere.Open(0));
    ASSERT_TRUE(elsewhere.SelectLine(kMixerSpeakerLine));
    ASSERT_TRUE(elsewhere.SetValue(20000));
    wizardtest::Pump();
    EXPECT_EQ(page->PlaySlider()->GetPos(), 20000);
    EXPECT_EQ(page->RecordSlider()->GetPos(), 65535);
}

TEST_F(AudioPageTest, TheTestButtonLoopsTheTestSoundUntilPressedAgain)
{
    auto page = OpenPage();
    vortest::LogCapture log;
    QTest::mouseClick(page->TestButton(), Qt::LeftButton);
    EXPECT_FALSE(audio.looping) << "without the file nothing plays";
    EXPECT_TRUE(!log.lines(QStringLiteral("TestSnd.wav cannot be read")).isEmpty());

    QFile sound(home.file("TestSnd.wav"));
    ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
    // Four bytes make the file readable, which is enough here; the loop is started without a valid
    // sound in it.
    sound.write("RIFF");
    sound.close();
    QTest::mouseClick(page->TestButton(), Qt::LeftButton);
    EXPECT_TRUE(audio.looping);
    EXPECT_EQ(audio.loopPath, home.file("TestSnd.wav"));
    EXPECT_EQ(audio.loopOutput, "spk-a");
    EXPECT_EQ(page->TestButton()->text(), QString::fromUtf8("停止测试"));
    QTest::mouseClick(page->TestButton(), Qt::LeftButton);
    EXPECT_FALSE(audio.looping);
    EXPECT_EQ(page->TestButton()->text(), QString::fromUtf8("测试放音"));

    QTest::mouseClick(page->TestButton(), Qt::LeftButton);
    page->StopAudioTest();
    EXPECT_FALSE(audio.looping);
    QTest::mouseClick(page->TestButton(), Qt::LeftButton);
    // Destroying the page without StopAudioTest must end the loop too; the case above covers the
    // stop.
    page.reset();
    EXPECT_FALSE(audio.looping) << "the sound ends with the wizard";
}

} // namespace

// "麦克风(&M):" shows "麦克风(M):" with the M underlined, and Alt+M goes to its list.
TEST_F(AudioPageTest, TheLabelsShortcutsReachTheirListsAndShowNoAmpersand)
{
    auto page = OpenPage();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    for (QLabel* label : page->findChildren<QLabel*>()) {
        // QLabel turns an ampersand into an underlined shortcut letter only when it has a buddy;
        // without one the & itself is shown.
        if (label->text().contains(u'&'))
            EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
    }
    QComboBox* speakers = nullptr;
    for (QComboBox* list : page->findChildren<QComboBox*>()) {
        if (list->geometry().top() == 74)
            speakers = list;
    }
    ASSERT_NE(speakers, nullptr);
    QTest::keyClick(page.get(), Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), speakers);
}
