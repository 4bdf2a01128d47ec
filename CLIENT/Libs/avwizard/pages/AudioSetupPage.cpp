/*
 * Lets the user choose a microphone and speakers, set both volumes and hear the microphone played
 * back. The constructor fills the lists from the audio backend and ties the two sliders to mixer
 * lines: slider messages write the mixer, and mixer messages move the sliders. StartAudioTest
 * selects the stored devices, hands their ids to the engine and keeps the channel it returns.
 * Recorded blocks then arrive in OnRecordedBlock, which plays them and drives the level meter. The
 * store links a stop to the next start, so a new selection has to be saved before the test starts
 * again.
 */
#include "AudioSetupPage.h"

#include "AppFolder.h"
#include "AudioBackend.h"
#include "BitmapSlider.h"
#include "MyButton.h"
#include "StoredChoices.h"
#include "WizardBitmaps.h"

#include <QComboBox>
#include <QDebug>
#include <QFile>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace avwizard {

namespace {

// The ids come in list order, so a position in the result is also a row of the list.
std::vector<std::string> ListIds(const QComboBox& list)
{
    std::vector<std::string> ids;
    for (int i = 0; i < list.count(); ++i)
        ids.push_back(list.itemData(i).toByteArray().toStdString());
    return ids;
}

// The id travels as item data, so sorting by the visible text cannot part a device from its id.
// The stable sort keeps devices with equal descriptions in the backend's order. An empty list ends
// with no current entry (-1).
void Fill(QComboBox& list, std::vector<AudioDeviceEntry> devices, bool sorted)
{
    if (sorted) {
        std::stable_sort(devices.begin(), devices.end(), [](const AudioDeviceEntry& a, const AudioDeviceEntry& b) {
            return a.description.localeAwareCompare(b.description) < 0;
        });
    }
    for (const AudioDeviceEntry& device : devices)
        list.addItem(device.description, QByteArray::fromStdString(device.id));
    list.setCurrentIndex(list.count() ? 0 : -1);
}

// With nothing selected, -1 and an empty id are stored.
void StoreSelection(const QComboBox& list, const char* indexName, const char* idName)
{
    WriteChoice(indexName, list.currentIndex());
    WriteChoiceText(idName, list.currentIndex() < 0 ? std::string()
                                                     : list.currentData().toByteArray().toStdString());
}

// Row and id are both handed to ChooseStoredDevice, since a row alone can point elsewhere once
// devices come or go. An empty list is left untouched.
void SelectStored(QComboBox& list, const char* indexName, const char* idName)
{
    const std::optional<int> index = ReadChoice(indexName);
    const std::optional<std::string> id = ReadChoiceText(idName);
    if (index && (*index < 0 || *index >= list.count()) && !id)
        qInfo("the stored %s %d names no device; the first one is taken", indexName, *index);
    if (list.count())
        list.setCurrentIndex(ChooseStoredDevice(index, id, ListIds(list)));
}

} // namespace

AudioSetupPage::AudioSetupPage(QWidget* parent) : WizardPageDialog(parent)
{
    AddLabel(QString::fromUtf8("音频设置"), 16, 10);
    QLabel* microphone = AddLabel(QString::fromUtf8("麦克风(&M):"), 16, 44);
    m_microphones = new QComboBox(this);
    m_microphones->setGeometry(100, 40, 270, 24);
    microphone->setBuddy(m_microphones);
    QLabel* speaker = AddLabel(QString::fromUtf8("扬声器(&S):"), 16, 78);
    m_speakers = new QComboBox(this);
    m_speakers->setGeometry(100, 74, 270, 24);
    speaker->setBuddy(m_speakers);

    AddLabel(QString::fromUtf8("麦克风音量调节:"), 16, 116);
    m_recordSlider = new BitmapSlider(IDC_AUDIO_RECORD_VOLUME, hwnd(), this);
    m_recordSlider->move(40, 138);
    m_level = new QProgressBar(this);
    m_level->setGeometry(42, 162, 298, 12);
    m_level->setTextVisible(false);
    m_level->setValue(m_level->minimum());
    AddLabel(QString::fromUtf8("扬声器音量调节:"), 16, 190);
    m_playSlider = new BitmapSlider(IDC_AUDIO_PLAY_VOLUME, hwnd(), this);
    m_playSlider->move(40, 212);

    m_testButton = new IconButton(QString::fromUtf8("测试放音"), this);
    m_testButton->setGeometry(270, 244, 100, 26);
    m_status = AddLabel(QString(), 16, 290);
    m_status->setFixedWidth(350);
    QPalette red = m_status->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    m_status->setPalette(red);

    for (BitmapSlider* slider : { m_recordSlider, m_playSlider }) {
        slider->SetBitmapChannel(IDB_SLIDER_CHANNEL, IDB_SLIDER_CHANNEL_ON, false);
        slider->SetBitmapThumb(IDB_SLIDER_THUMB, IDB_SLIDER_THUMB_DRAG, true, BitmapSlider::kKeyFromPixel, 0, 0);
        slider->DrawFocusRect(false);
        // This range remains when the slider's mixer line cannot be opened; otherwise BindMixer,
        // called further down, replaces it.
        slider->SetRange(0, 100);
        slider->SetPos(0);
        slider->SetMargin(2, 3, 2, 0);
    }
    m_testButton->SetFlat(false);
    m_testButton->DrawTransparent();

    IAudioBackend& backend = CurrentAudioBackend();
    Fill(*m_microphones, backend.Inputs(), false);
    Fill(*m_speakers, backend.Outputs(), true);
    if (!m_microphones->count())
        qInfo("no microphone found");
    if (!m_speakers->count())
        qInfo("no speakers found");

    BindMixer(m_playMixer, kMixerSpeakerLine, *m_playSlider, false);
    BindMixer(m_recordMixer, kMixerRecordingLine, *m_recordSlider, true);

    m_engine.SetSink(this);
    // The channel is zeroed here so that a later StopAudioTest does not stop and close it again.
    m_engine.SetLostHandler([this] {
        m_channel = 0;
        m_level->setValue(m_level->minimum());
        FailTest("启动音频录音设备失败...");
    });

    // The activated signal comes from the user's choice and not from setCurrentIndex, so the
    // selection made by LoadAudioChoices during a start does not call OnMicrophoneChanged again.
    connect(m_microphones, &QComboBox::activated, this, [this] { OnMicrophoneChanged(); });
    connect(m_testButton, &QPushButton::clicked, this, [this] { OnTestSound(); });
}

