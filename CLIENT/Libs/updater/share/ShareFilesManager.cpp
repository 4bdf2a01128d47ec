/*
 * Shares files by hashing them and announcing the digests to index servers, with one worker thread
 * doing the slow part. Each cycle may check the files on disk, returns the records of one expired
 * batch, computes a few digests and publishes what is due. A record's state carries it from pass
 * to pass, and a sent batch waits in m_batches until HandleLocateFile gets the reply or the batch
 * expires. Records are found again by key, since the list can change while no lock is held. Where
 * both locks are needed at once, the list's lock is taken before m_batchLock.
 */
#include "ShareFilesManager.h"

#include "FileHash.h"
#include "FileUtils.h"
#include "GbkText.h"
#include "UpdaterLog.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace updater {
namespace {

constexpr int kDigestsPerSave = 3;
constexpr int kWorkerNice = 10;
constexpr int32_t kReplyHeadSize = 9;

std::atomic<uint32_t> g_batchId{0};

DropLog g_shortReply("publish reply under 9 bytes; ignored");
DropLog g_unknownBatch("publish reply for no pending batch of that server; ignored");

void Rest(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Adds up the 16 bytes, so the result is at most 16 * 255 = 4080 and stays positive as an int32_t.
// It spreads files over the servers, and the same digest gives the same number each time.
uint32_t DigestSum(const TMD4Digest& digest)
{
    uint32_t sum = 0;
    for (uint8_t b : digest)
        sum += b;
    return sum;
}

template <typename T> void Append(std::vector<uint8_t>& out, T value)
{
    const auto at = out.size();
    out.resize(at + sizeof value);
    std::memcpy(out.data() + at, &value, sizeof value);
}

} // namespace

TShareFilesManager::TShareFilesManager(std::string fileName)
    : m_db(std::move(fileName))
{
}

TShareFilesManager::~TShareFilesManager()
{
    SetActive(false);
}

// The exchange makes a repeated call with the same value do nothing. Switching off waits for the
// worker to finish, so it must not be called from the worker itself.
void TShareFilesManager::SetActive(bool active)
{
    if (m_active.exchange(active) == active)
        return;
    if (!m_ownWorker)
        return;
    if (active) {
        // Must be cleared before the thread starts, or the loop would end at once.
        m_terminated = false;
        m_worker = std::thread([this] { WorkerLoop(); });
        return;
    }
    m_terminated = true;
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

bool TShareFilesManager::Stopping() const
{
    return m_terminated || (m_host.closing && m_host.closing->load());
}

uint32_t TShareFilesManager::Now() const
{
    return m_host.ticks ? m_host.ticks() : GetTickCount();
}

double TShareFilesManager::ServerNow() const
{
    return m_host.serverTime ? m_host.serverTime() : 0.0;
}

void TShareFilesManager::WorkerLoop()
{
    // The digests may read gigabytes: the worker yields to everything else of the process.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWorkerNice);
    // Due at once, so the first cycle does not wait.
    uint32_t nextRun = Now();
    while (!Stopping()) {
        // A cycle starts when its time has come, when m_changed is set, or when the last digest
        // pass stopped with files possibly left to hash.
        if (!TickReached(Now(), nextRun) && !m_changed && m_idle) {
            std::unique_lock lock(m_wakeLock);
            // Setting m_changed does not notify m_wake, so the wait is kept to 50 ms to notice a
            // change soon.
            m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_terminated.load(); });
            continue;
        }
        // An exception leaving the thread function would end the whole process.
        try {
            RunCycle();
        } catch (const std::exception& e) {
            qCWarning(lcUpdater, "shared files: %s", e.what());
        }
        nextRun = Now() + kCycleMs;
        // A change that could not be published (offline, no servers) is tried again, but not at once.
        std::unique_lock lock(m_wakeLock);
        m_wake.wait_for(lock, std::chrono::milliseconds(m_changed && m_idle ? 50 : 2),
                        [this] { return m_terminated.load(); });
    }
}

