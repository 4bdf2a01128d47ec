#pragma once

#include "WinTypes.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CVoiceChannel;
class CVoiceKit;

// Drives the voice kit for the media hub: initialises it once (automatic gain off, speaker and microphone
// volume 180), keeps one CVoiceChannel per (room id, peer uid) and forwards the few global settings.
class CVoiceEngineOwner {
public:
    // Where every outgoing voice packet goes, on the kit's thread; the main window's sender in the program.
    using VoiceSender = std::function<void(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length)>;

    // Uses the process's kit.
    CVoiceEngineOwner();
    explicit CVoiceEngineOwner(CVoiceKit& kit);
    virtual ~CVoiceEngineOwner();
    CVoiceEngineOwner(const CVoiceEngineOwner&) = delete;
    CVoiceEngineOwner& operator=(const CVoiceEngineOwner&) = delete;

    // False when the kit could not be initialised (logged); channels can still be asked for.
    virtual bool Init();
    virtual void Terminate();
    // 0, or -1 when the kit refused.
    virtual int SetAgc(int mode);
    // 0, or the kit's error code when it refused.
    virtual int SetSoundDevices(int waveInDevice, int waveOutDevice);
    virtual void SetEchoCancel(bool on);
    virtual int GetInputLevel();
    virtual void SetSpeakerVolume(int level);
    virtual int GetSpeakerVolume();
    virtual void SetMicVolume(int level);
    virtual int GetMicVolume();

    // Opens the pair's channel unless one is open already.
    void AddChannel(DWORD roomId, DWORD peerUid);
    void RemoveChannel(DWORD roomId, DWORD peerUid);
    void RemoveAllChannels();
    // Hands a received packet to the pair's channel; dropped when there is none.
    void OnReceivedRtp(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length);
    // The level of what the pair's channel plays (0 to 9); 0 without a channel.
    int GetOutputLevel(DWORD roomId, DWORD peerUid);
    std::size_t ChannelCount() const;

    // Without a sender, outgoing packets are dropped.
    void SetVoiceSender(VoiceSender sender);
    void SendVoice(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length);

    CVoiceKit& Kit() { return m_kit; }

private:
    std::vector<std::unique_ptr<CVoiceChannel>>::iterator Find(DWORD roomId, DWORD peerUid);

    mutable std::mutex m_mutex; // the channel list
    std::vector<std::unique_ptr<CVoiceChannel>> m_channels;
    CVoiceKit& m_kit;
    std::mutex m_senderMutex;
    std::shared_ptr<const VoiceSender> m_sender;
};
