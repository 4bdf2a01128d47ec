/*
 * Runs the video and voice streams of a client, linking the capture engine, the voice owner and
 * the sender that reaches the peers. Encoded local frames go into a ring, from which one sender
 * thread takes them, cuts them into slices and passes them on for each peer; received slices are
 * matched to the listed entries, joined and shown. Counts of local video users and audio senders
 * decide when capture starts and stops. The entry lists have a lock each, and where the counter
 * lock is nested it is taken after the video lock. Init has to come before streams are added.
 */
#include "CAvRelay.h"

#include "MixerLine.h"
#include "PacketRing.h"
#include "TimerSource.h"
#include "VoiceEngineOwner.h"

#include <QLoggingCategory>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcAvRelay, "vorlan.peer.hub")

namespace {

constexpr int FRAME_RING_SLOTS = 10;
constexpr int CAPTURE_WIDTH = 320;
constexpr int CAPTURE_HEIGHT = 240;
constexpr int CAPTURE_STOP_DELAY_MS = 200;
constexpr int SENDER_IDLE_MS = 60;
constexpr int SLICE_GAP_MS = 2;
constexpr size_t MAX_SERVED_PEERS = 30;
// Ids within this distance behind the current frame are late slices of older frames.
constexpr int FRAME_ID_WINDOW = 240;

} // namespace

// The sleeper passed in serves the delays after the last local user leaves; the gaps between
// slices call AvSleep directly. The ring is made before the thread starts because SenderLoop reads
// it at once.
CAvRelay::CAvRelay(Sleeper sleeper)
    : m_sleep(sleeper ? std::move(sleeper) : Sleeper(AvSleep)),
      m_dropRuns(lcAvRelay(), QtDebugMsg,
                 [](std::uint64_t peer) { return QStringLiteral("video slices dropped from %1").arg(peer); })
{
    if (!PacketRingCreate(&m_ring, FRAME_RING_SLOTS, AV_VIDEO_FRAME_MAX))
        qCWarning(lcAvRelay) << "frame ring could not be made";
    m_sender = std::thread([this] { SenderLoop(); });
}

CAvRelay::~CAvRelay()
{
    // Set first so that OnEncodedFrame and OnLocalFrame turn new frames away. The sender is then
    // joined before anything it uses goes: it walks the entries in SendFrame and reads the ring,
    // which is freed last.
    m_stopping = 1;
    m_wake.Quit();
    m_sender.join();
    if (m_engine != nullptr)
        m_engine->SetSink(nullptr);
    {
        std::lock_guard lock(m_videoLock);
        for (auto& entry : m_videoEntries)
            ReleaseEntry(*entry);
        m_videoEntries.clear();
    }
    if (m_localVideoUsers > 0)
        StopLocalCapture();
    {
        std::lock_guard lock(m_audioLock);
        for (const auto& entry : m_audioEntries) {
            if (entry->receive)
                VoiceOwnerRemoveChannel(m_voice, entry->roomId, entry->peerUid);
        }
        m_audioEntries.clear();
    }
    VoiceOwnerDestroy(m_voice);
    if (m_mixerOpened)
        MixerClose();
    PacketRingFree(m_ring);
}

// The sender thread already runs by now; while m_owner is null SendFrame returns without sending.
// A null engine selects the one from VideoEngineGet.
int CAvRelay::Init(IAvRelayOwner* owner, IVideoEngine* engine, CVoiceKit* kit)
{
    m_owner = owner;
    m_engine = engine != nullptr ? engine : VideoEngineGet();
    m_engine->SetSink(this);
    m_kit = kit;
    return 1;
}

// Opens voice and mixer on first audio use, and m_mixerOpened turns later calls away. The voice
// sender is therefore set only if Init has given an owner before that first use.
void CAvRelay::OpenVoice()
{
    if (m_mixerOpened)
        return;
    VoiceOwnerCreate(m_voice, m_kit);
    m_voiceReady = VoiceOwnerExists(m_voice) ? 1 : 0;
    if (m_voice.owner && m_owner != nullptr) {
        m_voice.owner->SetVoiceSender([owner = m_owner](DWORD roomId, DWORD peerUid, const BYTE* bytes, int length) {
            owner->SendVoiceToPeer(roomId, peerUid, bytes, length);
        });
    }
    VoiceOwnerSetEchoCancel(m_voice, m_echoCancel);
    MixerOpen(m_kit);
    m_mixerOpened = true;
}

