/*
 * Finds the places a download can come from, asks them for data and drops them when they fail.
 * PeerStep and WebStep send locate requests, the Handle methods put the answers on pending lists,
 * and later steps turn pending entries into peers or address lookups. PeerSourceStep carries one
 * peer from first contact to transfer, with RequestBlocks, FillWindow and BlockReceived keeping
 * its two request windows moving. A finished lookup passes through CollectResolvers to become web
 * connections, which fetch their byte ranges from NextWebRange. Peers and web connections both
 * pick their work from the block marks in m_files.
 */
#include "DownTask.h"

#include "P2SDownFile.h"
#include "ResolveUrl.h"
#include "TaskManager.h"
#include "UpdaterLog.h"
#include "WebNames.h"

#include <algorithm>
#include <cctype>

namespace updater {
namespace {

constexpr uint32_t kPeerLocateWaitMs = 10000;
constexpr uint32_t kWebLocateWaitMs = 6000;
constexpr uint32_t kLocateRestMs = 300000;
// Files above this size, 1 GiB, get a single web connection for each resolved address.
constexpr int64_t kSingleConnectionSize = 1073741824;

// Adds up the digest's bytes, so the same hash gives GetCmdAddr the same number each time.
uint32_t SumOf(const TMD4Digest& digest)
{
    uint32_t sum = 0;
    for (const uint8_t b : digest)
        sum += b;
    return sum;
}

// Bits run from the lowest upward: segment 10 is bit 2 of byte 1. A segment beyond the end of the
// map counts as not held.
bool MapHas(const std::vector<uint8_t>& map, int64_t segment)
{
    const auto byte = static_cast<size_t>(segment / 8);
    return byte < map.size() && (map[byte] & (1u << (segment % 8))) != 0;
}

} // namespace

// Gives null for an unknown user. The pointer survives growth of m_peers, because the vector holds
// unique_ptrs, but not the removal of that peer.
PeerSource* TDownTask::FindPeer(uint32_t userId)
{
    for (auto& peer : m_peers) {
        if (peer->entry.userId == userId)
            return peer.get();
    }
    return nullptr;
}

// Address and port must match as a pair, either the one now in use or the peer's public, local or
// relay pair. A known address with an unknown port is refused.
bool TDownTask::PeerMaySend(const PeerSource& peer, uint32_t address, uint16_t port) const
{
    const TPeerEntry& e = peer.entry;
    return (address == peer.address && port == peer.port) || (address == e.publicAddress && port == e.publicPort)
        || (address == e.localAddress && port == e.localPort) || (address == e.relayAddress && port == e.relayPort);
}

// Looks in both windows. A block already received still counts as asked until FillWindow drops its
// entry, because only state 0 is left out.
bool TDownTask::Asked(const PeerSource& peer, int64_t block) const
{
    for (const TRequestWindow& window : peer.windows) {
        for (int i = 0; i < window.count; ++i) {
            if (window.entries[i].block == block && window.entries[i].state != 0)
                return true;
        }
    }
    return false;
}

void TDownTask::SendToPeerSource(PeerSource& peer, const uint8_t* buffer, int32_t length)
{
    m_owner.SendReply(peer.address, peer.port, buffer, length);
}

// Does not look for duplicates or for our own user id; PeerStep does that before calling.
void TDownTask::AddPeerSource(const TPeerEntry& entry)
{
    auto peer = std::make_unique<PeerSource>();
    peer->entry = entry;
    // A peer with our own public address sits behind the same network exit, so it is reached by
    // its local address and needs no relay.
    peer->sameNetwork = entry.publicAddress == m_owner.Session().publicAddress;
    peer->address = peer->sameNetwork ? entry.localAddress : entry.publicAddress;
    peer->port = peer->sameNetwork ? entry.localPort : entry.publicPort;
    peer->state = peer->sameNetwork || entry.natType <= 1 ? psDirect : psViaRelay;
    m_peers.push_back(std::move(peer));
}

// Retries an unanswered peer search, starts the periodic one and fills free peer places from the
// pending list, returning the number of peers. It changes lists guarded by m_lock without taking
// it, so the caller has to hold it.
int TDownTask::PeerStep()
{
    const uint32_t now = m_owner.Now();
    // Unsigned subtraction keeps the elapsed time right when the tick counter wraps. The attempt
    // count is cleared by HandlePeerList, so after four unanswered requests the search pauses for
    // two minutes.
    if (m_peerLocatePending && now - m_peerLocateTime > kPeerLocateWaitMs) {
        m_peerLocatePending = false;
        if (m_peerLocateAttempts >= kMaxTries)
            m_nextLocateTime = now + 120000;
        else
            LocatePeers();
    }
    if (TickReached(now, m_nextLocateTime)) {
        // The pause grows with the passes made: 5 minutes at pass count 0, 15 minutes at 2. It is
        // set even when no search follows, so a full peer list does not lead to a check on each
        // step.
        m_nextLocateTime = now + static_cast<uint32_t>(m_peerPasses * 5 + 5) * 60000;
        if (static_cast<int>(m_peers.size()) < m_maxPeers && m_pendingPeers.empty())
            LocatePeers();
    }
    const uint8_t state = m_state;
    if ((state < dsNoSources || state > dsTransferring) || static_cast<int>(m_peers.size()) >= m_maxPeers)
        return static_cast<int>(m_peers.size());
    if (m_pendingPeers.empty()) {
        if (!m_peers.empty() || state == dsStopped)
            return static_cast<int>(m_peers.size());
        // Searching is over once the pass limit is reached, or after one pass if the last list
        // held fewer than 40 peers, as HandlePeerList records in m_manyPeers.
        const bool searched = m_peerPasses >= m_maxLocatePasses || (m_peerPasses >= 1 && !m_manyPeers);
        if (searched && !m_peerLocatePending) {
            // The download is declared without sources only when the web side has answered too and
            // has no connection open.
            if (m_webLocateAnswered && !m_webLocatePending && m_webSources.empty() && state != dsTransferring)
                m_state = dsNoSources;
            m_nextLocateTime = now + kLocateRestMs;
        } else if (state != dsConnecting && state != dsTransferring) {
            m_state = dsConnecting;
        }
        return 0;
    }
    while (!m_pendingPeers.empty() && static_cast<int>(m_peers.size()) < m_maxPeers) {
        const TPeerEntry entry = m_pendingPeers.back();
        m_pendingPeers.pop_back();
        if (!FindPeer(entry.userId) && entry.userId != m_owner.Session().userId)
            AddPeerSource(entry);
    }
    return static_cast<int>(m_peers.size());
}

// Does nothing while a request is pending or the file hash is unknown, since the hash is what the
// search goes by. Attempts count unanswered requests and are cleared by a reply; passes keep
// growing here and stretch the pauses in PeerStep.
void TDownTask::LocatePeers()
{
    const TTaskRecord& record = m_files->Record();
    if (m_peerLocatePending || DigestIsEmpty(record.fileHash))
        return;
    ++m_peerLocateAttempts;
    ++m_peerPasses;
    uint32_t address = 0;
    uint16_t port = 0;
    if (m_owner.GetCmdAddr(SumOf(record.fileHash), 1, address, port)) {
        TLocatePeers request;
        request.requesterUserId = m_owner.Session().userId;
        request.natType = m_owner.Session().natType;
        request.fileHash = record.fileHash;
        request.sessionNumber = m_owner.SessionNumber();
        uint8_t buffer[kLocatePeersSize];
        const int32_t size = BuildLocatePeers(request, buffer, sizeof buffer);
        m_owner.SendReply(address, port, buffer, size);
    }
    // Set even if no address was available and nothing was sent, so that the timeout in PeerStep
    // tries again.
    m_peerLocatePending = true;
    m_peerLocateTime = m_owner.Now();
}

// Web counterpart of PeerStep: repeats the search for web sources until it is answered, then
// starts lookups for pending addresses. An address becomes a source only after its lookup has
// finished. Like PeerStep it relies on the caller for m_lock.
void TDownTask::WebStep()
{
    const uint32_t now = m_owner.Now();
    const TTaskRecord& record = m_files->Record();
    if (!m_webLocateAnswered) {
        if (m_webLocatePending && now - m_webLocateTime > kWebLocateWaitMs) {
            m_webLocatePending = false;
            if (m_webLocateAttempts >= kMaxTries)
                m_nextWebLocateTime = now + 60000;
            else
                LocateWebSources();
        }
        if (TickReached(now, m_nextWebLocateTime)) {
            // Here the pause grows in seconds: 5 at pass count 0, 20 at 3. If a request is still
            // waiting, LocateWebSources returns without sending a second one.
            m_nextWebLocateTime = now + static_cast<uint32_t>(m_webPasses * 5 + 5) * 1000;
            if (m_webSources.size() < kMaxWebSources && m_pendingWebAddresses.empty()
                && !DigestIsEmpty(record.fileHash))
                LocateWebSources();
        }
    }
    const uint8_t state = m_state;
    if (state < dsNoSources || state > dsTransferring || m_webSources.size() >= kMaxWebSources)
        return;
    if (m_pendingWebAddresses.empty()) {
        if (!m_webSources.empty() || state == dsStopped)
            return;
        if (!m_webLocateAnswered || m_webLocatePending) {
            // An open web search keeps the download in the connecting state, so it is not given up
            // before the answer is in.
            if (state != dsTransferring)
                m_state = dsConnecting;
        } else if (m_peers.empty() && m_pendingPeers.empty() && state != dsTransferring && m_restartBudget <= 0) {
            m_state = dsNoSources;
        }
        return;
    }
    // Running lookups take up places as well, because each may become a connection. With one
    // connection open and two lookups running, further addresses wait.
    while (!m_pendingWebAddresses.empty() && m_webSources.size() + m_resolvers.size() < kMaxWebSources) {
        const PendingWebAddress pending = m_pendingWebAddresses.back();
        m_pendingWebAddresses.pop_back();
        const bool known = std::any_of(m_webSources.begin(), m_webSources.end(),
                                       [&](const auto& w) { return SameTextNoCase(w->address, pending.address); });
        if (!known)
            ResolveWebAddress(pending.referrer, pending.address);
    }
}

// Update packages are never searched for on the web this way. As in LocatePeers, the request
// counts as pending even if no address was available, and WebStep's timeout repeats it.
void TDownTask::LocateWebSources()
{
    const TTaskRecord& record = m_files->Record();
    if (m_webLocatePending || DigestIsEmpty(record.fileHash) || record.kind == fkUpdatePackage)
        return;
    ++m_webLocateAttempts;
    ++m_webPasses;
    uint32_t address = 0;
    uint16_t port = 0;
    if (m_owner.GetCmdAddr(SumOf(record.fileHash), 3, address, port)) {
        uint8_t buffer[kLocateWebSourcesSize];
        const int32_t size = BuildLocateWebSources(record.fileHash, buffer, sizeof buffer);
        m_owner.SendReply(address, port, buffer, size);
    }
    m_webLocatePending = true;
    m_webLocateTime = m_owner.Now();
}

// Asks for the file hash by the hash of the web address, and only while the file hash is unknown.
// The answer arrives in HandleUrlHashReply, which then starts the peer search.
void TDownTask::LocateHashByUrl()
{
    const TTaskRecord& record = m_files->Record();
    if (m_urlLookupPending || record.webAddress.empty() || !DigestIsEmpty(record.fileHash))
        return;
    uint32_t address = 0;
    uint16_t port = 0;
    if (m_owner.GetCmdAddr(SumOf(WebAddressHash()), 2, address, port)) {
        TLocateHashByUrl request;
        request.urlHash = WebAddressHash();
        request.fileSize = record.fileSize;
        uint8_t buffer[kLocateHashByUrlSize];
        const int32_t size = BuildLocateHashByUrl(request, buffer, sizeof buffer);
        m_owner.SendReply(address, port, buffer, size);
    }
    m_urlLookupPending = true;
    m_urlLookupTime = m_owner.Now();
}

// Does one timed action for a peer and returns false once its tries are used up. The count is
// raised before the test against 4, so a silent peer is asked three times, 3 seconds apart, and
// given up on the fourth turn.
bool TDownTask::PeerSourceStep(PeerSource& peer, int& transferring)
{
    const uint32_t now = m_owner.Now();
    if (!TickReached(now, peer.nextActionTime))
        return true;
    const TTaskRecord& record = m_files->Record();
    const TSessionInfo& session = m_owner.Session();
    switch (peer.state) {
    case psViaRelay: {
        if (++peer.tries >= kMaxTries)
            return false;
        TRelayFileRequest request;
        request.targetUserId = peer.entry.userId;
        request.requesterUserId = session.userId;
        request.publicAddress = session.publicAddress;
        request.publicPort = session.publicPort;
        request.clientVersion = session.clientVersion;
        request.natType = session.natType;
        request.fileHash = record.fileHash;
        request.fileSize = record.fileSize;
        request.fileKind = record.kind;
        request.reference = m_reference;
        uint8_t buffer[kRelayFileRequestSize];
        const int32_t size = BuildRelayFileRequest(request, buffer, sizeof buffer);
        // The request goes both straight to the peer and through its relay, so either way can
        // bring the reply. HandleFileReply then decides which port to keep using.
        SendToPeerSource(peer, buffer, size);
        m_owner.SendReply(peer.entry.relayAddress, peer.entry.relayPort, buffer, size);
        break;
    }
    case psDirect: {
        if (++peer.tries >= kMaxTries)
            return false;
        TFileRequest request;
        request.fileHash = record.fileHash;
        request.fileSize = record.fileSize;
        request.requesterUserId = session.userId;
        request.clientVersion = session.clientVersion;
        request.natType = session.natType;
        request.fileKind = record.kind;
        request.reference = m_reference;
        uint8_t buffer[kFileRequestSize];
        const int32_t size = BuildFileRequest(request, buffer, sizeof buffer);
        SendToPeerSource(peer, buffer, size);
        break;
    }
    case psAnswered:
        // No 3 second pause here: a peer that finds all transfer places taken stays answered and
        // is looked at again on the next step.
        peer.nextActionTime = now;
        peer.tries = 0;
        if (transferring >= m_maxPeers)
            return true;
        ++transferring;
        peer.state = psTransferring;
        RequestBlocks(peer, peer.current);
        return true;
    case psTransferring:
        if (++peer.tries >= kMaxTries)
            return false;
        RequestBlocks(peer, peer.current);
        break;
    default:
        if (++peer.tries >= kMaxTries)
            return false;
        // Blocks may have become free again since the peer ran out, so a request is tried first.
        // If there is still nothing to ask for, the peer is asked for its current segment map,
        // which StoreSegmentMap takes in.
        if (!RequestBlocks(peer, peer.current)) {
            TSegmentMapQuery query;
            query.requesterUserId = session.userId;
            query.fileHash = record.fileHash;
            uint8_t buffer[kSegmentMapQuerySize];
            const int32_t size = BuildSegmentMapQuery(query, buffer, sizeof buffer);
            SendToPeerSource(peer, buffer, size);
        }
        break;
    }
    peer.nextActionTime = now + kPeerActionMs;
    return true;
}

// Refills one window and sends its blocks as one request. Blocks asked earlier and still missing
// stay in the window, so calling this again after a timeout repeats them. Returns false when the
// file is complete or the peer has nothing to offer.
bool TDownTask::RequestBlocks(PeerSource& peer, int window)
{
    // Faster peers get more blocks in flight: a speed of 50000 gives 8. The top value equals
    // TRequestWindow::kEntries, and FillWindow writes up to windowSize entries, so a larger value
    // would run past the array.
    peer.windowSize = peer.speed < 10240 ? 4 : peer.speed < 102400 ? 8 : 16;
    FillWindow(peer, window, false);
    if (m_files->UpdateCompletion(m_firstIncomplete))
        return false;
    TRequestWindow& w = peer.windows[window];
    std::sort(w.entries, w.entries + w.count,
              [](const TRequestWindow::Entry& a, const TRequestWindow::Entry& b) { return a.block < b.block; });
    const TTaskRecord& record = m_files->Record();
    TBlockRequest request;
    request.fileHash = record.fileHash;
    request.requesterUserId = m_owner.Session().userId;
    request.natType = m_owner.Session().natType;
    request.fileKind = record.kind;
    request.reference = m_reference;
    for (int i = 0; i < w.count; ++i) {
        if (w.entries[i].state == bmRequested)
            request.blocks.push_back(static_cast<int32_t>(w.entries[i].block));
    }
    if (request.blocks.empty())
        return false;
    uint8_t buffer[kBlockRequestSize + 4 * kMaxBlockRequestCount];
    const int32_t size = BuildBlockRequest(request, buffer, sizeof buffer);
    SendToPeerSource(peer, buffer, size);
    // The clock for this peer's speed starts with its first request, not when it was added, so
    // time spent on making contact does not lower the figure.
    if (!peer.requested) {
        peer.requested = true;
        peer.firstRequestTime = m_owner.Now();
        peer.speedTick = peer.firstRequestTime;
    }
    return true;
}

// Drops settled entries from the window, then adds blocks up to windowSize and marks them
// requested in the shared block map, so other peers pass them over. With duplicates set, blocks
// already asked of other peers are taken too.
void TDownTask::FillWindow(PeerSource& peer, int window, bool duplicates)
{
    if (m_files->UpdateCompletion(m_firstIncomplete))
        return;
    TRequestWindow& w = peer.windows[window];
    int kept = 0;
    for (int i = 0; i < w.count; ++i) {
        const TRequestWindow::Entry entry = w.entries[i];
        // Entries already written are dropped even if another source brought them; the rest move
        // to the front in their old order.
        if (entry.state == bmRequested && m_files->BlockState(entry.block) != bmWritten)
            w.entries[kept++] = entry;
    }
    w.count = kept;
    // BlockReceived acts on the first arrival in a window, so the count must start from zero with
    // each refill.
    w.received = 0;
    // The size may have shrunk since the last fill, for example from 16 to 4, so the kept entries
    // alone can exceed it. Nothing is added then.
    if (w.count >= peer.windowSize)
        return;
    // Checks both windows, so a duplicates pass does not ask the same peer twice for one block.
    const auto inWindows = [&](int64_t block) {
        for (const TRequestWindow& each : peer.windows) {
            for (int i = 0; i < each.count; ++i) {
                if (each.entries[i].block == block)
                    return true;
            }
        }
        return false;
    };
    // Segments already begun are used up before a new one is opened. The loop ends with a full
    // window, a complete file, a partial peer facing more than three open segments, or no segment
    // left to choose.
    for (;;) {
        int counted = 0;
        for (const int64_t s : m_segmentsInProgress) {
            SegmentInfo& info = m_files->Segment(s);
            if (info.state == ssComplete)
                continue;
            ++counted;
            if (!peer.completeSource && !MapHas(peer.segmentMap, s))
                continue;
            if (!MayFetch(s, peer.entry.userId))
                continue;
            bool allWritten = true;
            for (int64_t p = info.scanStart; p < info.blocks; ++p) {
                const int64_t block = s * kSegmentBlocks + p;
                const uint8_t mark = info.blockMap[static_cast<size_t>(p)];
                allWritten = allWritten && mark == bmWritten;
                // scanStart moves only over an unbroken run of written blocks. With blocks 0 to 2
                // written and 3 requested it stops at 3, even if block 4 is written.
                if (allWritten) {
                    info.scanStart = p + 1;
                    continue;
                }
                const bool take = mark == bmUntouched || (duplicates && mark == bmRequested);
                if (mark == bmWritten || !take || inWindows(block))
                    continue;
                w.entries[w.count++] = {block, bmRequested};
                m_files->MarkBlock(bmRequested, block);
                // Also brings a peer that had run out back into transfer.
                peer.state = psTransferring;
                if (w.count >= peer.windowSize)
                    return;
            }
            // Reached with allWritten still true when the scan met no gap, including when
            // scanStart already stood at the end and the loop did not run.
            if (allWritten && info.state != ssComplete) {
                m_files->SegmentComplete(s);
                if (m_files->UpdateCompletion(m_firstIncomplete))
                    return;
            }
        }
        // A partial peer may hold none of the open segments. This limit keeps it from opening ever
        // more of them in search of one it can serve.
        if (counted > 3 && !peer.completeSource)
            break;
        int64_t chosen = m_files->ChooseSegment(m_segmentOrder, false);
        if (chosen < 0 && duplicates)
            chosen = m_files->ChooseSegment(m_segmentOrder, true);
        // When no fresh segment is left, one nested pass also asks for blocks still awaited from
        // others, so a slow peer cannot hold up the end of the file. It keeps what this pass has
        // added, and since it runs with duplicates set it does not nest again.
        if (chosen < 0) {
            if (!duplicates)
                FillWindow(peer, window, true);
            break;
        }
        if (std::find(m_segmentsInProgress.begin(), m_segmentsInProgress.end(), chosen) == m_segmentsInProgress.end())
            m_segmentsInProgress.push_back(chosen);
    }
    if (w.count == 0)
        peer.state = psExhausted;
}

// Keeps two requests overlapping so the peer does not run dry between them. The first block of
// window 0 triggers the request for window 1; the first block of window 1 refills window 0 and
// makes 1 the current one, after which the roles alternate.
void TDownTask::BlockReceived(PeerSource& peer, int64_t block)
{
    // Counted in whole blocks, even if the file's last block is shorter.
    peer.bytesReceived += kBlockSize;
    const int other = 1 - peer.current;
    for (const int which : {peer.current, other}) {
        TRequestWindow& w = peer.windows[which];
        for (int i = 0; i < w.count; ++i) {
            if (w.entries[i].block != block || w.entries[i].state != bmRequested)
                continue;
            // The entry stays in the window as received until the next refill, which is why only
            // entries in the requested state match above: a repeated block does not count twice.
            w.entries[i].state = bmWritten;
            if (++w.received == 1) {
                if (which == peer.current) {
                    RequestBlocks(peer, other);
                } else {
                    RequestBlocks(peer, peer.current);
                    peer.current = other;
                }
            }
            m_files->UpdateCompletion(m_firstIncomplete);
            return;
        }
    }
    m_files->UpdateCompletion(m_firstIncomplete);
}

// Gives back what the peer still owed and destroys it; a null pointer is ignored. With stop set,
// the peer is first sent a block request that lists no blocks. The emptied slot stays in m_peers
// for the caller to remove.
void TDownTask::FreePeerSource(std::unique_ptr<PeerSource>& peer, bool stop)
{
    if (!peer)
        return;
    if (stop) {
        const TTaskRecord& record = m_files->Record();
        TBlockRequest request;
        request.fileHash = record.fileHash;
        request.requesterUserId = m_owner.Session().userId;
        request.natType = m_owner.Session().natType;
        request.fileKind = record.kind;
        request.reference = m_reference;
        uint8_t buffer[kBlockRequestSize];
        const int32_t size = BuildBlockRequest(request, buffer, sizeof buffer);
        SendToPeerSource(*peer, buffer, size);
    }
    if (!m_complete) {
        for (const TRequestWindow& w : peer->windows) {
            for (int i = 0; i < w.count; ++i) {
                const int64_t block = w.entries[i].block;
                // Only blocks still marked requested go back to untouched, so another source can
                // take them. A block that someone else has written meanwhile must keep its mark,
                // or it would be fetched again.
                if (w.entries[i].state == bmRequested && block >= 0 && block < m_files->BlockCount()
                    && m_files->BlockState(block) == bmRequested)
                    m_files->MarkBlock(bmUntouched, block);
            }
        }
    }
    // A segment tied to this peer is released, otherwise it would stay reserved for a source that
    // no longer exists.
    for (SegmentBlame& blame : m_blame) {
        if (blame.owner == peer->entry.userId)
            blame.owner = 0;
    }
    peer.reset();
}

void TDownTask::FreeAllPeerSources()
{
    for (auto& peer : m_peers)
        FreePeerSource(peer, true);
    m_peers.clear();
    m_pendingPeers.clear();
}

// Moves the peer on to transfer if it has the file, or removes it on any other status. The reply's
// name is put to the vote unless this is an update package or AutoGetBestName is off.
void TDownTask::HandleFileReply(uint32_t address, uint16_t port, const TFileReply& reply)
{
    std::lock_guard guard(m_lock);
    if (m_state < dsNoSources || m_state > dsTransferring || m_complete)
        return;
    if (m_files->Record().kind != fkUpdatePackage && m_owner.AutoGetBestName && !reply.name.empty())
        VoteName(SafeFileName(reply.name));
    const auto found = std::find_if(m_peers.begin(), m_peers.end(),
                                    [&](const auto& p) { return p->entry.userId == reply.userId; });
    if (found == m_peers.end())
        return;
    PeerSource& peer = **found;
    if (reply.status == frsAvailable || reply.status == frsPartial) {
        // Due at once, so the next step can start the transfer without waiting out the 3 seconds
        // set when the request was sent.
        peer.nextActionTime = m_owner.Now();
        peer.state = psAnswered;
        peer.tries = 0;
        peer.partial = reply.status == frsPartial;
        // A reply from a different port moves the peer there, but only if the address and port are
        // one of its known pairs.
        if (port != peer.port && PeerMaySend(peer, address, port)) {
            peer.address = address;
            peer.port = port;
        }
        // One bit for each segment, rounded up to whole bytes: 10 segments need 2. Only a partial
        // reply with a map of exactly this size marks the peer as incomplete.
        const auto mapSize = static_cast<size_t>((m_files->SegmentCount() + 7) / 8);
        peer.completeSource = !(peer.partial && reply.segmentMap.size() == mapSize);
        if (!peer.completeSource)
            peer.segmentMap = reply.segmentMap;
        ++m_okReplies;
        return;
    }
    if (reply.status == frsNotAvailable)
        ++m_notAvailableReplies;
    else if (reply.status == frsBusy)
        ++m_busyReplies;
    // Free the peer before erasing its slot, so that its blocks and segments are handed back.
    FreePeerSource(*found, false);
    m_peers.erase(found);
}

// Names are compared without case and the first spelling is kept. After A, B, B the file is called
// B with 2 votes; another A only draws level and changes nothing. The fifth vote for one name
// settles it.
void TDownTask::VoteName(const std::string& name)
{
    if (m_nameFixed || name.empty())
        return;
    TTaskRecord& record = m_files->Record();
    for (auto& [candidate, votes] : m_nameCandidates) {
        if (!SameTextNoCase(candidate, name))
            continue;
        if (++votes > m_bestVotes) {
            m_bestVotes = votes;
            record.fileName = candidate;
            record.savedFileName = FolderOf(record.savedFileName) + candidate;
            m_nameFixed = m_bestVotes >= 5;
        }
        return;
    }
    // At most ten different names are tracked; further ones are ignored, while votes for known
    // names still count.
    if (m_nameCandidates.size() >= 10)
        return;
    m_nameCandidates.emplace_back(name, 1);
    // The first name heard serves until a vote replaces it, so the file is not left without one.
    if (record.fileName.empty()) {
        record.fileName = name;
        record.savedFileName = FolderOf(record.savedFileName) + name;
    }
}

void TDownTask::HandlePeerList(const TPeerList& list)
{
    std::lock_guard guard(m_lock);
    // The reply ends the wait and clears the attempts even if the list itself is not used in the
    // present state.
    m_peerLocatePending = false;
    m_peerLocateAttempts = 0;
    if (m_state != dsConnecting && m_state != dsTransferring)
        return;
    for (const TPeerEntry& entry : list.peers) {
        if (entry.natType <= 1)
            m_pendingPeers.insert(m_pendingPeers.begin(), entry);
        else
            m_pendingPeers.push_back(entry);
    }
    m_peersFound += static_cast<int>(list.peers.size());
    // A list this long suggests more peers to be found, so PeerStep does not treat the search as
    // finished. A shorter one, or the last permitted pass, puts off the next search by five
    // minutes.
    m_manyPeers = list.peers.size() >= 40;
    if (m_peerPasses >= m_maxLocatePasses || !m_manyPeers)
        m_nextLocateTime = m_owner.Now() + kLocateRestMs;
}

void TDownTask::HandleWebSourceList(const TWebSourceList& list)
{
    std::lock_guard guard(m_lock);
    m_webLocatePending = false;
    m_webLocateAttempts = 0;
    m_webLocateAnswered = true;
    for (const TWebSource& source : list.sources) {
        // The first empty address ends the list.
        if (source.address.empty() || m_complete)
            break;
        AddWebAddress(source.referrer, source.address);
    }
}

// Queues an address for WebStep after refusing unusable and repeated ones. The lock is recursive,
// so HandleWebSourceList can call this while holding it.
void TDownTask::AddWebAddress(const std::string& referrer, const std::string& address)
{
    std::lock_guard guard(m_lock);
    const std::string page = TrimmedText(referrer);
    const std::string web = TrimmedText(address);
    std::string head = m_owner.UrlProtocolHead;
    if (web.empty() || (!head.empty() && SameTextNoCase(web.substr(0, head.size()), head)))
        return;
    if (WebProtocolOf(web) == wpNone) {
        qCInfo(lcUpdater, "web source refused: not http, https or ftp");
        return;
    }
    const TTaskRecord& record = m_files->Record();
    if (static_cast<int>(m_pendingWebAddresses.size()) >= kMaxPendingWebAddresses)
        return;
    // While the hash is unknown, the download's own address is the one StartResolving looks up, so
    // queueing it would repeat that lookup.
    if (record.hashUnknown && SameTextNoCase(web, record.webAddress))
        return;
    if (std::any_of(m_pendingWebAddresses.begin(), m_pendingWebAddresses.end(),
                    [&](const PendingWebAddress& p) { return SameTextNoCase(p.address, web); }))
        return;
    m_pendingWebAddresses.push_back({page, web});
    // A new address brings a download that had run out of sources back to connecting.
    if (m_state == dsNoSources)
        m_state = dsConnecting;
}

// Looks up the download's own web address. The flag lets only the first call through, so repeated
// calls start no second lookup.
void TDownTask::StartResolving()
{
    std::lock_guard guard(m_lock);
    if (m_resolving)
        return;
    m_resolving = true;
    const TTaskRecord& record = m_files->Record();
    ResolveWebAddress(record.referrer, record.webAddress);
}

void TDownTask::ResolveWebAddress(const std::string& referrer, const std::string& address)
{
    auto resolver = std::make_unique<TResolveUrl>(referrer, address);
    resolver->Start();
    m_resolvers.push_back(std::move(resolver));
}

void TDownTask::CollectResolvers()
{
    {
        std::lock_guard guard(m_lock);
        for (size_t i = 0; i < m_resolvers.size();) {
            if (!m_resolvers[i]->Finished()) {
                ++i;
                continue;
            }
            WebAddressResolved(*m_resolvers[i]);
            // Set aside instead of destroyed here, because m_lock is still held. The index stays
            // put, since erasing moves the next lookup into this place.
            m_retiredResolvers.push_back(std::move(m_resolvers[i]));
            m_resolvers.erase(m_resolvers.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    FreeRetired();
}

// Takes in a finished lookup. The first one to succeed before the files exist fixes size and name
// and prepares them; later ones must report the same size or their address is not used.
void TDownTask::WebAddressResolved(TResolveUrl& resolver)
{
    const TResolveUrl::Outcome& outcome = resolver.Result();
    TTaskRecord& record = m_files->Record();
    if (!m_complete) {
        if (outcome.result == rrFound && outcome.size > 0) {
            bool ready = m_filesReady;
            if (!ready) {
                // A different size means the known hash belongs to other content, so it is dropped
                // and the file is treated as one with an unknown hash.
                if (record.fileSize > 0 && record.fileSize != outcome.size) {
                    record.fileHash = {};
                    record.hashUnknown = 1;
                }
                record.fileSize = outcome.size;
                const std::string name = SafeFileName(outcome.fileName);
                const std::string own = LowerExtensionOf(record.fileName);
                // The server's name replaces the record's only if that is empty, has no extension
                // or ends like a script. A record named "get" would take the name "setup.zip".
                if (!name.empty() && (record.fileName.empty() || own.empty() || IsScriptExtension(own))) {
                    record.fileName = name;
                    record.savedFileName = FolderOf(record.savedFileName) + name;
                }
                // Size and name must be in the record before this call, as the files are prepared
                // from it.
                ready = PrepareFiles();
            }
            if (ready && outcome.size == record.fileSize && !m_complete) {
                AddWebSources(resolver.Referrer(), resolver.WebAddress(), outcome.currentAddress, outcome.ranges);
                if (m_state < dsConnecting) {
                    m_state = dsConnecting;
                    m_lastDataTime = m_owner.Now();
                }
            }
        } else if (m_state == dsQueued) {
            // A failed lookup changes only a queued download. One that is already connecting or
            // transferring may still have other sources.
            m_state = dsNoSources;
        }
    }
    if (record.hashUnknown)
        LocateHashByUrl();
}

// Opens up to three connections to one address. The total also stays within the number of
// segments, so a file of two segments gets at most two. Without range support, for an update
// package or for a file above 1 GiB, one address gets a single connection.
void TDownTask::AddWebSources(const std::string& referrer, const std::string& address,
                              const std::string& finalAddress, bool ranges)
{
    const int protocol = WebProtocolOf(finalAddress);
    if (m_complete || protocol == wpNone)
        return;
    const TTaskRecord& record = m_files->Record();
    for (int i = 0; i < kMaxWebSources; ++i) {
        if (m_webSources.size() >= kMaxWebSources || static_cast<int64_t>(m_webSources.size()) >= m_files->SegmentCount())
            break;
        if (i > 0 && (record.kind == fkUpdatePackage || record.fileSize > kSingleConnectionSize))
            break;
        auto web = std::make_unique<WebSource>();
        // Serials run from 0 to 999 and start over; HandleWebData receives the serial to tell
        // which connection the data came from.
        web->serial = (m_webSerial++) % 1000;
        web->referrer = referrer;
        web->address = address;
        web->finalAddress = finalAddress;
        web->created = m_owner.Now();
        web->speedTick = web->created;
        web->deadline = web->created + kWebDeadlineMs;
        // Both callbacks hold a plain pointer to this task, so the connection must be gone before
        // the task is.
        web->connection = std::make_unique<TP2SDownFile>(
            referrer, web->serial, protocol, finalAddress,
            [this](int serial, const uint8_t* data, int64_t length, int64_t offset) {
                HandleWebData(serial, data, length, offset);
            },
            [this](int64_t current, int64_t& start, int64_t& end) { return NextWebRange(current, start, end); });
        web->connection->SetFileSize(record.fileSize);
        m_webSources.push_back(std::move(web));
        if (!m_started) {
            m_started = true;
            m_startTime = m_owner.Now();
        }
        if (!ranges)
            break;
    }
}

// Gives a connection its next stretch of missing bytes, with end exclusive, or false when none is
// left for it. It takes the lock itself because the connection calls it.
bool TDownTask::NextWebRange(int64_t current, int64_t& start, int64_t& end)
{
    std::lock_guard guard(m_lock);
    if (m_complete || m_files->UpdateCompletion(m_firstIncomplete))
        return false;
    // At a segment boundary this is the segment just passed: an offset of 5 * kSegmentBytes gives
    // 4. Offset 0 gives -1.
    const int64_t previous = current / kSegmentBytes - 1;
    int64_t chosen = m_files->ChooseWebSegment(false, m_segmentOrder, previous);
    if (chosen < 0)
        chosen = m_files->ChooseWebSegment(true, m_segmentOrder, previous);
    if (chosen < 0)
        return false;
    const SegmentInfo& info = m_files->Segment(chosen);
    int64_t first = info.scanStart;
    while (first < info.blocks && info.blockMap[static_cast<size_t>(first)] == bmWritten)
        ++first;
    // The range stops at the next written block, so no connection brings a block that is there already.
    int64_t last = first;
    while (last < info.blocks && info.blockMap[static_cast<size_t>(last)] != bmWritten)
        ++last;
    // With missing blocks 5 to 8 in segment 2, first is 5 and last is 9, so the range runs from
    // block 5 up to the start of block 9. The cut at the file size allows for a short last block.
    start = (chosen * kSegmentBlocks + first) * kBlockSize;
    end = std::min((chosen * kSegmentBlocks + last) * kBlockSize, m_files->Record().fileSize);
    // If all blocks of the segment are written, first and last both reach info.blocks, the range
    // is empty and the connection gets nothing.
    return start < end;
}

// Accepts a hash only with a positive size that agrees with the one already known, if any. From
// then on the download can be searched for among peers.
void TDownTask::HandleUrlHashReply(const TUrlHashReply& reply)
{
    std::lock_guard guard(m_lock);
    m_urlLookupPending = false;
    m_urlLookupAnswered = true;
    TTaskRecord& record = m_files->Record();
    if ((record.fileSize > 0 && record.fileSize != reply.fileSize) || DigestIsEmpty(reply.fileHash)
        || reply.fileSize <= 0)
        return;
    record.fileHash = reply.fileHash;
    record.fingerprint = reply.fingerprint;
    record.fileSize = reply.fileSize;
    record.hashUnknown = 0;
    // LocatePeers returns at once while a search is pending, so the flag is cleared to let the new
    // hash go out now.
    m_peerLocatePending = false;
    LocatePeers();
}

// The reply is copied together under the lock and sent after its release, so sending does not hold
// up the download.
void TDownTask::SendSegmentMap(uint32_t address, uint16_t port)
{
    TSegmentMapReply reply;
    {
        std::lock_guard guard(m_lock);
        reply.userId = m_owner.Session().userId;
        reply.fileHash = m_files->Record().fileHash;
        reply.map = m_files->SegmentBitmap();
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(kSegmentMapReplyHeaderSize) + reply.map.size());
    const int32_t size = BuildSegmentMapReply(reply, buffer.data(), static_cast<int32_t>(buffer.size()));
    if (size > 0)
        m_owner.SendReply(address, port, buffer.data(), size);
}

// Replaces the map of a peer that has given one before, so FillWindow sees the segments it has
// gained since. Peers without a map are left alone, as is the old map when the new one has the
// wrong size.
void TDownTask::StoreSegmentMap(uint32_t userId, const std::vector<uint8_t>& map)
{
    std::lock_guard guard(m_lock);
    if (m_complete || m_state < dsNoSources || m_state > dsTransferring)
        return;
    if (map.size() != static_cast<size_t>((m_files->SegmentCount() + 7) / 8))
        return;
    PeerSource* peer = FindPeer(userId);
    if (peer && !peer->segmentMap.empty())
        peer->segmentMap = map;
}

} // namespace updater
