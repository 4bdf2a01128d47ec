/*
 * Runs the downloads and meters datagrams through credits refilled about once a second.
 * AddIncomingData copies block data into a fixed receive pool; the worker's pass hands it to the
 * matching downloads, advances their states and starts queued ones up to the limit. Outgoing block
 * data leaves at once while credit lasts and otherwise waits in the send pool for a later pass.
 * Activation loads the saved list before the worker starts, and deactivation joins the worker
 * before stopping the downloads. Both task lists have recursive locks, so an event raised under
 * one may call back in on the same thread.
 */
#include "TaskManager.h"

#include "CmdStream.h"
#include "DownTask.h"
#include "DownloadMessages.h"
#include "FileUtils.h"
#include "Queues.h"
#include "UpTask.h"
#include "UpdaterLog.h"
#include "WebNames.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace updater {
namespace {

// The credit given when a limit is zero or negative, so a limit of 0 means no limit.
constexpr int32_t kUnlimited = 2147483647;

DropLog g_badCommand("malformed block data; dropped");
DropLog g_bigData("block data over 1080 bytes; dropped");
DropLog g_poolFull("receive pool full; block data dropped");

// A pool block: the peer's address (4 bytes), port (2) and the datagram's length (2), then the datagram.
constexpr size_t kPoolHeadSize = 8;

struct PoolBlockHead {
    uint32_t address = 0;
    uint16_t port = 0;
    uint16_t length = 0;
};

// The caller checks the length: a 1088-byte block has 1080 bytes left after the head. Copying with
// memcpy avoids any demand on the block's alignment.
void PutPoolBlock(uint8_t* block, uint32_t address, uint16_t port, const uint8_t* datagram, int32_t length)
{
    const auto size = static_cast<uint16_t>(length);
    std::memcpy(block, &address, 4);
    std::memcpy(block + 4, &port, 2);
    std::memcpy(block + 6, &size, 2);
    std::memcpy(block + kPoolHeadSize, datagram, static_cast<size_t>(length));
}

PoolBlockHead PoolBlockHeadOf(const uint8_t* block)
{
    PoolBlockHead head;
    std::memcpy(&head.address, block, 4);
    std::memcpy(&head.port, block + 4, 2);
    std::memcpy(&head.length, block + 6, 2);
    return head;
}

} // namespace

TTaskManager::TTaskManager()
    : m_receivePool(std::make_unique<TStaticBufferQueue>(kPoolBlockSize, kReceivePoolBlocks))
    , m_sendPool(std::make_unique<TStaticBufferQueue>(kPoolBlockSize, kSendPoolBlocks))
{
}

TTaskManager::~TTaskManager()
{
    // Deactivating joins the worker, so no pass can touch the tasks while they are being freed.
    SetActive(false);
    FreeAllTasks();
}

void TTaskManager::SetSession(const TSessionInfo& session, uint32_t sessionNumber)
{
    m_session = session;
    m_sessionNumber = sessionNumber;
}

void TTaskManager::Log(const char* where, const std::exception& e)
{
    // Through the reference, typeid gives the type that was actually thrown, not std::exception.
    const std::string text = std::string("\"") + where + "\" raised exception class [" + typeid(e).name()
        + "] with message \"" + e.what() + "\"";
    qCWarning(lcUpdater, "%s", text.c_str());
    if (OnLogInfoOutput)
        OnLogInfoOutput(*this, text);
}

