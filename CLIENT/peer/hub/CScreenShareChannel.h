#pragma once

#include "AvSenderSignal.h"
#include "AvSlice.h"
#include "RepeatedCondition.h"
#include "WinTypes.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

struct PacketRing;
struct ScreenDisplay;

// Each compressed screen frame stays below this; a displaying receiver collects up to the buffer size.
constexpr int SCREEN_FRAME_MAX = 61440;
constexpr int SCREEN_BUFFER_SIZE = 102400;
// Byte 3 of a screen slice's header: the slice is for the whole room.
constexpr BYTE SCREEN_SLICE_ROOM_FLAG = 64;

class CScreenShareChannel;

// Captures, compresses, decodes and draws screens for the channel.
class IScreenEngine {
public:
    virtual ~IScreenEngine() = default;
    virtual void SetFrameSink(int capture, CScreenShareChannel* channel) = 0;
    // A capture handle, or 0 when the capture cannot start.
    virtual int StartCapture(HWND parent, const RECT& area) = 0;
    virtual ScreenDisplay* OpenDisplay(HWND window, const RECT& rect) = 0;
    virtual void MoveDisplay(ScreenDisplay* display, const RECT& rect) = 0;
    virtual void ShowFrame(ScreenDisplay* display, HWND window, const BYTE* bytes, int length, const RECT& rect) = 0;
    virtual void StopCapture(int capture, HWND parent) = 0;
    virtual void CloseDisplay(ScreenDisplay* display) = 0;
    virtual int Query(ScreenDisplay* display, int value) = 0;
};

// Where screen slices leave: the main window's sender (direct link, conference link or relay).
class IScreenShareOwner {
public:
    virtual int SendDataToPeer(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length, int frameId, int count,
                               int index) = 0;

protected:
    ~IScreenShareOwner() = default;
};

// One screen stream: send 1 sends the local screen to the peer (or the room with uid 0), send 0 shows
// the screen a peer (or the room) shares.
struct ScreenReceiverEntry {
    DWORD roomId = 0;
    DWORD peerUid = 0;
    HWND window = 0;
    DWORD send = 0;
    RECT rect{};
    ScreenDisplay* display = nullptr;
    DWORD receivedBytes = 0;
    DWORD currentFrameId = 0;
    std::unique_ptr<AvFrameAssembler> frame;
};

struct ScreenShareCounters {
    DWORD droppedFrames = 0;
    DWORD droppedSlices = 0;
};

// Shares the local screen in slices with every sending receiver and shows the screens peers share.
// Without an engine nothing is captured or shown and received slices are dropped.
class CScreenShareChannel {
public:
    // Waits of the user-interface thread (before the capture stops); tests pass one that returns at once.
    using Sleeper = void (*)(int milliseconds);

    explicit CScreenShareChannel(Sleeper sleeper = nullptr);
    virtual ~CScreenShareChannel();
    CScreenShareChannel(const CScreenShareChannel&) = delete;
    CScreenShareChannel& operator=(const CScreenShareChannel&) = delete;

    void SetOwner(IScreenShareOwner* owner, HWND window);
    // The engine must outlive the channel or be detached (nullptr) first.
    void SetEngine(IScreenEngine* engine);

    void AddReceiver(std::unique_ptr<ScreenReceiverEntry> entry);
    // A receiver of a window's page: one that shows a peer's screen (direction 0, with a window) gets a
    // display and a frame assembler.
    void AddPageReceiver(DWORD roomId, DWORD peerUid, HWND window, const RECT& rect, DWORD direction);
    void RemoveReceiver(DWORD roomId, DWORD peerUid, DWORD send);
    void UpdateReceiver(DWORD roomId, DWORD peerUid, const RECT& rect, DWORD send);
    ScreenDisplay* OpenDisplay(HWND window, const RECT& rect);
    void SetReceiverFrameId(DWORD roomId, DWORD peerUid, DWORD send, DWORD value);
    int ForwardToSink(DWORD roomId, DWORD peerUid, int value);

    // The engine's frame callback, on its capture thread.
    virtual void OnScreenFrame(const BYTE* bytes, int length, int reserved);
    void OnSlice(DWORD peerUid, const BYTE* bytes, int length);

    ScreenShareCounters Counters() const;
    bool Capturing() const;

private:
    void StartScreenCapture();
    void StopScreenCapture();
    void ReleaseEntry(ScreenReceiverEntry& entry);
    void SenderLoop();
    void SendFrame(const BYTE* frame, int length, int frameId);
    void CountDroppedSlice(const char* why, DWORD peerUid);

    Sleeper m_sleep;
    IScreenShareOwner* m_owner = nullptr;
    HWND m_window = 0;
    IScreenEngine* m_engine = nullptr;
    PacketRing* m_ring = nullptr;
    RECT m_captureRect{};

    mutable std::mutex m_lock;
    std::list<std::unique_ptr<ScreenReceiverEntry>> m_receivers;
    int m_sendingReceivers = 0;
    int m_capture = 0;
    std::atomic<int> m_closing{0};
    std::atomic<int> m_frameId{0};
    mutable std::mutex m_countLock;
    ScreenShareCounters m_counters;
    // A peer's dropped slices are logged once, then counted until one of its slices is taken.
    CRepeatedCondition m_dropRuns;

    AvSenderSignal m_wake;
    std::thread m_sender;
};
