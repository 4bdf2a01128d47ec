/*
 * Carries one download from the queue to the saved file, taking blocks from peers and web sources
 * side by side. TaskStep drives the sources, while ProcessBlock and HandleWebData write what
 * arrives and mark it in m_files. Whichever of them completes the file calls BeginCompletion,
 * whose thread checks the hash and then either saves the file or puts the peers' segments back for
 * another fetch. m_lock guards the state these threads share; sources dropped under it are moved
 * to retired lists and freed by FreeRetired after it is released.
 */
#include "DownTask.h"

#include "CmdStream.h"
#include "FileUtils.h"
#include "P2SDownFile.h"
#include "Queues.h"
#include "ResolveUrl.h"
#include "TaskManager.h"
#include "UpTask.h"
#include "UpdaterLog.h"
#include "WebNames.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace updater {
namespace {

constexpr int32_t kUnlimited = 2147483647;

// Builds the list in a ".part" file and renames it over the old one, so a reader finds the old
// list or the new one, not a half-written one. A write error found at the check keeps the old
// list. The inner block closes the stream before the rename.
void WriteLines(const std::string& gbkPath, const std::vector<std::string>& lines)
{
    const std::string path = DiskPathOf(gbkPath);
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::trunc);
        for (const std::string& line : lines)
            out << line << "\r\n";
        if (!out)
            return;
    }
    std::rename(part.c_str(), path.c_str());
}

void MakeFolders(const std::string& gbkFolder)
{
    const std::string path = DiskPathOf(gbkFolder);
    // For "/a/b" this makes "/a" and then "/a/b". Starting at 1 skips the empty name before the
    // leading slash, and mkdir's failure on a folder that exists is ignored.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/')
            ::mkdir(path.substr(0, at).c_str(), 0755);
    }
}

} // namespace

WebSource::WebSource() = default;
WebSource::~WebSource() = default;
WebSource::WebSource(WebSource&&) noexcept = default;

TDownTask::TDownTask(TTaskManager& owner, const std::string& reference, const TTaskRecord& record)
    : m_owner(owner)
    , m_maxPeers(owner.MaxSourceCount)
    , m_maxLocatePasses(owner.MaxSeaFileCount)
    , m_files(std::make_unique<TFileManager>(record))
    , m_reference(reference)
{
    MD4Text(m_reference, m_referenceHash);
    // The record's own name enters as the first candidate with one vote, and m_bestVotes starts at
    // 1 to agree with it.
    m_nameCandidates.emplace_back(record.fileName, 1);
    m_bestVotes = 1;
    m_segmentOrder = record.kind == fkSequential ? 2 : 0;
}

TDownTask::~TDownTask()
{
    // Joined before m_lock is taken, because Complete locks it on that thread; joining with the
    // lock held could wait forever.
    if (m_completion.joinable())
        m_completion.join();
    {
        std::lock_guard guard(m_lock);
        m_pendingPeers.clear();
        m_peers.clear();
        RetireWebSources();
        RetireResolvers();
    }
    FreeRetired();
}

// The order of the locals matters: the guard is declared last and so is destroyed first, and the
// swapped-out sources are freed with the lock already released. A caller must not hold m_lock
// either, or a source that waits for a callback into this task while being freed could block.
void TDownTask::FreeRetired()
{
    std::vector<std::unique_ptr<WebSource>> web;
    std::vector<std::unique_ptr<TResolveUrl>> resolvers;
    std::lock_guard guard(m_lock);
    web.swap(m_retiredWeb);
    resolvers.swap(m_retiredResolvers);
}

// Hands out a copy, so changing it does not change the task.
TTaskRecord TDownTask::Record()
{
    std::lock_guard guard(m_lock);
    return m_files->Record();
}

void TDownTask::SetKind(uint8_t kind)
{
    std::lock_guard guard(m_lock);
    m_files->Record().kind = kind;
}

// The hash is kept while m_webAddressHashKnown is set, so code that changes the web address has to
// clear that flag to get a new one.
const TMD4Digest& TDownTask::WebAddressHash()
{
    if (!m_webAddressHashKnown) {
        MD4Text(m_files->Record().webAddress, m_webAddressHash);
        m_webAddressHashKnown = true;
    }
    return m_webAddressHash;
}