// Must not be called from an event raised on the worker, which cannot join itself, nor with the
// down lock held, since the worker may need that lock to finish its pass.
void TTaskManager::SetActive(bool active)
{
    if (active == m_active)
        return;
    if (active) {
        LoadDownList();
        m_bytesReceived = 0;
        m_bytesSent = 0;
        m_downRate = 0;
        m_upRate = 0;
        m_downCredit = MaxDownBandwide > 0 ? MaxDownBandwide : kUnlimited;
        m_upCredit = MaxUpBandwide > 0 ? MaxUpBandwide : kUnlimited;
        m_rateTick = Now();
        m_secondTick = m_rateTick;
        m_active = true;
        // Cleared before the thread starts, because a flag left set by an earlier deactivation
        // would end the loop at once.
        m_terminated = false;
        if (m_ownWorker)
            m_worker = std::thread([this] { WorkerLoop(); });
        return;
    }
    try {
        // The worker ends its pass and is joined first; only then are the downloads stopped, so no
        // later pass can start one again.
        m_terminated = true;
        if (m_worker.joinable())
            m_worker.join();
        m_active = false;
        StopAll();
    } catch (const std::exception& e) {
        Log("TFTPManager.Free", e);
    }
}

void TTaskManager::WorkerLoop()
{
    while (!m_terminated) {
        WorkerPass();
        std::this_thread::sleep_for(std::chrono::milliseconds(kWorkerSleepMs));
    }
}

void TTaskManager::WorkerPass()
{
    // An exception that left the thread's function would end the whole process, so a failing pass
    // over the downloads is logged and the next one tries again.
    try {
        ProcessDownTasks();
    } catch (const std::exception& e) {
        Log("ThreadExecute", e);
    }
    if (m_upCredit > 0)
        FlushSendPool();
    const uint32_t now = Now();
    // The unsigned difference survives a wrap of the tick counter: a last tick of 4294967000 and a
    // current one of 100 give 396 ms.
    if (now - m_secondTick > 1000)
        EverySecond(now);
}

void TTaskManager::EverySecond(uint32_t now)
{
    // Credits are set, not added to, so what one second leaves unused does not carry over to the
    // next, and a negative count is wiped out.
    m_downCredit = MaxDownBandwide > 0 ? MaxDownBandwide : kUnlimited;
    m_upCredit = MaxUpBandwide > 0 ? MaxUpBandwide : kUnlimited;
    {
        std::lock_guard guard(m_downLock);
        for (auto& task : m_downTasks) {
            if (task)
                task->RefreshCredit();
        }
    }
    const uint32_t elapsed = now - m_rateTick;
    if (elapsed >= 2000) {
        // The exchange reads and clears the counter in one step, so bytes counted meanwhile fall
        // into the next period. For example, 5000000 bytes in 2500 ms give 2000000 bytes per
        // second.
        m_downRate = m_bytesReceived.exchange(0) * 1000 / elapsed;
        m_upRate = m_bytesSent.exchange(0) * 1000 / elapsed;
        m_rateTick = now;
    }
    ++m_secondCount;
    // The count rises once per call, so idle uploads are looked for about every two seconds and
    // transferring downloads are saved about every ten.
    if (m_secondCount % 2 == 0)
        DropIdleUpTasks(now);
    if (m_secondCount % 10 == 0)
        SaveAll(true);
    if (!m_terminated)
        m_secondTick = now;
}