// Leaves its outcome in m_captureResult, which AddVideoReceiver returns to its caller; 0 without
// an engine.
void CAvRelay::StartLocalCapture()
{
    if (m_engine == nullptr) {
        m_captureResult = 0;
        return;
    }
    m_engine->SetSink(this);
    const HWND parent = m_owner != nullptr ? m_owner->AvWindowHandle() : 0;
    m_captureResult = m_engine->StartCapture(CAPTURE_WIDTH, CAPTURE_HEIGHT, 3, 0, parent);
}

void CAvRelay::StopLocalCapture()
{
    if (m_engine != nullptr)
        m_engine->StopCapture();
}

// Clears display after closing it, so a second call on the same entry closes nothing twice.
// Callers hold m_videoLock.
void CAvRelay::ReleaseEntry(AvVideoEntry& entry)
{
    if (m_engine != nullptr && entry.display != nullptr)
        m_engine->CloseRemote(entry.display);
    entry.display = nullptr;
    entry.frame.reset();
}

// Takes ownership of the entry in either case: a new one is listed, a duplicate is released and
// destroyed on return. The result is the last capture outcome, also for an entry that is not
// local.
int CAvRelay::AddVideoReceiver(std::unique_ptr<AvVideoEntry> entry)
{
    if (!entry)
        return 0;
    std::lock_guard lock(m_videoLock);
    const bool local = entry->local != 0;
    if (local) {
        // Only the first local user starts the capture. The count rises after the start, so frames
        // delivered before that are still turned away by the checks in OnEncodedFrame and
        // OnLocalFrame.
        if (m_localVideoUsers <= 0) {
            StartLocalCapture();
            m_localVideoUsers = 0;
        }
        ++m_localVideoUsers;
    }
    for (const auto& listed : m_videoEntries) {
        if (listed->roomId == entry->roomId && listed->peerUid == entry->peerUid && listed->local == entry->local
            && listed->send == entry->send) {
            // The listed entry stays as it is; the new one gives back its display and the user
            // counted above, so one removal still balances the count.
            ReleaseEntry(*entry);
            if (local)
                --m_localVideoUsers;
            return m_captureResult;
        }
    }
    entry->created = GetTickCount();
    m_videoEntries.push_back(std::move(entry));
    return m_captureResult;
}

// Removes the first match only. The send value is not compared, so two entries that differ just in
// send take two calls.
void CAvRelay::RemoveVideoReceiver(DWORD roomId, DWORD peerUid, DWORD local)
{
    bool removed = false;
    // Makes OnLocalFrame skip previews instead of waiting for the lock while the list changes and
    // the capture winds down.
    m_listBusy = 1;
    {
        std::lock_guard lock(m_videoLock);
        for (auto it = m_videoEntries.begin(); it != m_videoEntries.end(); ++it) {
            AvVideoEntry& entry = **it;
            if (entry.roomId != roomId || entry.peerUid != peerUid || entry.local != local)
                continue;
            ReleaseEntry(entry);
            m_videoEntries.erase(it);
            removed = true;
            break;
        }
    }
    // With two local users the count goes from 2 to 1 and the capture goes on; from 1 to 0 it
    // stops after the delay. The sleep is outside m_videoLock, so received video is not held up,
    // and OnEncodedFrame already refuses frames because the count is 0.
    if (removed && local == 1 && --m_localVideoUsers <= 0) {
        m_sleep(CAPTURE_STOP_DELAY_MS);
        StopLocalCapture();
        m_localVideoUsers = 0;
    }
    m_listBusy = 0;
}

// An entry with send set only raises the sender count; one with send 0 gets a voice channel. A
// null entry reports the present readiness without opening the voice devices.
int CAvRelay::AddAudioReceiver(std::unique_ptr<AvAudioEntry> entry)
{
    if (!entry)
        return m_voiceReady;
    OpenVoice();
    const bool sends = entry->send != 0;
    if (sends) {
        if (m_audioSenders <= 0) {
            m_voiceReady = VoiceOwnerExists(m_voice) ? 1 : 0;
            m_audioSenders = 0;
        }
        ++m_audioSenders;
    } else {
        VoiceOwnerAddChannel(m_voice, entry->roomId, entry->peerUid);
    }
    std::lock_guard lock(m_audioLock);
    for (const auto& listed : m_audioEntries) {
        if (listed->roomId == entry->roomId && listed->peerUid == entry->peerUid && listed->send == entry->send
            && listed->receive == entry->receive) {
            // A duplicate is not listed, so its sender must not stay counted, or the count could
            // not return to 0.
            if (sends)
                --m_audioSenders;
            return m_voiceReady;
        }
    }
    entry->created = GetTickCount();
    m_audioEntries.push_back(std::move(entry));
    return m_voiceReady;
}

