#pragma once

#include "VoiceCodec.h"
#include "VoiceDevices.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CVoiceCapturePath;
class CVoiceKitChannel;
class CVoiceKitTicker;
class QThread;

// What the kit calls for every packet of a channel whose transport the program provides.
class CVoiceTransport {
public:
    virtual int SendPacket(int channel, const void* data, int length) = 0;
    virtual int SendRTCPPacket(int channel, const void* data, int length) = 0;

protected:
    ~CVoiceTransport() = default;
};

// Results of GIPSVE_GetLastError.
enum VoiceKitError {
    kVoiceErrNone = 0,
    kVoiceErrNotInitialised = 8001,
    kVoiceErrNoAudioDevice = 8002,
    kVoiceErrBadDevice = 8003,
    kVoiceErrBadChannel = 8004,
    kVoiceErrBadArgument = 8005,
    kVoiceErrCodecRefused = 8006,
    kVoiceErrNoSendCodec = 8007,
    kVoiceErrBadPacket = 8008,
};

// The sound devices a running talk needs and does not have, so the user can be told which.
struct VoiceDeviceTrouble {
    bool microphone = false; // a channel sends and the microphone could not be opened
    bool speaker = false;    // a channel plays and the speaker could not be opened
    bool none = false;       // the system offers no sound device at all
};

// The voice engine kit: one engine object with channels whose packets travel through the program's own
// transport. Microphone frames are echo-cancelled, noise-suppressed and Opus-encoded for every sending
// channel; received RTP packets wait in a jitter buffer per channel and are decoded, mixed and played.
// Every method returns -1 on failure (the reason then comes from GIPSVE_GetLastError) and may be called
// from any thread; the audio work runs on the kit's own thread, or on whichever thread calls ProcessFrame
// when the kit is stepped by hand.
class CVoiceKit {
public:
    enum class Clock {
        OwnThread, // the kit runs a 20 ms tick on a thread of its own between Init and Terminate
        Stepped,   // the owner calls ProcessFrame once for every 20 ms of audio
    };

    explicit CVoiceKit(std::shared_ptr<IVoiceDevices> devices, Clock clock = Clock::OwnThread);
    ~CVoiceKit();
    CVoiceKit(const CVoiceKit&) = delete;
    CVoiceKit& operator=(const CVoiceKit&) = delete;

    // Fails when the system offers neither a microphone nor a speaker.
    int GIPSVE_Init();
    // Stops the audio, closes the devices and deletes every channel.
    int GIPSVE_Terminate();
    int GIPSVE_GetLastError() const { return m_lastError; }

    int GIPSVE_SetAGCStatus(int mode);
    int GIPSVE_SetNetworkStatus(int type);
    int GIPSVE_SetECStatus(int on);
    // The devices the kit opens, for those that list them.
    IVoiceDevices& Devices() const { return *m_devices; }
    // Device indexes into IVoiceDevices' lists; -1 is the system's default device.
    int GIPSVE_SetSoundDevices(int waveIn, int waveOut, int flags);
    // Volumes from 0 to 255.
    int GIPSVE_SetSpeakerVolume(unsigned int level);
    int GIPSVE_GetSpeakerVolume();
    int GIPSVE_SetMicVolume(unsigned int level);
    int GIPSVE_GetMicVolume();
    // 0 to 9: the loudest sample of the last microphone frame.
    int GIPSVE_GetInputLevel();

    int GIPSVE_CreateChannel();
    int GIPSVE_DeleteChannel(int channel);
    int GIPSVE_EnableRTCP(int channel, int on);
    int GIPSVE_SetSendTransport(int channel, CVoiceTransport& transport);
    int GIPSVE_GetNofCodecs();
    int GIPSVE_GetCodec(int index, VoiceCodecInst& codec);
    int GIPSVE_SetSendCodec(int channel, const VoiceCodecInst& codec);
    int GIPSVE_StartSend(int channel);
    // Once it returns, the channel's transport is not called again until the next StartSend.
    int GIPSVE_StopSend(int channel);
    int GIPSVE_StartPlayout(int channel);
    int GIPSVE_StopPlayout(int channel);
    int GIPSVE_ReceivedRTPPacket(int channel, const void* data, int length);
    // 0 to 9: the loudest sample of the channel's last played frame.
    int GIPSVE_GetOutputLevel(int channel);

    // One 20 ms step: a microphone frame to every sending channel, a mixed frame to the speaker.
    void ProcessFrame();
    // Any thread; as the last step found the devices.
    VoiceDeviceTrouble DeviceTrouble() const;

private:
    struct OutgoingPacket {
        CVoiceTransport* transport;
        int channel;
        std::vector<std::uint8_t> bytes;
    };

    int Fail(int error);
    // Runs action on the channel under the lock; -1 (a bad channel) when there is none.
    template <typename Action>
    int OnChannel(int channel, Action action);
    void WaitForDelivery();
    void UpdateDevices();
    void CloseDevices();
    void Capture();
    void Playout();

    std::shared_ptr<IVoiceDevices> m_devices;
    Clock m_clock;

    mutable std::mutex m_mutex; // channels and settings
    std::map<int, std::unique_ptr<CVoiceKitChannel>> m_channels;
    int m_nextChannel = 0;
    bool m_initialised = false;
    bool m_echoControl = false;
    bool m_automaticGain = false;
    int m_inputDevice = -1;
    int m_outputDevice = -1;
    unsigned int m_speakerVolume = 255;
    unsigned int m_micVolume = 255;
    std::atomic<int> m_lastError{ kVoiceErrNone };
    std::atomic<int> m_inputLevel{ 0 };
    std::atomic<bool> m_inputFailed{ false };
    std::atomic<bool> m_outputFailed{ false };
    std::atomic<bool> m_noDevices{ false };

    // Held while packets go out, so that stopping a channel can wait until none is on its way.
    std::mutex m_deliveryMutex;
    std::atomic<std::thread::id> m_deliveringThread;

    // Audio thread only.
    std::unique_ptr<CVoiceCapturePath> m_capturePath;
    std::unique_ptr<IVoiceInput> m_input;
    std::unique_ptr<IVoiceOutput> m_output;
    int m_openInput = -2;
    int m_openOutput = -2;
    double m_appliedMicVolume = -1.0;
    double m_appliedSpeakerVolume = -1.0;
    std::vector<std::int16_t> m_played;

    std::unique_ptr<QThread> m_thread;
    CVoiceKitTicker* m_ticker = nullptr; // lives on m_thread
};

// The process's kit, made on first use with the devices SetVoiceKitDevices gave (the system's otherwise).
CVoiceKit& GetVoiceKit();
// For the process's kit; takes effect only before its first use.
void SetVoiceKitDevices(std::shared_ptr<IVoiceDevices> devices);