// Expiry comes before publishing so that the records of a lost batch can go out again in the same
// cycle. New digests are likewise published without waiting for the next one.
void TShareFilesManager::RunCycle()
{
    if (m_checkPending)
        CheckPass();
    ExpireOneBatch();
    if (Stopping())
        return;
    DigestPass();
    if (!Stopping())
        PublishPass();
}

bool TShareFilesManager::AddShareFile(const std::string& path, const TMD4Digest* digest, int64_t size)
{
    struct stat info{};
    if (!FileHasData(DiskPathOf(path), info))
        return false;
    const bool withDigest = digest && !DigestIsEmpty(*digest);
    {
        std::lock_guard guard(m_db.Lock());
        TShareFileRecord* known = m_db.Get(m_db.FindByPath(path));
        if (known) {
            // A known path is only touched when a different digest comes with it; that counts as
            // new content and has to be published again.
            if (!withDigest || DigestEqual(known->digest, *digest))
                return false;
            known->fileSize = size;
            known->digest = *digest;
            known->modifyTime = FileTimeToLocalDateTime(info.st_mtime);
            known->publishTime = 0;
            known->state = ssPublishDue;
            m_db.Changed();
        } else {
            TShareFileRecord record;
            record.fileSize = size;
            record.path = path;
            record.modifyTime = FileTimeToLocalDateTime(info.st_mtime);
            record.state = withDigest ? ssPublishDue : ssDigestDue;
            if (withDigest)
                record.digest = *digest;
            if (!m_db.Add(record, false))
                return false;
        }
    }
    // Lets the worker start a cycle before the regular time is up.
    m_changed = true;
    m_db.Save(false);
    return true;
}

void TShareFilesManager::RequestRepublish(bool reset)
{
    // Zero stands for no earlier republish, so the waiting time does not apply to this request.
    if (reset)
        m_lastRepublish = 0;
    m_republish = true;
    m_changed = true;
}

bool TShareFilesManager::LocateFile(const TMD4Digest& digest, std::string& path, int64_t& size)
{
    if (DigestIsEmpty(digest))
        return false;
    std::lock_guard guard(m_db.Lock());
    const TShareFileRecord* record = m_db.Get(m_db.FindByDigest(digest));
    if (!record)
        return false;
    path = record->path;
    size = record->fileSize;
    return true;
}

bool TShareFilesManager::LocateByName(std::string& name, int64_t& size)
{
    // Only a bare file name is accepted, so a request cannot name a folder.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
        return false;
    const std::string wanted = LowerAscii(name);
    std::lock_guard guard(m_db.Lock());
    for (int i = m_db.Count() - 1; i >= 0; --i) {
        const TShareFileRecord* record = m_db.Get(i);
        const size_t slash = record->path.find_last_of("/\\");
        const std::string bare = slash == std::string::npos ? record->path : record->path.substr(slash + 1);
        if (LowerAscii(bare) != wanted)
            continue;
        // The last record with that name decides, even when its file is missing or empty. The size
        // comes from the disk and not from the record, and name is replaced by the record's full
        // path.
        const int64_t onDisk = GetFileSize64(DiskPathOf(record->path));
        if (onDisk <= 0)
            return false;
        name = record->path;
        size = onDisk;
        return true;
    }
    return false;
}

std::vector<uint8_t> TShareFilesManager::BuildPublish(uint32_t id, uint8_t kind,
                                                      const std::vector<TMD4Digest>& digests) const
{
    std::vector<uint8_t> body;
    // The head takes 2+2+4+4+1+4 = 17 bytes and each digest 16, so three digests make 65.
    body.reserve(17 + 16 * digests.size());
    Append<uint16_t>(body, kCmdPublish);
    Append<uint16_t>(body, 0);
    Append<uint32_t>(body, m_host.ownUserId ? m_host.ownUserId() : 0);
    Append<uint32_t>(body, id);
    Append<uint8_t>(body, kind);
    Append<uint32_t>(body, m_host.sessionNumber ? m_host.sessionNumber() : 0);
    for (const TMD4Digest& digest : digests)
        body.insert(body.end(), digest.begin(), digest.end());
    return body;
}