AudioSetupPage::~AudioSetupPage()
{
    // The looping sound would go on with no button left to stop it.
    StopTestSound();
}

// If the line cannot be opened or selected, the slider keeps the range and position it had. The
// meter takes over the recording line's range, which is also the limit OnRecordedBlock clamps to.
void AudioSetupPage::BindMixer(CMixerLine& mixer, int line, BitmapSlider& slider, bool meter)
{
    if (!mixer.Open(hwnd()) || !mixer.SelectLine(line))
        return;
    slider.SetRange(static_cast<int>(mixer.Minimum()), static_cast<int>(mixer.Maximum()));
    if (meter) {
        m_level->setRange(static_cast<int>(mixer.Minimum()), static_cast<int>(mixer.Maximum()));
        m_level->setValue(m_level->minimum());
    }
    // Position 0 stands if the line's current value cannot be read.
    slider.SetPos(0);
    DWORD value = 0;
    if (mixer.GetValue(&value))
        slider.SetPos(static_cast<int>(value));
}

void AudioSetupPage::LoadAudioChoices()
{
    SelectStored(*m_microphones, kAudioCaptureDevice, kAudioCaptureDeviceId);
    SelectStored(*m_speakers, kAudioPlayerDevice, kAudioPlayerDeviceId);
    // From here on SaveAudioChoices may write, because the lists now reflect the stored choices.
    m_choicesLoaded = true;
}

void AudioSetupPage::SaveAudioChoices()
{
    // Before the page has read the stored choices, its lists show only their first entries.
    if (!m_choicesLoaded)
        return;
    StoreSelection(*m_microphones, kAudioCaptureDevice, kAudioCaptureDeviceId);
    StoreSelection(*m_speakers, kAudioPlayerDevice, kAudioPlayerDeviceId);
}

// Clearing m_testRunning lets the next StartAudioTest try again instead of reporting a test that
// already runs.
void AudioSetupPage::FailTest(const char* text)
{
    qWarning("microphone test: %s", text);
    m_status->setText(QString::fromUtf8(text));
    m_status->show();
    m_testRunning = false;
}

int AudioSetupPage::StartAudioTest()
{
    if (m_testRunning)
        return 1;
    // This overwrites the current selection with the stored one, so a choice made in the lists
    // must have been saved before the test starts.
    LoadAudioChoices();
    if (m_microphones->currentIndex() < 0) {
        FailTest("启动音频设备失败...");
        return 0;
    }
    // A missing microphone ends the start above, but missing speakers are passed on as an empty
    // id.
    m_engine.SetDevices(m_microphones->currentData().toByteArray().toStdString(),
                        m_speakers->currentIndex() < 0 ? std::string()
                                                       : m_speakers->currentData().toByteArray().toStdString());
    if (!m_engine.InitRecord(hwnd())) {
        FailTest("初始化音频录音设备失败...");
        return 0;
    }
    m_channel = m_engine.Start(10);
    if (!m_channel) {
        FailTest("启动音频录音设备失败...");
        return 0;
    }
    m_testRunning = true;
    m_status->clear();
    return 1;
}

// If the backend cannot stop the loop, flag and caption stay as they are, and the next click on
// the button tries to stop it again.
void AudioSetupPage::StopTestSound()
{
    if (!m_soundPlaying || !CurrentAudioBackend().StopLoop())
        return;
    m_soundPlaying = false;
    m_testButton->setText(QString::fromUtf8("测试放音"));
}

