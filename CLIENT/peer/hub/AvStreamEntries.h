#pragma once

#include "AvSlice.h"
#include "WinTypes.h"

#include <memory>

struct RemoteVideoContext;

// Each encoded frame stays below this, and so does the reassembly buffer of a received stream.
constexpr int AV_VIDEO_FRAME_MAX = 10240;

// One video stream a chat or conference window shows or sends; the hub owns it once added.
struct AvVideoEntry {
    DWORD roomId = 0;
    DWORD peerUid = 0;
    HWND window = 0;
    RECT localRect{};
    RECT remoteRect{};
    DWORD local = 0;
    DWORD send = 0;
    DWORD preview = 0;
    RemoteVideoContext* display = nullptr;
    DWORD receivedBytes = 0;
    DWORD currentFrameId = 0;
    DWORD created = 0;
    // None for a pure sending entry.
    std::unique_ptr<AvFrameAssembler> frame;
    DWORD keepAspect = 0;
};

// One audio stream: send 1 only marks that the local voice goes out, send 0 is a two-way voice stream.
struct AvAudioEntry {
    DWORD roomId = 0;
    DWORD peerUid = 0;
    DWORD send = 0;
    DWORD receive = 0;
    DWORD created = 0;
};

// What the hub needs of the main window: the own uid and the sender that picks the peer's direct link,
// the conference link or the relay for each slice and each voice packet. Slices are sent from the hub's
// sender thread.
class IAvRelayOwner {
public:
    virtual DWORD AvOwnUid() = 0;
    virtual HWND AvWindowHandle() = 0;
    // 1 sent, 0 not.
    virtual int SendMediaToPeer(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length, int frameId, int count,
                                 int index) = 0;
    virtual int SendVoiceToPeer(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length) = 0;

protected:
    ~IAvRelayOwner() = default;
};