// Sends a single digest with kind 0 and puts nothing in m_batches, so this announcement is neither
// tracked nor repeated.
bool TShareFilesManager::AnnounceSource(const TMD4Digest& digest)
{
    if (DigestIsEmpty(digest) || !m_host.findServer || !m_host.send)
        return false;
    uint16_t port = 0;
    uint32_t address = 0;
    if (!m_host.findServer(static_cast<int32_t>(DigestSum(digest)), kIndexGroup, port, address))
        return false;
    // One generator per thread, so concurrent calls share no state.
    static thread_local std::mt19937 random(std::random_device{}());
    const auto body = BuildPublish(std::uniform_int_distribution<uint32_t>(0, 998)(random), 0, {digest});
    m_host.send(address, port, body.data(), static_cast<int32_t>(body.size()));
    return true;
}

void TShareFilesManager::HandleLocateFile(const uint8_t* body, int32_t size, uint32_t senderAddress,
                                          uint16_t senderPort)
{
    if (!body || size < kReplyHeadSize) {
        g_shortReply.Note();
        return;
    }
    // The reply has the batch id at byte 4, the status at byte 8 and then one 4-byte value per
    // file, in the order the digests were sent.
    uint32_t id = 0;
    std::memcpy(&id, body + 4, 4);
    const uint8_t status = body[8];
    Batch batch;
    {
        // The batch is taken out and this lock released before the list is locked. SendBatch takes
        // m_batchLock while PublishPass holds the list's lock, so holding them here in the
        // opposite order could deadlock.
        std::lock_guard guard(m_batchLock);
        auto it = std::find_if(m_batches.begin(), m_batches.end(), [&](const Batch& b) {
            return b.id == id && b.address == senderAddress && b.port == senderPort;
        });
        if (it == m_batches.end()) {
            g_unknownBatch.Note();
            return;
        }
        batch = std::move(*it);
        m_batches.erase(it);
    }
    if (status != 1)
        return;
    const double now = ServerNow();
    std::lock_guard guard(m_db.Lock());
    for (size_t i = 0; i < batch.keys.size(); ++i) {
        // The list may have changed since the batch was sent. A key that is gone gives -1, for
        // which Get returns nullptr.
        const int index = m_db.FindByKey(batch.keys[i]);
        TShareFileRecord* record = m_db.Get(index);
        if (!record)
            continue;
        if (record->state == ssRemove) {
            m_db.DeleteAt(index);
            continue;
        }
        const int32_t at = kReplyHeadSize + 4 * static_cast<int32_t>(i);
        uint32_t value = 0;
        // The third file's value lies at 9 + 4 * 2 = 17 and needs a reply of 21 bytes. If the
        // reply is shorter, the value stays 0 and the file still counts as published.
        if (at + 4 <= size)
            std::memcpy(&value, body + at, 4);
        record->serverValue = value;
        record->publishTime = now;
        record->state = ssPublished;
    }
    m_db.Changed();
    m_db.Save(true);
}

size_t TShareFilesManager::PendingBatchCount()
{
    std::lock_guard guard(m_batchLock);
    return m_batches.size();
}

