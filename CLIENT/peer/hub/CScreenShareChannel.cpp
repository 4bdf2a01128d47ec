/*
 * Sends the captured local screen to a list of receivers and draws the screens that arrive from
 * peers. Captured frames go from the engine's callback through a ring to a sender thread, which
 * cuts them into slices and hands these to the owner for the sending receivers. Arriving slices
 * are matched to a showing receiver, collected into a frame and drawn by the engine. The receiver
 * list, engine, owner and capture handle share one lock; the drop counters have their own. The
 * engine has to be set before the first sending receiver is added, because capture starts when the
 * sender count leaves zero.
 */
#include "CScreenShareChannel.h"

#include "PacketRing.h"

#include <QLoggingCategory>

#include <vector>

Q_LOGGING_CATEGORY(lcScreenShare, "vorlan.peer.screen")

namespace {

constexpr int FRAME_RING_SLOTS = 3;
constexpr int CAPTURE_STOP_DELAY_MS = 30;
constexpr int SENDER_IDLE_MS = 200;
constexpr int SLICE_GAP_MS = 8;
constexpr int LAST_SLICE_GAP_MS = 5;
constexpr int FRAME_ID_WINDOW = 250;
// The area a capture covers: a window of 600 x 400 with its frame and caption.
constexpr RECT CAPTURE_AREA{0, 0, 600 + 2 * 4, 400 + 23 + 2 * 4};

} // namespace

CScreenShareChannel::CScreenShareChannel(Sleeper sleeper)
    : m_sleep(sleeper != nullptr ? sleeper : AvSleep), m_captureRect(CAPTURE_AREA),
      m_dropRuns(lcScreenShare(), QtDebugMsg,
                 [](std::uint64_t peer) { return QStringLiteral("screen slices dropped from %1").arg(peer); })
{
    if (!PacketRingCreate(&m_ring, FRAME_RING_SLOTS, SCREEN_FRAME_MAX))
        qCWarning(lcScreenShare) << "frame ring could not be made";
    // Started last, because SenderLoop reads the ring and the wake signal at once.
    m_sender = std::thread([this] { SenderLoop(); });
}

// The order matters: the sender thread is joined before the entries go, and the ring is freed last
// because both the sender and OnScreenFrame use it. The join comes before taking m_lock, since
// SendFrame needs that lock to finish.
CScreenShareChannel::~CScreenShareChannel()
{
    m_closing = 1;
    m_wake.Quit();
    m_sender.join();
    {
        std::lock_guard lock(m_lock);
        for (auto& entry : m_receivers)
            ReleaseEntry(*entry);
        m_receivers.clear();
        StopScreenCapture();
    }
    PacketRingFree(m_ring);
}

void CScreenShareChannel::SetOwner(IScreenShareOwner* owner, HWND window)
{
    std::lock_guard lock(m_lock);
    m_owner = owner;
    m_window = window;
}

void CScreenShareChannel::SetEngine(IScreenEngine* engine)
{
    std::lock_guard lock(m_lock);
    m_engine = engine;
}

// The caller holds m_lock. A handle of 0 means no capture, so no sink is set and StopScreenCapture
// has nothing to stop.
void CScreenShareChannel::StartScreenCapture()
{
    if (m_engine == nullptr)
        return;
    m_capture = m_engine->StartCapture(0, m_captureRect);
    if (m_capture != 0)
        m_engine->SetFrameSink(m_capture, this);
}

void CScreenShareChannel::StopScreenCapture()
{
    if (m_engine != nullptr && m_capture != 0)
        m_engine->StopCapture(m_capture, 0);
    m_capture = 0;
}

// The caller holds m_lock. Clearing the pointer keeps a second call from closing the same display
// twice.
void CScreenShareChannel::ReleaseEntry(ScreenReceiverEntry& entry)
{
    if (m_engine != nullptr && entry.display != nullptr)
        m_engine->CloseDisplay(entry.display);
    entry.display = nullptr;
    entry.frame.reset();
}

void CScreenShareChannel::AddPageReceiver(DWORD roomId, DWORD peerUid, HWND window, const RECT& rect,
                                          DWORD direction)
{
    auto entry = std::make_unique<ScreenReceiverEntry>();
    entry->roomId = roomId;
    entry->peerUid = peerUid;
    entry->window = window;
    entry->rect = rect;
    entry->send = direction;
    if (direction == 0 && window != 0) {
        // Opened before AddReceiver is called: both take m_lock, which is not recursive.
        entry->display = OpenDisplay(window, rect);
        entry->frame = std::make_unique<AvFrameAssembler>(SCREEN_BUFFER_SIZE);
    }
    AddReceiver(std::move(entry));
}