VoiceDeviceTrouble CAvRelay::AudioDeviceTrouble()
{
    OpenVoice();
    return VoiceOwnerDeviceTrouble(m_voice);
}

void CAvRelay::RemoveAudioReceiver(DWORD roomId, DWORD peerUid, DWORD send)
{
    bool removed = false;
    {
        std::lock_guard lock(m_audioLock);
        for (auto it = m_audioEntries.begin(); it != m_audioEntries.end(); ++it) {
            if ((*it)->roomId == roomId && (*it)->peerUid == peerUid && (*it)->send == send) {
                m_audioEntries.erase(it);
                removed = true;
                break;
            }
        }
    }
    // Done after m_audioLock is released, and also when no listed entry matched.
    if (send == 0)
        VoiceOwnerRemoveChannel(m_voice, roomId, peerUid);
    if (removed && send == 1 && --m_audioSenders <= 0) {
        m_sleep(CAPTURE_STOP_DELAY_MS);
        m_audioSenders = 0;
    }
}

void CAvRelay::SetVideoRect(DWORD roomId, DWORD peerUid, const RECT& localRect, const RECT& remoteRect, DWORD local,
                            HWND window)
{
    const DWORD ownUid = m_owner != nullptr ? m_owner->AvOwnUid() : 0;
    std::lock_guard lock(m_videoLock);
    for (auto& entry : m_videoEntries) {
        if (entry->roomId != roomId)
            continue;
        const bool same = entry->peerUid == peerUid && entry->local == local;
        // For the own uid with local 0 the first entry listed for the room is taken, whatever its
        // peer.
        const bool ownTile = peerUid == ownUid && local == 0;
        if (!same && !ownTile)
            continue;
        entry->localRect = localRect;
        entry->remoteRect = remoteRect;
        // A window of 0 keeps the one already set, so a caller can move the rectangles alone.
        if (window != 0)
            entry->window = window;
        return;
    }
}

// Null out pointers are skipped, and on false none of the outputs is written.
bool CAvRelay::FindVideoEntry(DWORD roomId, DWORD peerUid, DWORD local, HWND* window, RECT* localRect,
                              RECT* remoteRect)
{
    std::lock_guard lock(m_videoLock);
    for (const auto& entry : m_videoEntries) {
        if (entry->roomId != roomId || entry->peerUid != peerUid || entry->local != local)
            continue;
        if (window)
            *window = entry->window;
        if (localRect)
            *localRect = entry->localRect;
        if (remoteRect)
            *remoteRect = entry->remoteRect;
        return true;
    }
    return false;
}

bool CAvRelay::SetVideoKeepAspect(DWORD roomId, DWORD peerUid, DWORD send, DWORD keepAspect)
{
    std::lock_guard lock(m_videoLock);
    for (auto& entry : m_videoEntries) {
        if (entry->roomId == roomId && entry->peerUid == peerUid && entry->send == send) {
            entry->keepAspect = keepAspect;
            return true;
        }
    }
    return false;
}

// Reads and resets in one step, so each call gives the bytes since the one before. For the own uid
// it is the total of queued frames, whatever the room or send value; for others it is the payload
// received by the first matching entry.
DWORD CAvRelay::TakeVideoBytes(DWORD roomId, DWORD peerUid, DWORD send)
{
    if (m_owner != nullptr && peerUid == m_owner->AvOwnUid())
        return m_sentBytes.exchange(0);
    std::lock_guard lock(m_videoLock);
    for (auto& entry : m_videoEntries) {
        if (entry->roomId == roomId && entry->peerUid == peerUid && entry->send == send)
            return std::exchange(entry->receivedBytes, 0);
    }
    return 0;
}

RemoteVideoContext* CAvRelay::OpenRemoteVideo(int width, int height, HWND window)
{
    return m_engine != nullptr ? m_engine->OpenRemote(width, height, 0, window) : nullptr;
}

// Entries that only receive do not count as busy.
bool CAvRelay::IsBusy() const
{
    return m_localVideoUsers > 0 || m_audioSenders > 0;
}