// Brings the states in line with the disk: files without data leave the list, and changed ones are
// hashed again. The rest are published or due again by the age of their last publication.
void TShareFilesManager::CheckPass()
{
    m_checkPending = false;
    const double now = ServerNow();
    std::lock_guard guard(m_db.Lock());
    for (int i = m_db.Count() - 1; i >= 0 && !Stopping(); --i) {
        TShareFileRecord* record = m_db.Get(i);
        struct stat info{};
        if (!FileHasData(DiskPathOf(record->path), info)) {
            m_db.DeleteAt(i);
            continue;
        }
        const uint8_t before = record->state;
        const bool unchanged = FileTimeToLocalDateTime(info.st_mtime) == record->modifyTime;
        // ssDigesting found here is left over from a digest that did not finish, so the file
        // starts over.
        if (!DigestIsEmpty(record->digest) && unchanged && record->state != ssDigesting) {
            // Date-times count in days, so the difference times 24 gives hours: 0.3 days are 7.2
            // hours, rounded down to 7.
            const double hours = std::floor((now - record->publishTime) * 24.0);
            record->state = hours <= static_cast<double>(m_ageLimitHours) ? ssPublished : ssPublishDue;
        } else {
            record->state = ssDigestDue;
        }
        if (record->state != before)
            m_db.Changed();
    }
}

void TShareFilesManager::ExpireOneBatch()
{
    Batch expired;
    {
        std::lock_guard guard(m_batchLock);
        const uint32_t now = Now();
        // Takes the latest added batch that is over the limit, one per call. The unsigned
        // difference stays right when the tick counter wraps: created at 0xFFFFFFF0 and checked at
        // 0x10 is 32 ms.
        auto it = std::find_if(m_batches.rbegin(), m_batches.rend(),
                               [&](const Batch& b) { return now - b.created > kBatchExpiryMs; });
        if (it == m_batches.rend())
            return;
        expired = std::move(*it);
        // A reverse iterator's base() points one element further on, so next(it).base() is the
        // element that it refers to.
        m_batches.erase(std::next(it).base());
    }
    std::lock_guard guard(m_db.Lock());
    for (uint64_t key : expired.keys) {
        const int index = m_db.FindByKey(key);
        TShareFileRecord* record = m_db.Get(index);
        if (!record)
            continue;
        if (record->state == ssRemove)
            m_db.DeleteAt(index);
        else
            record->state = ssPublishDue;
    }
    m_db.Changed();
}

// The caller holds the list's lock, as the indexes must not move during the walk.
void TShareFilesManager::DropRemoved()
{
    for (int i = m_db.Count() - 1; i >= 0; --i) {
        if (m_db.Get(i)->state == ssRemove)
            m_db.DeleteAt(i);
    }
}

// Computes at most three digests per cycle so that expiry and publishing get their turn between
// large files. With seven files due, the cycles do 3, 3 and 1, and only the last sets m_idle,
// which lets the worker return to its normal pace.
void TShareFilesManager::DigestPass()
{
    m_idle = false;
    int computed = 0;
    while (!Stopping()) {
        const bool found = DigestOne();
        if (!found) {
            m_idle = true;
            return;
        }
        if (++computed % kDigestsPerSave == 0) {
            m_db.Save(false);
            return;
        }
        Rest(2);
    }
}

// Takes the next file without a digest and computes it; false when none is left.
bool TShareFilesManager::DigestOne()
{
    // Claims a record under the lock by setting ssDigesting, then hashes with the lock released so
    // that the list stays usable meanwhile. A file that fails is skipped for the next one; its
    // state keeps it from being picked again in this loop.
    for (;;) {
        uint64_t key = 0;
        std::string path;
        {
            std::lock_guard guard(m_db.Lock());
            DropRemoved();
            for (int i = m_db.Count() - 1; i >= 0; --i) {
                TShareFileRecord* record = m_db.Get(i);
                if (record->state == ssDigestDue) {
                    record->state = ssDigesting;
                    key = record->key;
                    path = record->path;
                    break;
                }
            }
        }
        // Keys start at 1, so 0 means that no record was due.
        if (key == 0)
            return false;
        if (Stopping())
            return true;
        const std::string fsPath = DiskPathOf(path);
        struct stat info{};
        TMD4Digest digest{};
        // A vanished file stays in its state until the next check; a failed digest is not retried now.
        if (::stat(fsPath.c_str(), &info) != 0 || !HashFileEd2k(fsPath, digest, nullptr, false, m_host.closing))
            continue;
        std::lock_guard guard(m_db.Lock());
        TShareFileRecord* record = m_db.Get(m_db.FindByKey(key));
        // The record was deleted during hashing. Returning true tells DigestPass to go on looking.
        if (!record)
            return true;
        record->digest = digest;
        record->publishTime = 0;
        record->state = ssPublishDue;
        if (FileHasData(fsPath, info)) {
            record->fileSize = info.st_size;
            record->modifyTime = FileTimeToLocalDateTime(info.st_mtime);
        }
        m_db.Changed();
        return true;
    }
}

