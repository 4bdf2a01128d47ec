#pragma once

#include "CAvRelay.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

// Records what the hub asks of the engine; contexts are plain addresses that are never read.
class FakeVideoEngine final : public IVideoEngine {
public:
    struct Drawn {
        RemoteVideoContext* context;
        HWND window;
        std::vector<BYTE> bytes;
        int keepAspect;
    };

    void SetSink(IVideoSink* sink) override { this->sink = sink; }
    int StartCapture(int, int, int, int, HWND) override
    {
        ++starts;
        return startResult;
    }
    RemoteVideoContext* OpenRemote(int, int, int, HWND) override
    {
        ++opened;
        return reinterpret_cast<RemoteVideoContext*>(static_cast<uintptr_t>(0x1000 + opened));
    }
    void CloseRemote(RemoteVideoContext* context) override
    {
        if (context != nullptr)
            ++closed;
    }
    void StopCapture() override { ++stops; }
    void ShowLocal(const BYTE*, HWND window, const RECT&) override { localShown.push_back(window); }
    int ProbeDevice() override { return 1; }
    void ShowRemoteFrame(RemoteVideoContext* context, HWND window, const RECT&, const BYTE* bytes, int length,
                         int keepAspect) override
    {
        drawn.push_back({context, window, std::vector<BYTE>(bytes, bytes + length), keepAspect});
    }
    void Reserved(int, int, int, int) override {}

    IVideoSink* sink = nullptr;
    int startResult = 1;
    int starts = 0;
    int stops = 0;
    int opened = 0;
    int closed = 0;
    std::vector<HWND> localShown;
    std::vector<Drawn> drawn;
};

// The main window's side of the hub: every slice sent, with its header, as the peer would receive it.
class FakeHubOwner final : public IAvRelayOwner {
public:
    struct Sent {
        DWORD roomId;
        DWORD peerUid;
        std::vector<BYTE> datagram;
    };

    explicit FakeHubOwner(DWORD uid) : uid(uid) {}

    DWORD AvOwnUid() override { return uid; }
    HWND AvWindowHandle() override { return 1; }
    int SendMediaToPeer(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length, int frameId, int count,
                         int index) override
    {
        Sent sent{roomId, peerUid, std::vector<BYTE>(AV_SLICE_HEADER_LENGTH)};
        AvSliceWriteHeader(sent.datagram.data(),
                           {static_cast<BYTE>(frameId), static_cast<BYTE>(count), static_cast<BYTE>(index)});
        sent.datagram.insert(sent.datagram.end(), bytes, bytes + length);
        if (forward)
            forward(sent);
        std::lock_guard lock(mutex);
        slices.push_back(std::move(sent));
        changed.notify_all();
        return 1;
    }
    int SendVoiceToPeer(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length) override
    {
        std::lock_guard lock(mutex);
        voice.push_back({roomId, peerUid, std::vector<BYTE>(bytes, bytes + length)});
        return 1;
    }

    // The slices sent so far once count have come (or after a generous bound, to fail rather than hang).
    std::vector<Sent> WaitForSlices(size_t count)
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return slices.size() >= count; });
        return slices;
    }

    DWORD uid;
    // Called on the hub's sender thread with each slice, before it is recorded.
    std::function<void(const Sent&)> forward;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Sent> slices;
    std::vector<Sent> voice;
};