// Without an open channel this still resets the meter and saves the choices, so it can be called
// when no test runs. The channel is stopped before it is closed.
int AudioSetupPage::StopAudioTest()
{
    StopTestSound();
    if (m_channel) {
        m_engine.Stop(m_channel);
        m_engine.Close(m_channel);
        m_channel = 0;
    }
    m_level->setValue(m_level->minimum());
    SaveAudioChoices();
    m_testRunning = false;
    return 1;
}

// The order matters: stopping saves the new selection, and starting reads it back from the store.
// StartAudioTest alone would return at once while the test still runs.
void AudioSetupPage::OnMicrophoneChanged()
{
    StopAudioTest();
    StartAudioTest();
}

// The button is a toggle; m_soundPlaying tells which half applies, and it changes after the
// backend has succeeded, so a failed start leaves the caption alone.
void AudioSetupPage::OnTestSound()
{
    if (m_soundPlaying) {
        StopTestSound();
        return;
    }
    // The file name is appended directly, so the folder must already end with a separator.
    const QString path = QString::fromStdString(GetAppFolder()) + "TestSnd.wav";
    // The file is opened just to prove it readable; the temporary QFile closes it again before
    // PlayLoop gets the path.
    if (!QFile::exists(path) || !QFile(path).open(QIODevice::ReadOnly)) {
        qWarning("the test sound %s cannot be read", qPrintable(path));
        return;
    }
    const std::string speakers =
        m_speakers->currentIndex() < 0 ? std::string() : m_speakers->currentData().toByteArray().toStdString();
    if (!CurrentAudioBackend().PlayLoop(path, speakers, MixerVolume(kMixerSpeakerLine))) {
        qWarning("the test sound %s cannot be played", qPrintable(path));
        return;
    }
    m_soundPlaying = true;
    m_testButton->setText(QString::fromUtf8("停止测试"));
}

// Playback comes first and does not depend on m_testRunning; the flag guards the meter alone.
void AudioSetupPage::OnRecordedBlock(const BYTE* data, int length)
{
    m_engine.PlayBlock(m_channel, data, length);
    if (!m_testRunning)
        return;
    // A sample takes two bytes, and at most the first 80 are measured. A block of 100 bytes gives
    // 50 samples.
    const int samples = std::min(length / 2, 80);
    long sum = 0;
    for (int i = 0; i < samples; ++i) {
        std::int16_t sample;
        // Copying avoids reading a 16-bit value through a byte pointer that may not be aligned for
        // it.
        std::memcpy(&sample, data + 2 * i, sizeof sample);
        sum += std::abs(static_cast<int>(sample));
    }
    // With 80 samples the level is 25 times their mean amplitude: a mean of 1000 gives a sum of
    // 80000, and 80000 * 50 / 160 = 25000. The largest sum, 80 * 32768, times 50 still fits a
    // 32-bit long. A shorter block reads lower, as the divisor stays the same.
    m_level->setValue(static_cast<int>(std::min<long>(m_level->maximum(), sum * 50 / 160)));
}

void AudioSetupPage::OnSliderMoved(int controlId, int position)
{
    // Negative positions become 0, because the cast to the unsigned DWORD would turn -1 into a
    // huge volume.
    if (controlId == IDC_AUDIO_RECORD_VOLUME)
        m_recordMixer.SetValue(static_cast<DWORD>(std::max(position, 0)));
    else if (controlId == IDC_AUDIO_PLAY_VOLUME)
        m_playMixer.SetValue(static_cast<DWORD>(std::max(position, 0)));
}

// Handle and control id must both match, so changes to other controls are ignored. The message
// names just the control, so the new value is read from the line.
void AudioSetupPage::OnMixerControlChange(UINT_PTR mixer, DWORD control)
{
    CMixerLine* line = nullptr;
    BitmapSlider* slider = nullptr;
    if (mixer == m_playMixer.MixerHandle() && control == m_playMixer.ControlId())
        line = &m_playMixer, slider = m_playSlider;
    else if (mixer == m_recordMixer.MixerHandle() && control == m_recordMixer.ControlId())
        line = &m_recordMixer, slider = m_recordSlider;
    DWORD value = 0;
    if (line && line->GetValue(&value))
        slider->SetPos(static_cast<int>(value));
}

LRESULT AudioSetupPage::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Handling the moving message as well as the moved one lets the volume follow the thumb during
    // a drag.
    if (msg == WM_BITMAPSLIDER_MOVING || msg == WM_BITMAPSLIDER_MOVED)
        OnSliderMoved(static_cast<int>(wParam), static_cast<int>(lParam));
    else if (msg == MM_MIXM_CONTROL_CHANGE)
        OnMixerControlChange(static_cast<UINT_PTR>(wParam), static_cast<DWORD>(lParam));
    return 0;
}

} // namespace avwizard