void TShareFilesManager::PublishPass()
{
    const bool online = m_host.online && m_host.online();
    const uint32_t userId = m_host.ownUserId ? m_host.ownUserId() : 0;
    // These early returns leave m_changed set, so the worker tries again after a short wait.
    if (!online || static_cast<int32_t>(userId) <= 0 || !m_host.serverCount || !m_host.findServer || !m_host.send)
        return;
    std::lock_guard guard(m_db.Lock());
    const uint32_t servers = m_host.serverCount(kIndexGroup);
    if (servers == 0)
        return;
    // One collecting batch per index server, with the server's address filled in up front.
    std::vector<Batch> batches(servers);
    for (uint32_t s = 0; s < servers; ++s)
        m_host.findServer(static_cast<int32_t>(s), kIndexGroup, batches[s].port, batches[s].address);
    const uint32_t now = Now();
    const uint32_t last = m_lastRepublish;
    // Files already published go out again only on request, and not within kRepublishMs of the
    // last republish time unless that is 0.
    const bool republish = m_republish && (last == 0 || now - last >= kRepublishMs);
    for (int i = m_db.Count() - 1; i >= 0; --i) {
        if (Stopping())
            return;
        TShareFileRecord* record = m_db.Get(i);
        if (record->state == ssRemove) {
            m_db.DeleteAt(i);
            continue;
        }
        const bool due = record->state == ssPublishDue || (record->state == ssPublished && republish);
        if (DigestIsEmpty(record->digest) || !due)
            continue;
        // Marked before sending, so a later pass does not pick the file a second time while its
        // reply is awaited.
        record->state = ssPublishing;
        m_db.Changed();
        // The digest picks the server: a sum of 1000 with three servers gives batch 1.
        Batch& batch = batches[DigestSum(record->digest) % servers];
        batch.keys.push_back(record->key);
        batch.digests.push_back(record->digest);
        // A full batch goes out at once and is then refilled; the loop below sends the remainders.
        if (batch.keys.size() >= kBatchFiles)
            SendBatch(batch);
    }
    for (Batch& batch : batches) {
        if (!batch.keys.empty())
            SendBatch(batch);
    }
    if (m_republish) {
        m_republish = false;
        // Zero is reserved for no earlier republish, so a tick count of 0 is stored as 1.
        m_lastRepublish = now == 0 ? 1 : now;
    }
    m_changed = false;
}

// Called with the list's lock held. Moves the keys into a pending entry, sends the digests and
// leaves the batch empty for reuse with the same server.
void TShareFilesManager::SendBatch(Batch& batch)
{
    Batch pending;
    pending.id = ++g_batchId;
    pending.created = Now();
    pending.address = batch.address;
    pending.port = batch.port;
    pending.keys = std::move(batch.keys);
    const auto body = BuildPublish(pending.id, 1, batch.digests);
    {
        // Registered before sending, because a reply that finds no pending batch is ignored.
        std::lock_guard guard(m_batchLock);
        m_batches.push_back(std::move(pending));
    }
    if (!Stopping())
        m_host.send(batch.address, batch.port, body.data(), static_cast<int32_t>(body.size()));
    // A moved-from vector has no guaranteed content, so it is cleared before PublishPass fills it
    // again.
    batch.keys.clear();
    batch.digests.clear();
    Rest(2);
}

} // namespace updater