// Expects m_lock to be held. The sources are moved, not freed, and wait for FreeRetired.
void TDownTask::RetireWebSources()
{
    for (auto& source : m_webSources)
        m_retiredWeb.push_back(std::move(source));
    m_webSources.clear();
}

void TDownTask::RetireResolvers()
{
    for (auto& resolver : m_resolvers)
        m_retiredResolvers.push_back(std::move(resolver));
    m_resolvers.clear();
}

bool TDownTask::LoadFromConfig(bool startQueued)
{
    int64_t blocksDone = 0;
    int64_t tempSize = 0;
    bool ok = false;
    {
        std::lock_guard guard(m_lock);
        m_nameFixed = true;
        ok = m_files->LoadConfig(blocksDone, tempSize);
        TTaskRecord& record = m_files->Record();
        // A download by name is identified by the file name in its loaded config, so the reference
        // and its hash are derived again from that.
        if (record.kind == fkByName) {
            m_reference = record.fileName;
            MD4Text(m_reference, m_referenceHash);
        }
        m_filesReady = ok;
        m_downloaded = blocksDone * kBlockSize;
        if (ok && tempSize < blocksDone * kBlockSize) {
            qCWarning(lcUpdater, "download's temporary file is shorter than its progress; starting over");
            m_files->SetupSegments();
            m_downloaded = 0;
        }
        // Sized after the segments are final, because ProcessBlock, MayFetch and
        // ResetFailedSegments index it by segment number without a check.
        m_blame.assign(static_cast<size_t>(m_files->SegmentCount()), {});
        // An update package is queued even when the caller asked for a stopped task.
        m_state = startQueued || record.kind == fkUpdatePackage ? dsQueued : dsStopped;
        if (ok && !record.hashUnknown && !record.webAddress.empty())
            AddWebAddress(record.referrer, record.webAddress);
    }
    return ok;
}

// Sets up a new download with an empty segment map and a temporary file. When either step fails
// the state and counters stay as they were and false is returned, but the record's web address is
// added as a source all the same.
bool TDownTask::PrepareFiles()
{
    std::lock_guard guard(m_lock);
    const bool ok = m_files->SetupSegments() && m_files->CreateTempFile();
    if (ok) {
        m_complete = false;
        m_filesReady = true;
        m_state = dsQueued;
        m_downloaded = 0;
        m_bytesSinceStart = 0;
        m_packets = 0;
        m_segmentsInProgress.clear();
        m_blame.assign(static_cast<size_t>(m_files->SegmentCount()), {});
        SaveTask(false);
    }
    const TTaskRecord& record = m_files->Record();
    if (!record.webAddress.empty())
        AddWebAddress(record.referrer, record.webAddress);
    return ok;
}

// Undoes the assignment of segments that were being fetched, so that they can be given out again.
// blocksWritten is left alone, and blocks already on disk still count.
void TDownTask::ResetSegmentsInProgress()
{
    for (int64_t s = 0; s < m_files->SegmentCount(); ++s) {
        SegmentInfo& info = m_files->Segment(s);
        if (info.state == ssInProgress) {
            info.state = ssUntouched;
            info.webTaken = 0;
            info.shared = 0;
        }
    }
    m_segmentsInProgress.clear();
}

void TDownTask::StartTask()
{
    // The comparison allows the limit itself: with MaxDownTaskCount 3, three running tasks still
    // let this one queue, four do not.
    if (m_state == dsCompleting || m_state == dsCompleted || m_owner.RunningCount() > m_owner.MaxDownTaskCount)
        return;
    std::lock_guard guard(m_lock);
    // Also the way back after a stall: the passes and attempts of both source searches start from
    // zero, while written blocks are kept. StartRunning later moves the queued task to
    // dsConnecting.
    m_state = dsQueued;
    m_complete = false;
    m_peerPasses = 0;
    m_peerLocatePending = false;
    m_peerLocateAttempts = 0;
    m_webPasses = 0;
    m_webLocatePending = false;
    m_webLocateAttempts = 0;
    m_nextWebLocateTime = 0;
    ResetSegmentsInProgress();
    m_files->Record().lastStartStop = static_cast<double>(m_owner.Now());
    m_lastDataTime = m_owner.Now();
    const TTaskRecord& record = m_files->Record();
    if (!record.hashUnknown && !record.webAddress.empty())
        AddWebAddress(record.referrer, record.webAddress);
}

