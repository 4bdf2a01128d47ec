#pragma once

#include "AudioTestEngine.h"
#include "MixerLine.h"
#include "WizardPageDialog.h"

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QProgressBar;

namespace avwizard {

class BitmapSlider;
class IconButton;

// Control ids of the audio page.
inline constexpr int IDC_AUDIO_MICROPHONE = 16004;
inline constexpr int IDC_AUDIO_SPEAKER = 16005;
inline constexpr int IDC_AUDIO_RECORD_VOLUME = 16006;
inline constexpr int IDC_AUDIO_PLAY_VOLUME = 16007;
inline constexpr int IDC_AUDIO_TEST_SOUND = 16008;
inline constexpr int IDC_AUDIO_LEVEL = 16010;
inline constexpr int IDC_AUDIO_STATUS = 16018;

// Page 2: microphone and speakers, their volumes on two sliders that act on the mixer, a looped test
// sound, and the microphone loopback test with its level meter. The device choices are stored whenever
// the test stops, once the page has read them.
class AudioSetupPage final : public WizardPageDialog, private IAudioTestSink {
public:
    explicit AudioSetupPage(QWidget* parent);
    ~AudioSetupPage() override;

    // 1 when the test runs (or already ran), 0 when it cannot start (the status line says why).
    int StartAudioTest();
    // Stops the test sound and the test, and stores the device choices; 1.
    int StopAudioTest();

    void LoadAudioChoices();
    void SaveAudioChoices();

    void OnMicrophoneChanged();
    void OnTestSound();

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    bool IsTestRunning() const { return m_testRunning; }
    bool IsSoundPlaying() const { return m_soundPlaying; }
    QComboBox* MicrophoneList() const { return m_microphones; }
    QComboBox* SpeakerList() const { return m_speakers; }
    BitmapSlider* RecordSlider() const { return m_recordSlider; }
    BitmapSlider* PlaySlider() const { return m_playSlider; }
    QProgressBar* LevelMeter() const { return m_level; }
    QLabel* StatusText() const { return m_status; }
    IconButton* TestButton() const { return m_testButton; }

private:
    void OnRecordedBlock(const BYTE* data, int length) override;
    void OnSliderMoved(int controlId, int position);
    void OnMixerControlChange(UINT_PTR mixer, DWORD control);
    void BindMixer(CMixerLine& mixer, int line, BitmapSlider& slider, bool meter);
    void FailTest(const char* text);
    void StopTestSound();

    QComboBox* m_microphones;
    QComboBox* m_speakers;
    IconButton* m_testButton;
    BitmapSlider* m_recordSlider;
    BitmapSlider* m_playSlider;
    QProgressBar* m_level;
    QLabel* m_status;
    CMixerLine m_playMixer;
    CMixerLine m_recordMixer;
    bool m_soundPlaying = false;
    bool m_testRunning = false;
    bool m_choicesLoaded = false;
    CAudioTestEngine m_engine;
    int m_channel = 0;
};

} // namespace avwizard