// Takes ownership of the entry. Room, peer and send together form the key, so one peer can have
// both a sending and a showing entry.
void CScreenShareChannel::AddReceiver(std::unique_ptr<ScreenReceiverEntry> entry)
{
    if (!entry)
        return;
    std::lock_guard lock(m_lock);
    const bool sends = entry->send != 0;
    if (sends) {
        // The first sender starts the capture; later ones join the running one.
        if (m_sendingReceivers <= 0)
            StartScreenCapture();
        ++m_sendingReceivers;
    }
    for (const auto& listed : m_receivers) {
        if (listed->roomId == entry->roomId && listed->peerUid == entry->peerUid && listed->send == entry->send) {
            // The listed entry stays and the new one is discarded with its display. For a sender
            // the count is undone: with one listed, a duplicate raises it to 2 and back to 1, and
            // the capture is not touched.
            ReleaseEntry(*entry);
            if (sends)
                --m_sendingReceivers;
            return;
        }
    }
    m_receivers.push_back(std::move(entry));
}

void CScreenShareChannel::RemoveReceiver(DWORD roomId, DWORD peerUid, DWORD send)
{
    bool lastSenderGone = false;
    {
        std::lock_guard lock(m_lock);
        for (auto it = m_receivers.begin(); it != m_receivers.end(); ++it) {
            ScreenReceiverEntry& entry = **it;
            if (entry.roomId != roomId || entry.peerUid != peerUid || entry.send != send)
                continue;
            if (entry.send)
                --m_sendingReceivers;
            ReleaseEntry(entry);
            m_receivers.erase(it);
            break;
        }
        lastSenderGone = send == 1 && m_sendingReceivers <= 0 && m_capture != 0;
    }
    if (!lastSenderGone)
        return;
    // Waits without m_lock, so slices and other calls can go on meanwhile. The count is read again
    // afterwards because a sender may have been added during the wait.
    m_sleep(CAPTURE_STOP_DELAY_MS);
    std::lock_guard lock(m_lock);
    if (m_sendingReceivers <= 0)
        StopScreenCapture();
}

void CScreenShareChannel::UpdateReceiver(DWORD roomId, DWORD peerUid, const RECT& rect, DWORD send)
{
    std::lock_guard lock(m_lock);
    for (auto& entry : m_receivers) {
        if (entry->roomId != roomId || entry->peerUid != peerUid || entry->send != send)
            continue;
        entry->rect = rect;
        if (!entry->send && entry->display != nullptr && m_engine != nullptr)
            m_engine->MoveDisplay(entry->display, rect);
        return;
    }
}

ScreenDisplay* CScreenShareChannel::OpenDisplay(HWND window, const RECT& rect)
{
    std::lock_guard lock(m_lock);
    return m_engine != nullptr ? m_engine->OpenDisplay(window, rect) : nullptr;
}

void CScreenShareChannel::SetReceiverFrameId(DWORD roomId, DWORD peerUid, DWORD send, DWORD value)
{
    std::lock_guard lock(m_lock);
    for (auto& entry : m_receivers) {
        if (entry->roomId == roomId && entry->peerUid == peerUid && entry->send == send) {
            entry->currentFrameId = value;
            return;
        }
    }
}

// A result of 0 can also mean that no entry matched or no engine is set.
int CScreenShareChannel::ForwardToSink(DWORD roomId, DWORD peerUid, int value)
{
    std::lock_guard lock(m_lock);
    for (auto& entry : m_receivers) {
        if (entry->roomId == roomId && entry->peerUid == peerUid)
            return m_engine != nullptr ? m_engine->Query(entry->display, value) : 0;
    }
    return 0;
}

// Accepts lengths from 1 to 61439. A frame the ring does not take is counted and dropped. m_lock
// is not taken here, so the capture thread does not wait while SendFrame holds it for a whole
// frame.
void CScreenShareChannel::OnScreenFrame(const BYTE* bytes, int length, int)
{
    if (m_closing)
        return;
    if (length <= 0 || length >= SCREEN_FRAME_MAX || !AvQueueFrame(m_ring, m_frameId, bytes, length)) {
        std::lock_guard lock(m_countLock);
        ++m_counters.droppedFrames;
        return;
    }
    m_wake.Wake();
}