// Expects m_lock to be held; the caller runs FreeRetired once it has let go of it.
void TDownTask::FreeSources()
{
    FreeAllPeerSources();
    RetireWebSources();
    RetireResolvers();
}

void TDownTask::StopTask()
{
    if (m_state >= dsCompleting && m_state != dsStopped)
        return;
    {
        std::lock_guard guard(m_lock);
        // Refills the allowance of stall restarts, of which TaskStep spends one for each stall.
        m_restartBudget = 30;
        m_state = dsStopped;
        FreeSources();
        SaveTask(false);
        m_files->Record().lastStartStop = static_cast<double>(m_owner.Now());
    }
    FreeRetired();
}

void TDownTask::DeleteTask()
{
    {
        std::lock_guard guard(m_lock);
        // The check thread may be reading the temporary file now, so just the list entry and
        // config are removed. Complete sees m_finished after its check and leaves without saving
        // the file.
        if (m_state == dsCompleting) {
            m_finished = true;
            SaveTask(true);
            return;
        }
        FreeSources();
        m_files->CloseTempFile();
        SaveTask(true);
        const std::string temp = m_files->Record().tempFileName;
        ::chmod(DiskPathOf(temp).c_str(), 0644);
        // A file that is already gone is no failure; one that is still there is handed to the
        // owner's callback.
        if (::unlink(DiskPathOf(temp).c_str()) != 0 && GbkPathExists(temp) && m_owner.OnDeleteTempFile)
            m_owner.OnDeleteTempFile(m_owner, temp);
    }
    FreeRetired();
}

void TDownTask::StartRunning()
{
    std::lock_guard guard(m_lock);
    m_state = dsConnecting;
    // Makes the first source search due at once and starts the stall clock afresh.
    m_nextLocateTime = m_owner.Now();
    m_lastDataTime = m_nextLocateTime;
}

void TDownTask::RetryIfDue()
{
    std::lock_guard guard(m_lock);
    if (m_state == dsNoSources && TickReached(m_owner.Now(), m_nextLocateTime))
        m_state = dsConnecting;
}

void TDownTask::MarkToDeleteAfterCompletion()
{
    m_finished = true;
}

// Keeps the list file, which holds one config name per line, in step with this task; call it with
// m_lock held. Removing also deletes the config and its ".bak", otherwise the config is saved and
// its name added if no line matches it without regard to case. Without a list file name nothing is
// done, so the config is not saved either.
void TDownTask::SaveTask(bool remove)
{
    const std::string& listFile = m_owner.DownListFileName;
    if (listFile.empty())
        return;
    MakeFolders(FolderOf(listFile));
    std::vector<std::string> lines = ReadTextLines(DiskPathOf(listFile));
    const std::string config = m_files->Record().configFileName;
    const auto listed = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return SameTextNoCase(l, config); });
    if (remove) {
        if (listed != lines.end())
            lines.erase(listed);
        ::unlink(DiskPathOf(config).c_str());
        ::unlink(DiskPathOf(config + ".bak").c_str());
    } else {
        if (listed == lines.end() && !config.empty())
            lines.push_back(config);
        m_files->SaveConfig();
    }
    WriteLines(listFile, lines);
}