// Mode 1 resumes after a suspension, any other value suspends. The user counts stay untouched
// meanwhile, which is how the resume knows what to start again.
int CAvRelay::ReopenDevices(int mode)
{
    if (mode == 1) {
        if (m_localVideoUsers > 0) {
            m_listBusy = 1;
            {
                std::lock_guard lock(m_videoLock);
                for (auto& entry : m_videoEntries) {
                    if (!entry->local && !entry->preview)
                        continue;
                    // A context kept over the suspension is closed rather than leaked.
                    if (m_engine != nullptr && entry->display != nullptr)
                        m_engine->CloseRemote(entry->display);
                    entry->display = OpenRemoteVideo(CAPTURE_WIDTH, CAPTURE_HEIGHT, entry->window);
                }
            }
            m_listBusy = 0;
            StartLocalCapture();
            // Continues the ids where they stopped: after 57 comes 58. Starting over at 1 would
            // make receivers still at 57 drop the frames as late.
            m_frameId = m_savedFrameId;
        }
        if (m_audioSenders > 0)
            m_voiceReady = VoiceOwnerExists(m_voice) ? 1 : 0;
        return 1;
    }
    if (m_localVideoUsers > 0) {
        m_listBusy = 1;
        {
            std::lock_guard lock(m_videoLock);
            for (auto& entry : m_videoEntries) {
                if (!entry->local || entry->display == nullptr)
                    continue;
                m_engine->CloseRemote(entry->display);
                entry->display = nullptr;
            }
        }
        m_listBusy = 0;
        m_savedFrameId = m_frameId;
        StopLocalCapture();
    }
    return 1;
}

void CAvRelay::SetEchoCancel(bool on)
{
    // Kept as well as passed on, because OpenVoice applies it again when the voice owner is made.
    m_echoCancel = on;
    VoiceOwnerSetEchoCancel(m_voice, on);
}

void CAvRelay::OnReceivedAudio(DWORD peerUid, const BYTE* bytes, int length)
{
    DWORD roomId = 0;
    bool found = false;
    {
        // A packet brings only the peer, so the room comes from the first receiving entry of that
        // peer. The lock is released before the voice owner gets the packet.
        std::lock_guard lock(m_audioLock);
        for (const auto& entry : m_audioEntries) {
            if (entry->peerUid == peerUid && entry->receive) {
                roomId = entry->roomId;
                found = true;
                break;
            }
        }
    }
    if (!found)
        return;
    VoiceOwnerReceivedRtp(m_voice, roomId, peerUid, bytes, length);
}

// Called both with and without m_videoLock held, so it must not take that lock itself.
void CAvRelay::DropSlice(const char* why, DWORD peerUid)
{
    {
        std::lock_guard lock(m_countLock);
        ++m_counters.droppedSlices;
    }
    m_dropRuns.Hit(peerUid, why);
}

void CAvRelay::OnReceivedVideo(DWORD peerUid, const BYTE* bytes, int length)
{
    AvSliceHeader header;
    const BYTE* payload = nullptr;
    int payloadLength = 0;
    if (!AvSliceParse(bytes, length, header, payload, payloadLength)) {
        DropSlice("malformed header", peerUid);
        return;
    }
    // The assembler places slices 600 bytes apart, so a longer payload would run into the place of
    // the next one.
    if (payloadLength > AV_SLICE_PAYLOAD) {
        DropSlice("oversized", peerUid);
        return;
    }
    std::lock_guard lock(m_videoLock);
    bool matched = false;
    for (auto& entry : m_videoEntries) {
        if (entry->peerUid != peerUid || entry->local != 0 || entry->display == nullptr)
            continue;
        matched = true;
        // Counted before the age check, so late slices are part of what TakeVideoBytes reports.
        entry->receivedBytes += static_cast<DWORD>(payloadLength);
        // Must come before DeliverSlice: AvCollectSlice takes any other id as the start of a new
        // frame, so a late slice would throw away the one being collected.
        if (AvIsOlderFrame(entry->currentFrameId, header.frameId, FRAME_ID_WINDOW)) {
            DropSlice("late frame", peerUid);
            return;
        }
        DeliverSlice(*entry, header, payload, payloadLength);
    }
    if (!matched)
        DropSlice("no stream", peerUid);
}

// Runs under the m_videoLock of OnReceivedVideo, which keeps the entry and its display alive while
// the frame is shown. A single-slice frame is shown even if the entry has no assembler.
void CAvRelay::DeliverSlice(AvVideoEntry& entry, const AvSliceHeader& header, const BYTE* payload, int length)
{
    const auto show = [&](const BYTE* bytes, int size) {
        m_engine->ShowRemoteFrame(entry.display, entry.window, entry.remoteRect, bytes, size,
                                  static_cast<int>(entry.keepAspect));
    };
    if (!AvCollectSlice(entry.currentFrameId, entry.frame.get(), header, payload, length, show)) {
        DropSlice("outside the buffer or repeated", entry.peerUid);
        return;
    }
    m_dropRuns.End(entry.peerUid);
}