void TTaskManager::DropIdleUpTasks(uint32_t now)
{
    std::lock_guard guard(m_upLock);
    // Walking from the end keeps the indexes still to be visited valid after an erase.
    for (size_t i = m_upTasks.size(); i-- > 0;) {
        // The difference is signed because activity may be stamped after now was read: a stamp 5
        // ms later gives -5 and counts as recent, where an unsigned difference would look like
        // weeks of idling.
        if (static_cast<int32_t>(now - m_upTasks[i]->LastActivity()) <= static_cast<int32_t>(kUpTaskIdleMs))
            continue;
        if (OnDeleteUpTask)
            OnDeleteUpTask(*this, *m_upTasks[i]);
        m_upTasks.erase(m_upTasks.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void TTaskManager::FlushSendPool()
{
    uint8_t* block = nullptr;
    while (m_active && m_sendPool->GetData(block)) {
        const PoolBlockHead head = PoolBlockHeadOf(block);
        bool result = false;
        if (OnUDPSendBuffer)
            OnUDPSendBuffer(*this, head.address, head.port, block + kPoolHeadSize, head.length, false, result);
        // Only the bytes after the block data header count, so the rate measures file data and not
        // packet overhead.
        if (head.length > kBlockDataHeaderSize)
            m_bytesSent += head.length - kBlockDataHeaderSize;
        // The event was given a pointer into this block, so the block goes back to the pool only
        // after the call.
        m_sendPool->FreeBuffer(block);
        // One credit stands for one datagram, whatever its length; the bandwidth limits are
        // therefore packets per second.
        if (--m_upCredit < 1)
            break;
    }
}

void TTaskManager::SendToPeer(uint32_t address, uint16_t port, const uint8_t* datagram, int32_t length)
{
    const bool own = address == m_session.publicAddress && port == m_session.publicPort;
    // The credit drops with every call, even below zero. With a credit of 1, the first datagram
    // brings it to 0 and is sent; the next brings it to -1 and is queued. Datagrams to the
    // session's own public address go out regardless and are left out of the sent bytes.
    if (--m_upCredit >= 0 || own) {
        bool result = false;
        if (OnUDPSendBuffer)
            OnUDPSendBuffer(*this, address, port, datagram, length, false, result);
        if (!own && length > kBlockDataHeaderSize)
            m_bytesSent += length - kBlockDataHeaderSize;
        return;
    }
    uint8_t* block = nullptr;
    // A datagram of 1080 bytes or more is dropped, and so is one for which the pool gives no
    // block; the caller is not told.
    if (length >= kPoolBlockSize - kPoolHeadSize || !m_sendPool->AllocBuffer(block))
        return;
    PutPoolBlock(block, address, port, datagram, length);
    m_sendPool->PutData(block);
}

// Replies use no credit, are not queued and do not count towards the upload rate. They ask the
// event for encryption, which block data does not.
void TTaskManager::SendReply(uint32_t address, uint16_t port, const uint8_t* buffer, int32_t length)
{
    if (length <= 0)
        return;
    bool result = false;
    if (OnUDPSendBuffer)
        OnUDPSendBuffer(*this, address, port, buffer, length, true, result);
}

int32_t TTaskManager::NextSerial()
{
    return (m_serial++) % 2147483646;
}

// Without a handler this returns false and leaves the address and port as the caller set them.
bool TTaskManager::GetCmdAddr(uint32_t selector, uint16_t group, uint32_t& address, uint16_t& port)
{
    bool result = false;
    if (OnGetCmdAddr)
        OnGetCmdAddr(*this, selector, group, address, port, result);
    return result;
}

int TTaskManager::SendPoolCount() const
{
    return m_sendPool->FilledCount();
}

// Only copies the datagram into the pool and takes neither list lock, so the calling thread does
// not wait for a pass over the downloads. Parsing is left to the worker.
void TTaskManager::AddIncomingData(const uint8_t* buffer, int32_t length, uint32_t peerAddress, uint16_t peerPort)
{
    if (!m_active || length <= 0)
        return;
    if (length > kMaxIncomingData) {
        g_bigData.Note();
        return;
    }
    uint8_t* block = nullptr;
    if (!m_receivePool->AllocBuffer(block)) {
        g_poolFull.Note();
        return;
    }
    PutPoolBlock(block, peerAddress, peerPort, buffer, length);
    m_receivePool->PutData(block);
}

// Runs under the down lock, which the lookups need and which keeps the found download alive while
// it takes the data. Blocks left when the credit runs out stay in the pool for a later pass.
void TTaskManager::DrainReceivePool()
{
    uint8_t* block = nullptr;
    while (!m_terminated && m_active && m_receivePool->GetData(block)) {
        const PoolBlockHead head = PoolBlockHeadOf(block);
        TBlockData data;
        const bool ok = ReadBlockData(block + kPoolHeadSize, head.length, data);
        if (!ok || data.senderUserId == 0) {
            if (!ok)
                g_badCommand.Note();
            m_receivePool->FreeBuffer(block);
            if (!ok)
                continue;
            break;
        }
        m_bytesReceived += static_cast<int64_t>(data.data.size());
        // The file hash is tried first; only data of kind fkByName may match a download by the
        // hash of its reference instead.
        TDownTask* task = FindByHash(data.fileHash);
        if (!task && data.fileKind == fkByName)
            task = FindByReferenceHash(data.fileHash);
        if (task && !task->IsComplete())
            task->HandleBlockData(data.senderUserId, head.port, head.address, static_cast<int32_t>(data.data.size()),
                                  data.data.data(), data.blockNumber);
        m_receivePool->FreeBuffer(block);
        if (--m_downCredit < 1)
            break;
    }
}

void TTaskManager::ProcessDownTasks()
{
    std::lock_guard guard(m_downLock);
    if (m_downCredit > 0)
        DrainReceivePool();
    int running = 0;
    int waiting = 0;
    // Goes from the end because empty slots and finished downloads are erased on the way.
    for (size_t i = m_downTasks.size(); i-- > 0;) {
        if (!m_downTasks[i]) {
            m_downTasks.erase(m_downTasks.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        TDownTask& task = *m_downTasks[i];
        if (task.Credit() > 0)
            task.DrainHeldBack();
        task.CollectResolvers();
        task.RefreshStatistics();
        task.CheckAnnouncement();
        switch (task.State()) {
        case dsQueued:
            if (running < MaxDownTaskCount && task.Record().hashUnknown && !task.Resolving())
                task.StartResolving();
            ++waiting;
            break;
        case dsNoSources:
            task.RetryIfDue();
            ++waiting;
            break;
        case dsConnecting:
        case dsTransferring:
            ++running;
            task.TaskStep();
            break;
        case dsCompleted:
            // A finished update package leaves the list even when DeleteOnCompleted is off.
            if (task.Finished() && (DeleteOnCompleted || task.Record().kind == fkUpdatePackage))
                DeleteDownTask(i);
            break;
        default:
            break;
        }
    }
    // Goes from the front, so the queued download nearest the start of the list gets a free place
    // first. With a limit of 5, three running and four queued with known hashes, two start and two
    // wait. Empty slots were erased above under the same lock, so each entry can be dereferenced.
    for (size_t i = 0; i < m_downTasks.size() && running < MaxDownTaskCount && waiting > 0; ++i) {
        TDownTask& task = *m_downTasks[i];
        if (task.State() != dsQueued)
            continue;
        --waiting;
        // A download without a hash waits for its web address to be looked up, unless that is done.
        if (task.Record().hashUnknown && !task.FilesReady())
            continue;
        task.StartRunning();
        ++running;
    }
}

// The event comes before the erase, while the download still exists; a handler must not keep the
// reference. The caller holds the down lock, which keeps the index valid.
void TTaskManager::DeleteDownTask(size_t index)
{
    if (OnDeleteDownTask)
        OnDeleteDownTask(*this, *m_downTasks[index]);
    m_downTasks.erase(m_downTasks.begin() + static_cast<std::ptrdiff_t>(index));
}

int TTaskManager::RunningCount()
{
    std::lock_guard guard(m_downLock);
    return static_cast<int>(std::count_if(m_downTasks.begin(), m_downTasks.end(), [](const auto& t) {
        return t && (t->State() == dsConnecting || t->State() == dsTransferring);
    }));
}

void TTaskManager::LoadDownList()
{
    if (!m_listPending)
        return;
    // Cleared before anything else, so the list is read at the first activation only, even if no
    // file name was set by then. Later activations go on with the downloads in memory.
    m_listPending = false;
    if (DownListFileName.empty())
        return;
    const std::string folder = FolderOf(DownListFileName);
    // A folder that does not exist yet cannot hold a list, so it is created for later saves and
    // there is nothing to load.
    if (!folder.empty() && !GbkPathExists(folder)) {
        ::mkdir(DiskPathOf(folder).c_str(), 0755);
        return;
    }
    const std::vector<std::string> lines = ReadTextLines(DiskPathOf(DownListFileName));
    std::vector<std::string> kept;
    {
        std::lock_guard guard(m_downLock);
        // Lines are taken from last to first, so the downloads are added in reverse order, while
        // inserting at the front keeps the saved lines in file order.
        for (size_t i = lines.size(); i-- > 0;) {
            TTaskRecord record;
            record.configFileName = lines[i];
            auto task = std::make_unique<TDownTask>(*this, std::string(), record);
            if (!task->LoadFromConfig(AutoStartOnActive)) {
                qCWarning(lcUpdater, "a download of the list cannot be loaded; it leaves the list");
                continue;
            }
            m_downTasks.push_back(std::move(task));
            kept.insert(kept.begin(), lines[i]);
        }
    }
    // Written anew with only the lines that loaded, so an entry that failed is not tried again at
    // the next start.
    std::ofstream out(DiskPathOf(DownListFileName), std::ios::trunc);
    for (const std::string& line : kept)
        out << line << "\r\n";
}

// The list owns the returned download, so the pointer is good only until the download is removed.
// Null comes back only with addResult 2.
TDownTask* TTaskManager::AddTask(TTaskRecord& record, const std::string& reference)
{
    record.hashSegments = m_hashSegments ? 1 : 0;
    std::lock_guard guard(m_downLock);
    TDownTask* found = nullptr;
    bool byHash = false;
    // A known hash decides which file is meant, so the web address is compared only without one.
    // The reference is the last resort in both cases.
    if (DigestIsEmpty(record.fileHash)) {
        if (!record.webAddress.empty())
            found = FindByWebAddress(record.webAddress);
    } else {
        found = FindByHash(record.fileHash);
        byHash = found != nullptr;
    }
    if (!found && !reference.empty())
        found = FindByReference(reference);
    if (found) {
        found->SetKind(record.kind);
        // A completed download whose saved file has disappeared gets its files prepared again, so
        // adding it once more can fetch it anew.
        if (byHash && found->State() == dsCompleted && !GbkPathExists(found->Record().savedFileName))
            found->PrepareFiles();
        const uint8_t state = found->State();
        if (state == dsNoSources || state == dsConnecting || state == dsStopped)
            found->StartTask();
        record.addResult = 1;
        if (OnAddDownTask)
            OnAddDownTask(*this, *found);
        return found;
    }
    // A new update package displaces the unfinished ones. One that is just completing is marked to
    // be deleted afterwards instead, and completed ones are left for the worker's pass to remove.
    if (record.kind == fkUpdatePackage) {
        for (size_t i = m_downTasks.size(); i-- > 0;) {
            TDownTask& other = *m_downTasks[i];
            if (other.Record().kind != fkUpdatePackage)
                continue;
            if (other.State() == dsCompleting) {
                other.MarkToDeleteAfterCompletion();
                continue;
            }
            if (other.State() == dsCompleted)
                continue;
            if (!other.IsComplete())
                other.DeleteTask();
            m_downTasks.erase(m_downTasks.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    auto task = std::make_unique<TDownTask>(*this, reference, record);
    // Files are prepared now only when the hash is known. On failure the download is destroyed
    // here and has never been in the list.
    if (!DigestIsEmpty(record.fileHash) && !task->PrepareFiles()) {
        record.addResult = 2;
        return nullptr;
    }
    record.addResult = 0;
    // Taken before the move, which leaves task empty.
    TDownTask* added = task.get();
    m_downTasks.push_back(std::move(task));
    SaveAll(false);
    if (!record.webAddress.empty())
        added->AddWebAddress(record.referrer, record.webAddress);
    if (OnAddDownTask)
        OnAddDownTask(*this, *added);
    return added;
}

void TTaskManager::StopAll()
{
    std::lock_guard guard(m_downLock);
    for (auto& task : m_downTasks) {
        // Relies on the order of the state values: downloads from dsCompleting on are left alone.
        if (task && task->State() < dsCompleting)
            task->StopTask();
    }
}

void TTaskManager::SaveAll(bool onlyTransferring)
{
    std::lock_guard guard(m_downLock);
    for (auto& task : m_downTasks) {
        if (!task || task->IsComplete() || (onlyTransferring && task->State() != dsTransferring))
            continue;
        // Taken inside the down lock, in keeping with the lock order, so that the download does
        // not change while it is saved.
        std::lock_guard taskGuard(task->Lock());
        task->SaveTask(false);
    }
}

void TTaskManager::FreeAllTasks()
{
    {
        // The down lock is held in a block of its own and released before the up lock is taken;
        // holding both in this order would go against the lock order and could deadlock.
        std::lock_guard guard(m_downLock);
        for (auto& task : m_downTasks) {
            if (!task)
                continue;
            if (!task->IsComplete())
                task->StopTask();
            if (OnDeleteDownTask)
                OnDeleteDownTask(*this, *task);
        }
        m_downTasks.clear();
    }
    std::lock_guard guard(m_upLock);
    for (auto& task : m_upTasks) {
        // Called while the upload still exists, before the event and the clearing of the list.
        task->SendClosed();
        if (OnDeleteUpTask)
            OnDeleteUpTask(*this, *task);
    }
    m_upTasks.clear();
}

// The lock is released on return and the pointers own nothing, so a caller must hold DownLock()
// across the call and their use if the worker may remove downloads.
std::vector<TDownTask*> TTaskManager::DownTasks()
{
    std::lock_guard guard(m_downLock);
    std::vector<TDownTask*> out;
    for (auto& task : m_downTasks) {
        if (task)
            out.push_back(task.get());
    }
    return out;
}

size_t TTaskManager::UpTaskCount()
{
    std::lock_guard guard(m_upLock);
    return m_upTasks.size();
}

TDownTask* TTaskManager::FindByHash(const TMD4Digest& hash)
{
    // An empty hash matches nothing; otherwise it would find any download whose own hash is still
    // empty.
    if (DigestIsEmpty(hash))
        return nullptr;
    for (size_t i = m_downTasks.size(); i-- > 0;) {
        if (m_downTasks[i] && DigestEqual(m_downTasks[i]->Record().fileHash, hash))
            return m_downTasks[i].get();
    }
    return nullptr;
}

// Compares without regard to case, and only with the address in the record. If several match, the
// one added last is found.
TDownTask* TTaskManager::FindByWebAddress(const std::string& address)
{
    for (size_t i = m_downTasks.size(); i-- > 0;) {
        if (m_downTasks[i] && SameTextNoCase(m_downTasks[i]->Record().webAddress, address))
            return m_downTasks[i].get();
    }
    return nullptr;
}

TDownTask* TTaskManager::FindByReference(const std::string& reference)
{
    for (size_t i = m_downTasks.size(); i-- > 0;) {
        if (m_downTasks[i] && SameTextNoCase(m_downTasks[i]->Reference(), reference))
            return m_downTasks[i].get();
    }
    return nullptr;
}

TDownTask* TTaskManager::FindByReferenceHash(const TMD4Digest& hash)
{
    for (size_t i = m_downTasks.size(); i-- > 0;) {
        if (m_downTasks[i] && DigestEqual(m_downTasks[i]->ReferenceHash(), hash))
            return m_downTasks[i].get();
    }
    return nullptr;
}

TDownTask* TTaskManager::FindByWebAddressHash(const TMD4Digest& hash)
{
    for (size_t i = m_downTasks.size(); i-- > 0;) {
        if (!m_downTasks[i])
            continue;
        if (DigestEqual(m_downTasks[i]->WebAddressHash(), hash))
            return m_downTasks[i].get();
    }
    return nullptr;
}

// Takes the down lock itself, which is harmless for a caller that holds it, as the lock is
// recursive. The name returned is that of the temporary file; when nothing is found, both outputs
// keep their values.
bool TTaskManager::LocateDownTask(const TMD4Digest& hash, std::string& fileName, int64_t& fileSize)
{
    std::lock_guard guard(m_downLock);
    TDownTask* task = FindByHash(hash);
    if (!task)
        return false;
    const TTaskRecord record = task->Record();
    fileName = record.tempFileName;
    fileSize = record.fileSize;
    return true;
}

} // namespace updater