// One round of the running task: peers are stepped first, web sources are asked when peers do not
// suffice, overdue web sources are dropped, and a stalled task is queued again. Retired sources
// are freed at the end, outside the lock.
void TDownTask::TaskStep()
{
    if (m_complete)
        return;
    {
        std::lock_guard guard(m_lock);
        const uint8_t state = m_state;
        if (state != dsConnecting && state != dsTransferring)
            return;
        const int peers = PeerStep();
        int transferring = static_cast<int>(std::count_if(m_peers.begin(), m_peers.end(), [](const auto& p) {
            return p->state == psTransferring;
        }));
        // Going backwards keeps the indexes still to be visited right when an entry is erased.
        for (size_t i = m_peers.size(); i-- > 0;) {
            if (!PeerSourceStep(*m_peers[i], transferring)) {
                FreePeerSource(m_peers[i], false);
                m_peers.erase(m_peers.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        // Peers suffice when more of them are waiting for free places, or when all places are
        // taken and the task makes at least 102400 bytes a second. Full places at 60000 bytes a
        // second therefore still bring in web sources.
        const bool enoughPeers = (peers < m_maxPeers && !m_pendingPeers.empty())
            || (peers >= m_maxPeers && m_taskSpeed >= 102400);
        if (!enoughPeers)
            WebStep();
        const uint32_t now = m_owner.Now();
        for (size_t i = m_webSources.size(); i-- > 0;) {
            WebSource& web = *m_webSources[i];
            // Each missed deadline costs one try and grants a new period, and the third miss drops
            // the source. HandleWebData sets tries back to 0 when data arrives.
            if (TickReached(now, web.deadline) && !web.connection->Stopped()) {
                web.deadline = now + kWebDeadlineMs;
                ++web.tries;
            }
            if (web.connection->Stopped() || web.tries >= 3) {
                // A source that stopped by itself is not counted as failed, one that ran out of
                // tries is.
                if (!web.connection->Stopped())
                    ++m_failedWebSources;
                m_retiredWeb.push_back(std::move(m_webSources[i]));
                m_webSources.erase(m_webSources.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        if (TickReached(now, m_lastDataTime + kStallMs) && m_state < dsCompleting && m_restartBudget > 0) {
            --m_restartBudget;
            m_lastDataTime = now;
            // StartTask locks m_lock again while this method holds it, so the mutex has to be a
            // recursive one.
            StartTask();
        }
    }
    FreeRetired();
}

// Takes the smaller of the task's and the manager's limit, where a value below 1 means no limit:
// 200 and 500 give 200, 0 and 500 give 500, and 0 and 0 give kUnlimited. The credit counts blocks,
// not bytes.
void TDownTask::RefreshCredit()
{
    const int32_t own = m_files->Record().ownLimit < 1 ? kUnlimited : m_files->Record().ownLimit;
    const int32_t managerLimit = m_owner.MaxDownBandwide;
    m_credit = managerLimit > 0 && managerLimit < own ? managerLimit : own;
}

void TDownTask::RefreshStatistics()
{
    const uint32_t now = m_owner.Now();
    std::lock_guard guard(m_lock);
    // Runs at most every 500 ms; m_statisticsRun lets the first call through whatever the tick
    // shows.
    if (m_statisticsRun && !TickReached(now, m_statisticsTick + 500))
        return;
    m_statisticsRun = true;
    m_statisticsTick = now;
    m_statusTable.clear();
    m_taskSpeed = 0;
    if (m_peers.empty() && m_webSources.empty())
        return;
    if (m_complete) {
        m_taskSpeed = m_averageSpeed;
        return;
    }
    // Updates one source's speed and adds it to the task's. While the speed is 0 it is estimated
    // from the whole time: 50000 bytes in 2500 ms are 500000 / 25 = 20000 bytes a second.
    // Averaging with the previous 0 then gives 10000, so the figure approaches a new rate in
    // steps.
    const auto measure = [&](auto& source, uint32_t since, bool counting, bool transferring) {
        const int64_t previous = source.speed;
        const uint32_t elapsed = now - since;
        if (counting && elapsed >= 100) {
            const int64_t tenths = elapsed / 100;
            const int64_t average = source.bytesReceived * 10 / tenths;
            if (source.speed == 0)
                source.speed = average;
        }
        // The unsigned difference stays right when the tick counter wraps. At least 1000 ms must
        // have passed, or the division into whole seconds would give a divisor of 0.
        if (transferring && now - source.speedTick >= 1000) {
            const int64_t seconds = (now - source.speedTick) / 1000;
            source.speed = (source.bytesReceived - source.bytesAtSpeedTick) / seconds;
            source.speedTick = now;
            source.bytesAtSpeedTick = source.bytesReceived;
        }
        source.speed = (source.speed + previous) / 2;
        m_taskSpeed += source.speed;
    };
    for (size_t i = m_peers.size(); i-- > 0;) {
        PeerSource& peer = *m_peers[i];
        measure(peer, peer.firstRequestTime, peer.requested, peer.state == psTransferring);
        m_statusTable.push_back({peer.address, peer.port, peer.state, peer.tries, peer.bytesReceived, peer.speed});
    }
    for (size_t i = m_webSources.size(); i-- > 0;) {
        WebSource& web = *m_webSources[i];
        measure(web, web.created, true, web.state == 3);
        m_statusTable.push_back({0, 0, web.state, web.tries, web.bytesReceived, web.speed});
    }
    if (m_started) {
        const uint32_t sinceStart = now - m_startTime;
        // Under one second the divisor would be 0, so the current speed stands in for the average.
        m_averageSpeed = sinceStart < 1000 ? m_taskSpeed : m_bytesSinceStart / (sinceStart / 1000);
    }
    const int64_t size = m_files->Record().fileSize;
    if (m_taskSpeed > 0) {
        // The progress restored from a config or after a failed check counts whole blocks and can
        // exceed the size when the last block is short; the cap keeps the remaining time from
        // going negative. With 1000000 bytes left at 50000 a second it is 20 seconds.
        if (m_downloaded > size)
            m_downloaded = size;
        m_remainingSeconds = (size - m_downloaded) / m_taskSpeed;
    } else if (m_state == dsTransferring) {
        // Nothing is flowing any more, so the task counts as connecting until the next block sets
        // it back to dsTransferring.
        m_state = dsConnecting;
    }
}

std::vector<TSourceStatus> TDownTask::Statistics()
{
    std::lock_guard guard(m_lock);
    return m_statusTable;
}

size_t TDownTask::PeerSourceCount()
{
    std::lock_guard guard(m_lock);
    return m_peers.size();
}

size_t TDownTask::WebSourceCount()
{
    std::lock_guard guard(m_lock);
    return m_webSources.size();
}

void TDownTask::CheckAnnouncement()
{
    if (!m_owner.EnableBTType || m_announced || m_downloaded < TTaskManager::kAnnounceBytes || !m_owner.OnUpBTSource)
        return;
    bool accepted = false;
    m_owner.OnUpBTSource(m_owner, m_files->Record().fileHash, accepted);
    // When the handler does not accept, the flag stays false and a later call announces again.
    m_announced = accepted;
}

void TDownTask::HandleBlockData(uint32_t senderUserId, uint16_t port, uint32_t address, int32_t length,
                                const uint8_t* data, int32_t block)
{
    // With a credit of 1 this block takes it to 0 and is processed; the next takes it to -1 and is
    // held back for DrainHeldBack. A block that finds no free buffer is dropped.
    if (--m_credit >= 0) {
        ProcessBlock(senderUserId, port, address, length, data, block);
        return;
    }
    if (length > kBlockDataMax)
        return;
    if (!m_heldBack)
        m_heldBack = std::make_unique<TStaticBufferQueue>(TTaskManager::kPoolBlockSize, kHeldBackBlocks);
    uint8_t* held = nullptr;
    if (!m_heldBack->AllocBuffer(held))
        return;
    // Layout of a held block: address at 0, port at 4, user at 6, block at 10, length at 14, data
    // from 18. DrainHeldBack reads the same offsets, so change both together. memcpy is used
    // because the fields after the port are not aligned.
    std::memcpy(held, &address, 4);
    std::memcpy(held + 4, &port, 2);
    std::memcpy(held + 6, &senderUserId, 4);
    std::memcpy(held + 10, &block, 4);
    std::memcpy(held + 14, &length, 4);
    std::memcpy(held + 18, data, static_cast<size_t>(length));
    m_heldBack->PutData(held);
}

void TDownTask::DrainHeldBack()
{
    if (!m_heldBack)
        return;
    uint8_t* held = nullptr;
    while (m_credit > 0 && m_owner.Active() && m_heldBack->GetData(held)) {
        uint32_t address = 0;
        uint16_t port = 0;
        uint32_t user = 0;
        int32_t block = 0;
        int32_t length = 0;
        std::memcpy(&address, held, 4);
        std::memcpy(&port, held + 4, 2);
        std::memcpy(&user, held + 6, 4);
        std::memcpy(&block, held + 10, 4);
        std::memcpy(&length, held + 14, 4);
        ProcessBlock(user, port, address, length, held + 18, block);
        // Given back after ProcessBlock has returned, because the data pointer it was given lies
        // inside this buffer.
        m_heldBack->FreeBuffer(held);
        --m_credit;
    }
}

void TDownTask::ProcessBlock(uint32_t senderUserId, uint16_t port, uint32_t address, int32_t length,
                             const uint8_t* data, int32_t block)
{
    bool begin = false;
    {
        std::lock_guard guard(m_lock);
        if (m_state < dsNoSources || m_state > dsTransferring || m_complete)
            return;
        m_files->UpdateCompletion(m_firstIncomplete);
        const auto found = std::find_if(m_peers.begin(), m_peers.end(),
                                        [&](const auto& p) { return p->entry.userId == senderUserId; });
        if (found == m_peers.end()) {
            ++m_refusedBlocks;
            return;
        }
        PeerSource& peer = **found;
        // The sender's user id is only a claim: the data must come from that peer (or its relay) and
        // answer a request made of it.
        if (!PeerMaySend(peer, address, port)) {
            ++m_refusedBlocks;
            return;
        }
        // An impossible block number or an empty block costs the peer its place, whereas the other
        // refusals here just count the block.
        if (block < 0 || block >= m_files->BlockCount() || length <= 0) {
            FreePeerSource(*found, false);
            m_peers.erase(found);
            return;
        }
        if (!Asked(peer, block)) {
            ++m_refusedBlocks;
            return;
        }
        // Every block is full except possibly the last: in a file of 2.5 blocks, block 2 must
        // bring exactly half a block.
        const int64_t expected = std::min<int64_t>(kBlockSize, m_files->Record().fileSize - block * kBlockSize);
        if (length != expected) {
            ++m_refusedBlocks;
            return;
        }
        m_lastDataTime = m_owner.Now();
        ++m_packets;
        m_state = dsTransferring;
        // A block that is already there is not written again, but the peer still counts as alive
        // and its request as answered.
        if (m_files->BlockState(block) == bmWritten) {
            ++m_duplicates;
        } else {
            // After a short write the block stays unmarked, so it does not count as downloaded.
            if (m_files->WriteAt(data, length, block * kBlockSize) != length)
                return;
            // Remembers who delivered to the segment, for ResetFailedSegments should the finished
            // file fail its check.
            m_blame[static_cast<size_t>(block / kSegmentBlocks)].contributors.insert(senderUserId);
            m_files->MarkBlock(bmWritten, block);
            m_downloaded += length;
            m_bytesSinceStart += length;
        }
        if (port != peer.port && PeerMaySend(peer, address, port)) {
            peer.address = address;
            peer.port = port;
        }
        peer.nextActionTime = m_owner.Now() + kPeerActionMs;
        peer.tries = 0;
        peer.state = psTransferring;
        BlockReceived(peer, block);
        begin = m_files->UpdateCompletion(m_firstIncomplete);
    }
    if (begin)
        BeginCompletion();
}

void TDownTask::HandleWebData(int serial, const uint8_t* data, int64_t length, int64_t offset)
{
    // Waits without the lock, at most 8 times 100 ms, while the manager has no download credit.
    // After that the data is taken anyway and the credit may go below zero.
    for (int wait = 0; wait < 8 && (m_owner.DownCredit() < 1 || m_credit < 1); ++wait) {
        if (m_complete || m_owner.DownCredit() > 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    bool begin = false;
    {
        std::lock_guard guard(m_lock);
        if (m_state < dsNoSources || m_state > dsTransferring || m_complete)
            return;
        m_files->UpdateCompletion(m_firstIncomplete);
        // Data from a source that was dropped meanwhile finds no entry under its serial number and
        // is ignored.
        const auto found = std::find_if(m_webSources.begin(), m_webSources.end(),
                                        [&](const auto& w) { return w->serial == serial; });
        if (found == m_webSources.end())
            return;
        WebSource& web = **found;
        web.deadline = m_owner.Now() + kWebDeadlineMs;
        web.tries = 0;
        web.state = 3;
        const int64_t size = m_files->Record().fileSize;
        const int64_t first = offset / kBlockSize;
        // Rounded up, so a piece of 2.5 blocks marks three as written. A piece must therefore
        // start on a block border, and may end inside a block just at the end of the file.
        const int64_t blocks = (length + kBlockSize - 1) / kBlockSize;
        if (offset % kBlockSize != 0 || first >= m_files->BlockCount() || length <= 0 || offset + length > size)
            return;
        m_packets += static_cast<uint64_t>(blocks);
        m_state = dsTransferring;
        m_lastDataTime = m_owner.Now();
        if (m_files->WriteAt(data, length, offset) == length) {
            for (int64_t b = first; b < first + blocks; ++b) {
                if (m_files->BlockState(b) == bmWritten) {
                    ++m_duplicates;
                    continue;
                }
                // No contributor is noted for web data, so a failed check does not send a segment
                // back on account of it.
                m_files->MarkBlock(bmWritten, b);
                const int64_t bytes = std::min<int64_t>(kBlockSize, size - b * kBlockSize);
                m_downloaded += bytes;
                m_bytesSinceStart += bytes;
            }
        }
        m_owner.UseDownCredit(static_cast<int32_t>(blocks));
        m_credit -= static_cast<int32_t>(blocks);
        web.bytesReceived += length;
        begin = m_files->UpdateCompletion(m_firstIncomplete);
    }
    if (begin)
        BeginCompletion();
}

// Answers a peer's request for count blocks with one datagram each. A block that is not written
// yet or cannot be read in full is answered with number -1 and no data. A number outside the file
// ends the request with false, though the answers before it have gone out.
bool TDownTask::ServeBlocks(TCmdStream& stream, TUpTask& upTask, uint32_t address, uint16_t port, int count,
                            uint8_t kind)
{
    TBlockData out;
    out.fileHash = m_files->Record().fileHash;
    out.senderUserId = m_owner.Session().userId;
    out.fileKind = kind;
    uint8_t datagram[kBlockDataHeaderSize + kBlockDataMax];
    for (int i = 0; i < count; ++i) {
        const int32_t block = stream.ReadInteger(-1);
        if (block < 0 || block >= m_files->BlockCount())
            return false;
        out.data.assign(kBlockDataMax, 0);
        int64_t read = 0;
        {
            // Held for the read alone, so sending does not hold up the threads that deliver
            // blocks.
            std::lock_guard guard(m_lock);
            if (m_files->BlockState(block) == bmWritten)
                read = m_files->ReadAt(out.data.data(), kBlockDataMax, block * kBlockSize);
        }
        const int64_t expected = std::min<int64_t>(kBlockSize, m_files->Record().fileSize - block * kBlockSize);
        if (read == expected) {
            upTask.NoteSent(read, m_owner.Now());
            out.blockNumber = block;
            out.data.resize(static_cast<size_t>(read));
        } else {
            out.blockNumber = -1;
            out.data.clear();
        }
        const int32_t size = BuildBlockData(out, datagram, sizeof datagram);
        if (size > 0)
            m_owner.SendToPeer(address, port, datagram, size);
    }
    return true;
}

void TDownTask::BeginCompletion()
{
    {
        std::lock_guard guard(m_lock);
        // A peer and a web source can both find the file complete; the second caller stops here.
        if (m_state == dsCompleting || m_state == dsCompleted)
            return;
        m_state = dsCompleting;
        m_complete = true;
        const uint32_t now = m_owner.Now();
        if (m_started && now - m_startTime > 1000)
            m_averageSpeed = m_bytesSinceStart / ((now - m_startTime) / 1000);
        FreeAllPeerSources();
        RetireWebSources();
        // The thread clears m_checking as its last step, after Complete has released m_lock, so
        // the join below cannot wait for a thread that needs the lock held here.
        if (!m_files->TempFileOpen() || m_checking)
            return;
        // A check that failed before has ended; its thread is joined before the next one starts.
        if (m_completion.joinable())
            m_completion.join();
        m_checking = true;
        m_completion = std::thread([this] {
            Complete();
            m_checking = false;
        });
    }
}

// Runs on the m_completion thread and does the long hashing without m_lock. The check is repeated
// while hashes are pending, at most once more than there are segments, so five times for four
// segments.
void TDownTask::Complete()
{
    m_files->WaitForHashThreads();
    int result = fcHashPending;
    // A segment that was not hashed yet is hashed now; the check is then run again.
    for (int64_t round = 0; result == fcHashPending && round <= m_files->SegmentCount(); ++round)
        result = m_files->FinalCheck();
    m_checkResult = result;
    bool finished = false;
    {
        std::lock_guard guard(m_lock);
        // Set while the check ran, for instance by DeleteTask, so the file is not put in place.
        if (m_finished)
            return;
        // Hashes still pending after the last round are treated like a mismatch.
        if (result == fcMismatch || result == fcHashPending) {
            ResetFailedSegments();
            return;
        }
        SaveTask(true);
        // The state must still be dsCompleting here, since in any other state SaveAs just notes
        // the new name and moves nothing.
        SaveAs(m_files->Record().tempFileName, m_files->Record().savedFileName);
        m_state = dsCompleted;
        finished = true;
        RetireWebSources();
    }
    // Called after m_lock is released, so the handler does not run under it. m_finished becomes
    // true once the handler has returned.
    if (finished && m_owner.OnDownFinish)
        m_owner.OnDownFinish(m_owner, *this);
    m_finished = finished;
}

void TDownTask::ResetFailedSegments()
{
    // The file hash does not tell which block is wrong: every segment that peers delivered comes again,
    // each from one peer, and a peer that alone delivered a segment does not get it again.
    bool any = false;
    for (int64_t s = 0; s < m_files->SegmentCount(); ++s) {
        SegmentBlame& blame = m_blame[static_cast<size_t>(s)];
        if (blame.contributors.empty())
            continue;
        any = true;
        // A single contributor must have sent the bad data if this segment is wrong, so it is shut
        // out. With users 7 and 9 both contributing nobody is excluded, but the next fetch comes
        // from one peer, and a second failure then points at that one.
        if (blame.contributors.size() == 1)
            blame.excluded.insert(*blame.contributors.begin());
        blame.contributors.clear();
        blame.owner = 0;
        blame.singleSource = true;
        m_files->ResetSegment(s);
    }
    qCWarning(lcUpdater, "download %s failed its check%s", DigestToHex(m_files->Record().fileHash).c_str(),
              any ? "; its segments come again from peers" : " and has no other source");
    m_complete = false;
    m_files->ReopenTempFile();
    m_downloaded = 0;
    // Counted anew from the segments, because those just reset no longer hold their blocks.
    for (int64_t s = 0; s < m_files->SegmentCount(); ++s)
        m_downloaded += m_files->Segment(s).blocksWritten * kBlockSize;
    m_segmentsInProgress.clear();
    m_peerPasses = 0;
    m_peerLocatePending = false;
    m_nextLocateTime = m_owner.Now();
    m_lastDataTime = m_owner.Now();
    // Without a peer-delivered segment there is nothing to fetch again, so the task stops instead
    // of repeating the same check.
    m_state = any ? dsConnecting : dsStopped;
    SaveTask(false);
}

// Not a pure question: in a single-source segment the first permitted peer that asks becomes its
// owner. If 7 is excluded and 9 asks first, 9 gets the segment and 12 is refused. An owner of 0
// means that nobody has claimed it.
bool TDownTask::MayFetch(int64_t segment, uint32_t userId)
{
    SegmentBlame& blame = m_blame[static_cast<size_t>(segment)];
    if (blame.excluded.count(userId) != 0)
        return false;
    if (!blame.singleSource)
        return true;
    if (blame.owner == 0)
        blame.owner = userId;
    return blame.owner == userId;
}

// Before completion this just notes the wanted name; while completing it moves the file there. An
// empty oldName stands for the temporary file and also makes OnSaveAsDownTask run after the move.
void TDownTask::SaveAs(const std::string& oldName, const std::string& newName)
{
    TTaskRecord& record = m_files->Record();
    if (m_state != dsCompleting) {
        record.savedFileName = newName;
        return;
    }
    const std::string from = oldName.empty() ? record.tempFileName : oldName;
    // An old file in the way is made writable and removed first. The name comparison keeps the
    // download itself from being deleted when source and target are the same.
    if (GbkPathExists(newName) && from != newName) {
        ::chmod(DiskPathOf(newName).c_str(), 0644);
        ::unlink(DiskPathOf(newName).c_str());
    }
    // A rename fails across file systems, so the content is copied instead, and the source is left
    // to the owner's OnDeleteTempFile.
    if (std::rename(DiskPathOf(from).c_str(), DiskPathOf(newName).c_str()) != 0) {
        std::ifstream in(DiskPathOf(from), std::ios::binary);
        std::ofstream out(DiskPathOf(newName), std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
        if (m_owner.OnDeleteTempFile)
            m_owner.OnDeleteTempFile(m_owner, from);
    }
    const std::string previous = record.savedFileName;
    record.savedFileName = newName;
    if (oldName.empty() && m_owner.OnSaveAsDownTask)
        m_owner.OnSaveAsDownTask(*this, previous, newName);
}

} // namespace updater