// Called both with and without m_lock held, so the counter has a separate lock; where both are
// held, m_lock comes first.
void CScreenShareChannel::CountDroppedSlice(const char* why, DWORD peerUid)
{
    {
        std::lock_guard lock(m_countLock);
        ++m_counters.droppedSlices;
    }
    m_dropRuns.Hit(peerUid, why);
}

void CScreenShareChannel::OnSlice(DWORD peerUid, const BYTE* bytes, int length)
{
    AvSliceHeader header;
    const BYTE* payload = nullptr;
    int payloadLength = 0;
    if (m_closing || !AvSliceParse(bytes, length, header, payload, payloadLength)
        || payloadLength > AV_SLICE_PAYLOAD) {
        CountDroppedSlice("malformed", peerUid);
        return;
    }
    // Byte 3 is read only after the parse succeeded. A slice for the whole room goes to the entry
    // with uid 0, while drops are still counted under the real sender's uid.
    const DWORD wanted = (bytes[3] & SCREEN_SLICE_ROOM_FLAG) ? 0 : peerUid;
    std::lock_guard lock(m_lock);
    if (m_engine == nullptr) {
        CountDroppedSlice("no engine", peerUid);
        return;
    }
    ScreenReceiverEntry* entry = nullptr;
    for (auto& listed : m_receivers) {
        if (!listed->send && listed->peerUid == wanted) {
            entry = listed.get();
            break;
        }
    }
    if (entry == nullptr || entry->display == nullptr) {
        CountDroppedSlice("no display", peerUid);
        return;
    }
    // Counted before the checks below, so late and repeated slices add to the total too.
    entry->receivedBytes += static_cast<DWORD>(payloadLength);
    if (AvIsOlderFrame(entry->currentFrameId, header.frameId, FRAME_ID_WINDOW)) {
        CountDroppedSlice("late frame", peerUid);
        return;
    }
    // Captures locals by reference, so it must not be kept beyond this call. It draws with m_lock
    // held.
    const auto show = [&](const BYTE* frame, int size) {
        m_engine->ShowFrame(entry->display, entry->window, frame, size, entry->rect);
    };
    if (!AvCollectSlice(entry->currentFrameId, entry->frame.get(), header, payload, payloadLength, show)) {
        CountDroppedSlice("outside the buffer or repeated", peerUid);
        return;
    }
    m_dropRuns.End(peerUid);
}

void CScreenShareChannel::SenderLoop()
{
    std::vector<BYTE> buffer(SCREEN_FRAME_MAX);
    for (;;) {
        PacketRingRecord record;
        record.data = reinterpret_cast<char*>(buffer.data());
        // Empties the ring before waiting, so frames queued during a send go out without another
        // wake. The buffer is as large as a ring slot.
        if (PacketRingGet(m_ring, &record)) {
            SendFrame(buffer.data(), record.length, static_cast<int>(record.value2));
            continue;
        }
        if (!m_wake.Wait(SENDER_IDLE_MS))
            return;
    }
}

void CScreenShareChannel::SendFrame(const BYTE* frame, int length, int frameId)
{
    // Held for the whole frame, pauses included, so the list cannot change under the loops. The
    // owner must not call back into a method that takes m_lock.
    std::lock_guard lock(m_lock);
    if (m_owner == nullptr || length <= 0)
        return;
    const int count = AvSliceCount(length);
    for (int i = 0; i < count; ++i) {
        // The pause follows each send, not each slice: 3 slices to 2 receivers take 4 x 8 + 2 x 5
        // = 42 ms. It uses AvSleep, so a sleeper given to the constructor does not shorten it.
        const int gap = i + 1 < count ? SLICE_GAP_MS : LAST_SLICE_GAP_MS;
        for (const auto& entry : m_receivers) {
            if (!entry->send)
                continue;
            m_owner->SendDataToPeer(entry->roomId, entry->peerUid, frame + AV_SLICE_PAYLOAD * i,
                                    AvSliceLength(length, i), frameId, count, i);
            AvSleep(gap);
        }
    }
}

ScreenShareCounters CScreenShareChannel::Counters() const
{
    std::lock_guard lock(m_countLock);
    return m_counters;
}

bool CScreenShareChannel::Capturing() const
{
    std::lock_guard lock(m_lock);
    return m_capture != 0;
}
