#pragma once

#include "AvSenderSignal.h"
#include "AvStreamEntries.h"
#include "RepeatedCondition.h"
#include "VideoEngine.h"
#include "VoiceEngineOwnerHolder.h"
#include "WinTypes.h"

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

struct PacketRing;
class CVoiceKit;

// What the hub refused, for traces and tests.
struct AvRelayCounters {
    DWORD droppedFrames = 0;
    DWORD droppedSlices = 0;
    DWORD unservedPeers = 0;
};

// The program's media hub: it runs the camera while a stream needs the local picture, sends each encoded
// local frame in slices to every receiving peer from its own sender thread, reassembles and draws the
// video peers send, and keeps one voice channel per (room, peer).
class CAvRelay final : public IVideoSink {
public:
    // Waits of the user-interface thread (before the camera stops); tests pass one that returns at once.
    using Sleeper = std::function<void(int milliseconds)>;

    explicit CAvRelay(Sleeper sleeper = {});
    virtual ~CAvRelay();
    CAvRelay(const CAvRelay&) = delete;
    CAvRelay& operator=(const CAvRelay&) = delete;

    // The process's engine and voice kit unless others are given. The sound devices and the volume lines
    // open on first use (OpenVoice), not here: a user who never talks never loads the sound libraries.
    int Init(IAvRelayOwner* owner, IVideoEngine* engine = nullptr, CVoiceKit* kit = nullptr);
    // Starts the voice kit on its devices and opens the volume lines over it, once.
    void OpenVoice();

    int AddVideoReceiver(std::unique_ptr<AvVideoEntry> entry);
    void RemoveVideoReceiver(DWORD roomId, DWORD peerUid, DWORD local);
    int AddAudioReceiver(std::unique_ptr<AvAudioEntry> entry);
    void RemoveAudioReceiver(DWORD roomId, DWORD peerUid, DWORD send);
    void SetVideoRect(DWORD roomId, DWORD peerUid, const RECT& localRect, const RECT& remoteRect, DWORD local,
                      HWND window);
    // The window and rectangles of the first entry with that room id, peer uid and local value; false when
    // there is none.
    bool FindVideoEntry(DWORD roomId, DWORD peerUid, DWORD local, HWND* window, RECT* localRect, RECT* remoteRect);
    // The keep-aspect switch of the first entry with that room id, peer uid and send value.
    bool SetVideoKeepAspect(DWORD roomId, DWORD peerUid, DWORD send, DWORD keepAspect);
    DWORD TakeVideoBytes(DWORD roomId, DWORD peerUid, DWORD send);
    RemoteVideoContext* OpenRemoteVideo(int width, int height, HWND window);
    bool IsBusy() const;
    int ReopenDevices(int mode);
    // Conference recordings are not written: the data is accepted and dropped.
    int OnRecordData(DWORD, DWORD, int, const char*, const char*) { return 0; }
    void SetEchoCancel(bool on);
    // The sound devices the talks need and could not open (opening them first).
    VoiceDeviceTrouble AudioDeviceTrouble();

    void OnReceivedAudio(DWORD peerUid, const BYTE* bytes, int length);
    void OnReceivedVideo(DWORD peerUid, const BYTE* bytes, int length);

    void OnEncodedFrame(const BYTE* bytes, int length, int reserved) override;
    void OnLocalFrame(const BYTE* picture) override;

    AvRelayCounters Counters() const;
    int LocalVideoUsers() const { return m_localVideoUsers.load(); }
    int AudioSenders() const { return m_audioSenders; }
    size_t VideoEntryCount();
    size_t AudioEntryCount();

private:
    using VideoList = std::list<std::unique_ptr<AvVideoEntry>>;

    void StartLocalCapture();
    void StopLocalCapture();
    void ReleaseEntry(AvVideoEntry& entry);
    void SenderLoop();
    void SendFrame(const BYTE* frame, int length, int frameId);
    void SendToPeer(DWORD roomId, DWORD peerUid, const BYTE* frame, int length, int frameId);
    void DeliverSlice(AvVideoEntry& entry, const AvSliceHeader& header, const BYTE* payload, int length);
    void DropSlice(const char* why, DWORD peerUid);

    Sleeper m_sleep;
    IAvRelayOwner* m_owner = nullptr;
    IVideoEngine* m_engine = nullptr;
    PacketRing* m_ring = nullptr;

    std::mutex m_videoLock;
    std::mutex m_audioLock;
    VideoList m_videoEntries;
    std::list<std::unique_ptr<AvAudioEntry>> m_audioEntries;

    std::atomic<DWORD> m_sentBytes{0};
    std::atomic<int> m_stopping{0};
    std::atomic<int> m_localVideoUsers{0};
    std::atomic<int> m_listBusy{0};
    std::atomic<int> m_frameId{0};
    int m_audioSenders = 0;
    int m_captureResult = 0;
    int m_voiceReady = 0;
    int m_savedFrameId = 0;
    bool m_mixerOpened = false;
    bool m_echoCancel = false;
    CVoiceKit* m_kit = nullptr;
    VoiceEngineOwnerHolder m_voice;

    mutable std::mutex m_countLock;
    AvRelayCounters m_counters;
    // A peer's dropped slices are logged once, then counted until one of its slices is taken.
    CRepeatedCondition m_dropRuns;

    AvSenderSignal m_wake;
    std::thread m_sender;
};