// Does not take m_videoLock, which the sender thread holds for the whole of a frame, so the
// encoder is not made to wait for the network pace.
void CAvRelay::OnEncodedFrame(const BYTE* bytes, int length, int)
{
    if (m_stopping || m_localVideoUsers <= 0)
        return;
    // The size is tested first, so a refused length uses up no frame id, while a full ring does.
    // The largest frame taken is 10239 bytes.
    if (length <= 0 || length >= AV_VIDEO_FRAME_MAX || !AvQueueFrame(m_ring, m_frameId, bytes, length)) {
        std::lock_guard lock(m_countLock);
        ++m_counters.droppedFrames;
        return;
    }
    // Counted once per queued frame, however many peers it goes to.
    m_sentBytes += static_cast<DWORD>(length);
    m_wake.Wake();
}

void CAvRelay::OnLocalFrame(const BYTE* picture)
{
    if (m_stopping || m_localVideoUsers <= 0 || m_listBusy)
        return;
    std::lock_guard lock(m_videoLock);
    for (const auto& entry : m_videoEntries) {
        if (entry->preview)
            m_engine->ShowLocal(picture, entry->window, entry->localRect);
    }
}

// Empties the ring without pausing and waits only when nothing is left, so a missed wake delays a
// frame by about 60 ms at most. Once quitting, frames still queued are not sent.
void CAvRelay::SenderLoop()
{
    std::vector<BYTE> buffer(AV_VIDEO_FRAME_MAX);
    for (;;) {
        if (m_wake.Quitting())
            return;
        PacketRingRecord record;
        record.data = reinterpret_cast<char*>(buffer.data());
        if (!PacketRingGet(m_ring, &record)) {
            if (!m_wake.Wait(SENDER_IDLE_MS))
                return;
            continue;
        }
        SendFrame(buffer.data(), record.length, static_cast<int>(record.value2));
    }
}

void CAvRelay::SendFrame(const BYTE* frame, int length, int frameId)
{
    if (m_owner == nullptr || length <= 0)
        return;
    const DWORD ownUid = m_owner->AvOwnUid();
    // Held until the last peer is served, so no entry can be removed halfway; adding, removing and
    // receiving video wait meanwhile.
    std::lock_guard lock(m_videoLock);
    bool roomWide = false;
    // Set when some entry sends to a room without naming a peer. Entries that name a peer in a
    // room are then skipped below, while those with roomId 0 are still served.
    for (const auto& entry : m_videoEntries)
        roomWide = roomWide || (entry->roomId != 0 && entry->peerUid == 0 && entry->send == 1);
    std::array<DWORD, MAX_SERVED_PEERS> served{};
    size_t servedCount = 0;
    for (const auto& entry : m_videoEntries) {
        if (!entry->send || entry->peerUid == ownUid)
            continue;
        if (roomWide && entry->roomId != 0 && entry->peerUid != 0)
            continue;
        // A peer listed by several windows gets the frame once, under the room of its first entry.
        if (std::find(served.begin(), served.begin() + servedCount, entry->peerUid) != served.begin() + servedCount)
            continue;
        if (servedCount == MAX_SERVED_PEERS) {
            std::lock_guard countLock(m_countLock);
            // Grows with each frame: 32 different peers add 2 every time.
            ++m_counters.unservedPeers;
            continue;
        }
        served[servedCount++] = entry->peerUid;
        SendToPeer(entry->roomId, entry->peerUid, frame, length, frameId);
    }
}

// A frame of 1500 bytes goes out as 600, 600 and 300 with a 2 ms gap after the first two. Send
// results are not looked at, so a failed slice is not repeated.
void CAvRelay::SendToPeer(DWORD roomId, DWORD peerUid, const BYTE* frame, int length, int frameId)
{
    const int count = AvSliceCount(length);
    for (int i = 0; i < count; ++i) {
        m_owner->SendMediaToPeer(roomId, peerUid, frame + AV_SLICE_PAYLOAD * i, AvSliceLength(length, i), frameId,
                                 count, i);
        if (i + 1 < count)
            AvSleep(SLICE_GAP_MS);
    }
}

AvRelayCounters CAvRelay::Counters() const
{
    // Copied under the lock so that all counters belong to the same moment.
    std::lock_guard lock(m_countLock);
    return m_counters;
}

size_t CAvRelay::VideoEntryCount()
{
    std::lock_guard lock(m_videoLock);
    return m_videoEntries.size();
}

size_t CAvRelay::AudioEntryCount()
{
    std::lock_guard lock(m_audioLock);
    return m_audioEntries.size();
}
