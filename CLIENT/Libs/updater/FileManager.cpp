/*
 * Keeps the state of one download: a temporary file of full length, a map of its 1024-byte blocks
 * grouped into segments, and a configuration file from which that state can be rebuilt.
 * SetupSegments or LoadConfig must build the tables before blocks are marked or segments chosen.
 * MarkBlock records written blocks; the one that fills a segment leads through SegmentComplete to
 * a hash thread, when the record asks for hashes. FinalCheck joins the segment digests into the
 * file hash. Hash threads hand over their digests under m_hashLock, while m_configLock keeps
 * saving and loading apart.
 */
#include "FileManager.h"

#include "FileHash.h"
#include "FileUtils.h"
#include "UpdaterLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace updater {

static_assert(kSegmentBytes == kEd2kSegmentBytes, "download segments are the ed2k hash segments");
namespace {

// Rounded up, without the overflow of adding first.
int64_t CeilDiv(int64_t value, int64_t by)
{
    return value / by + (value % by != 0 ? 1 : 0);
}

// The configuration file's length for a download of fileSize bytes (above 0).
int64_t ConfigFileSizeFor(int64_t fileSize)
{
    // The layout is the record, one bit per block, then 16 bytes per segment. A file of 10000000
    // bytes has 9766 blocks in 2 segments, which adds 1221 + 32 bytes to the record. LoadConfig
    // rejects a file of another length, so this sum must match what SaveConfig writes.
    const int64_t blocks = CeilDiv(fileSize, kBlockSize);
    return static_cast<int64_t>(TTaskRecord::kSize) + CeilDiv(blocks, 8) + 16 * CeilDiv(blocks, kSegmentBlocks);
}

bool Exists(const std::string& gbk)
{
    struct stat st {};
    return ::stat(DiskPathOf(gbk).c_str(), &st) == 0;
}

std::string FolderOf(const std::string& path)
{
    // The slash stays on the folder so that a name can be appended directly; a path without a
    // slash gives an empty folder.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtensionOf(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

void MakeFolder(const std::string& gbkFolder)
{
    if (gbkFolder.empty() || Exists(gbkFolder))
        return;
    const std::string path = DiskPathOf(gbkFolder);
    // Creates the parents from the top down, starting at 1 to pass over a leading slash. Errors
    // from mkdir are ignored because a parent usually exists already; a folder that is really
    // missing shows when the file in it cannot be opened.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/')
            ::mkdir(path.substr(0, at).c_str(), 0755);
    }
}

// Goes on after short transfers (pread or pwrite) until count bytes are moved; false on an error or at the end.
bool CopyFile(const std::string& from, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = out >= 0;
    char buffer[16384];
    off_t offset = 0;
    while (ok) {
        const ssize_t n = ::pread(in, buffer, sizeof buffer, offset);
        if (n <= 0) {
            // Zero bytes read is the normal end of the source; a negative count is an error.
            ok = n == 0;
            break;
        }
        ok = WriteExactly(out, buffer, static_cast<size_t>(n), offset);
        offset += n;
    }
    ::close(in);
    if (out >= 0)
        ::close(out);
    return ok;
}

} // namespace

TFileManager::TFileManager(const TTaskRecord& record)
    : m_record(record)
{
}

TFileManager::~TFileManager()
{
    // The hash threads use this object's segments, record and lock, so they must be joined before
    // the members go away.
    WaitForHashThreads();
    CloseTempFile();
}

bool TFileManager::SetupSegments()
{
    if (m_record.fileSize <= 0)
        return false;
    m_blockCount = CeilDiv(m_record.fileSize, kBlockSize);
    m_segmentCount = CeilDiv(m_blockCount, kSegmentBlocks);
    m_firstMissingBlock = 0;
    m_completeMark = 0;
    m_chooserStart = 0;
    m_blockBitmap.assign(static_cast<size_t>((m_blockCount + 7) / 8), 0);
    m_segmentBitmap.assign(static_cast<size_t>((m_segmentCount + 7) / 8), 0);
    m_segments.clear();
    m_segments.resize(static_cast<size_t>(m_segmentCount));
    for (int64_t s = 0; s < m_segmentCount; ++s) {
        SegmentInfo& info = m_segments[static_cast<size_t>(s)];
        info.index = s;
        // The last segment takes the remaining blocks: 9766 blocks give segments of 9500 and 266.
        info.blocks = std::min(kSegmentBlocks, m_blockCount - s * kSegmentBlocks);
        info.blockMap.assign(static_cast<size_t>(info.blocks), bmUntouched);
    }
    return true;
}

void TFileManager::MakeTempFileName(int attempt)
{
    const std::string folder = FolderOf(m_record.savedFileName);
    MakeFolder(folder);
    const std::string name = NameOf(m_record.savedFileName);
    // For "dir/a.zip", attempt 0 gives "dir/a.zip.tmp" and attempt 2 gives "dir/a2.zip.tmp".
    if (attempt == 0) {
        m_record.tempFileName = folder + name + ".tmp";
        return;
    }
    const std::string extension = ExtensionOf(name);
    const std::string stem = name.substr(0, name.size() - extension.size());
    const std::string numbered = stem + std::to_string(attempt) + extension;
    m_record.tempFileName = folder + numbered + ".tmp";
    // The final name takes the number too only when a file already occupies it; otherwise just the
    // temporary name differs.
    if (Exists(m_record.savedFileName)) {
        m_record.fileName = numbered;
        m_record.savedFileName = folder + numbered;
    }
}

bool TFileManager::OpenTempFile(const std::string& gbkPath, bool truncate)
{
    // O_TRUNC is left out on purpose: the file may be emptied only once the lock is held, or a
    // file in use by another download would lose its content.
    const int fd = ::open(DiskPathOf(gbkPath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // Another download (or program) that holds the file keeps it: the lock stands in for a share mode.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || (truncate && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return false;
    }
    m_temp = fd;
    return true;
}

bool TFileManager::CreateTempFile()
{
    if (m_temp < 0) {
        bool created = false;
        for (int attempt = 0; attempt < 100 && !created; ++attempt) {
            MakeTempFileName(attempt);
            created = OpenTempFile(m_record.tempFileName, true);
            // A failed open of an existing file suggests that it is held, so the next number is
            // tried. If the file does not exist, it could not be created at all, and another
            // number in the same folder would not help.
            if (!created && !Exists(m_record.tempFileName))
                return false;
        }
        if (!created)
            return false;
    }
    // Sets the full length at once, so blocks can be written in any order at their final offsets.
    if (::ftruncate(m_temp, m_record.fileSize) != 0)
        return false;
    // Set after the loop because MakeTempFileName may have changed the saved name. An old
    // configuration under this name is removed, as its block map would not describe the new
    // temporary file.
    m_record.configFileName = m_record.savedFileName + ".tmp.cfg";
    ::unlink(DiskPathOf(m_record.configFileName).c_str());
    return true;
}

bool TFileManager::ReopenTempFile()
{
    return m_temp >= 0 || OpenTempFile(m_record.tempFileName, false);
}

void TFileManager::CloseTempFile()
{
    if (m_temp >= 0)
        ::close(m_temp);
    m_temp = -1;
}

int64_t TFileManager::ReadAt(void* buffer, int64_t count, int64_t offset)
{
    if (m_temp < 0 || count <= 0 || offset < 0)
        return 0;
    const ssize_t n = ::pread(m_temp, buffer, static_cast<size_t>(count), offset);
    // An error and the end of the file both give 0, and a short count is passed on, so the caller
    // has to compare the result with what it asked for.
    return n < 0 ? 0 : n;
}

int64_t TFileManager::WriteAt(const void* buffer, int64_t count, int64_t offset)
{
    if (m_temp < 0 || count <= 0 || offset < 0)
        return 0;
    const ssize_t n = ::pwrite(m_temp, buffer, static_cast<size_t>(count), offset);
    return n < 0 ? 0 : n;
}

uint8_t TFileManager::BlockState(int64_t block) const
{
    if (block < 0 || block >= m_blockCount)
        return bmWritten;
    const SegmentInfo& info = m_segments[static_cast<size_t>(block / kSegmentBlocks)];
    return info.blockMap[static_cast<size_t>(block % kSegmentBlocks)];
}

bool TFileManager::MarkBlock(uint8_t value, int64_t block)
{
    if (block < 0 || block >= m_blockCount)
        return false;
    SegmentInfo& info = m_segments[static_cast<size_t>(block / kSegmentBlocks)];
    uint8_t& entry = info.blockMap[static_cast<size_t>(block % kSegmentBlocks)];
    // A written block stays written: taking it back would leave its bitmap bit and count behind.
    if (info.state == ssComplete || entry == value || entry == bmWritten)
        return false;
    entry = value;
    if (value == bmWritten) {
        ++info.blocksWritten;
        m_blockBitmap[static_cast<size_t>(block / 8)] |= static_cast<uint8_t>(1u << (block % 8));
    }
    // scanStart is the length of the unbroken written run at the segment's start. With blocks 0
    // and 2 written it is 1; writing block 1 moves it to 3. Reaching the block count means that
    // nothing is missing, without a scan of the whole map per block.
    while (info.scanStart < info.blocks && info.blockMap[static_cast<size_t>(info.scanStart)] == bmWritten)
        ++info.scanStart;
    if (info.scanStart >= info.blocks)
        SegmentComplete(info.index);
    return true;
}

void TFileManager::SegmentComplete(int64_t segment)
{
    if (!ValidSegment(segment))
        return;
    SegmentInfo& info = m_segments[static_cast<size_t>(segment)];
    info.state = ssComplete;
    m_segmentBitmap[static_cast<size_t>(segment / 8)] |= static_cast<uint8_t>(1u << (segment % 8));
    bool start = false;
    {
        // The lock is given up before StartHashThread, which takes the same non-recursive mutex
        // and would otherwise deadlock.
        std::lock_guard guard(m_hashLock);
        start = !info.hashing && m_record.hashSegments;
    }
    if (start)
        StartHashThread(segment);
}

void TFileManager::ResetSegment(int64_t segment)
{
    if (!ValidSegment(segment))
        return;
    SegmentInfo& info = m_segments[static_cast<size_t>(segment)];
    for (int64_t p = 0; p < info.blocks; ++p) {
        const int64_t block = segment * kSegmentBlocks + p;
        m_blockBitmap[static_cast<size_t>(block / 8)] &= static_cast<uint8_t>(~(1u << (block % 8)));
    }
    // The map is cleared directly because MarkBlock refuses to change a written block or a
    // complete segment.
    std::fill(info.blockMap.begin(), info.blockMap.end(), bmUntouched);
    info.blocksWritten = 0;
    info.scanStart = 0;
    info.state = ssUntouched;
    info.webTaken = 0;
    info.webRequests = 0;
    info.shared = 0;
    {
        std::lock_guard guard(m_hashLock);
        // An empty digest makes FinalCheck hash the segment again.
        info.hash = TMD4Digest{};
    }
    m_segmentBitmap[static_cast<size_t>(segment / 8)] &= static_cast<uint8_t>(~(1u << (segment % 8)));
    // Both scan starts may already lie beyond this segment; going back to 0 lets the searches find
    // it again.
    m_completeMark = 0;
    m_chooserStart = 0;
    m_firstMissingBlock = std::min(m_firstMissingBlock, segment * kSegmentBlocks);
}

void TFileManager::StartHashThread(int64_t segment)
{
    std::lock_guard guard(m_hashLock);
    // The new thread may run at once, but it waits in HashSegment for m_hashLock until the list
    // entry is made.
    m_hashThreads.emplace_back([this, segment] { HashSegment(segment); });
}

void TFileManager::WaitForHashThreads()
{
    std::list<std::thread> threads;
    {
        std::lock_guard guard(m_hashLock);
        // The threads are moved out and joined without the lock, since each needs m_hashLock to
        // store its digest; joining while holding it would never end.
        threads.swap(m_hashThreads);
    }
    for (std::thread& t : threads)
        t.join();
}

bool TFileManager::UpdateCompletion(int64_t& firstIncomplete)
{
    int64_t s = m_completeMark;
    while (s < m_segmentCount && m_segments[static_cast<size_t>(s)].state == ssComplete)
        ++s;
    // The mark rests on the last segment of the complete run, not behind it: with segments 0 to 2
    // complete, firstIncomplete is 3 and the mark 2. It stays 0 when segment 0 is incomplete.
    if (s > m_completeMark)
        m_completeMark = s - 1;
    firstIncomplete = s;
    return s >= m_segmentCount;
}

void TFileManager::LargestGap(int64_t& start, int64_t& end)
{
    start = -1;
    end = -1;
    // Starting at 1 means a run must have at least two segments to set end. If there are only
    // single ones, start is the first of them and end stays -1; with no untouched segment both are
    // -1. Of equally long runs the first wins. Untouched segments 1, 4, 5 and 6 give start 4 and
    // end 6.
    int64_t best = 1;
    int64_t runStart = -1;
    bool touchedOnly = true;
    for (int64_t s = m_chooserStart; s < m_segmentCount; ++s) {
        if (m_segments[static_cast<size_t>(s)].state != ssUntouched) {
            // Leading segments that are no longer untouched are passed over in later searches as
            // well, until ResetSegment moves the start back.
            if (touchedOnly)
                m_chooserStart = s + 1;
            runStart = -1;
            continue;
        }
        touchedOnly = false;
        if (start < 0)
            start = s;
        if (runStart < 0)
            runStart = s;
        if (s - runStart + 1 > best) {
            best = s - runStart + 1;
            start = runStart;
            end = s;
        }
    }
}

int64_t TFileManager::ChooseSegment(int order, bool busyAllowed)
{
    int64_t chosen = -1;
    if (busyAllowed) {
        for (int64_t s = m_completeMark; s < m_segmentCount; ++s) {
            const SegmentInfo& info = m_segments[static_cast<size_t>(s)];
            if (info.webTaken && !info.shared)
                chosen = s;
        }
    } else if (order == 0) {
        int64_t start = -1;
        int64_t end = -1;
        LargestGap(start, end);
        // A web fetch tends to go on with the segment after its last one, so a gap behind a web
        // segment is filled from its far end. With a gap of 4 to 6 and segment 3 taken by the web,
        // 6 is chosen; otherwise 4.
        const bool towardsWeb = start > 0 && end >= 0 && m_segments[static_cast<size_t>(start - 1)].webTaken;
        chosen = towardsWeb ? end : start;
    } else {
        for (int64_t s = m_chooserStart; s < m_segmentCount && chosen < 0; ++s) {
            if (m_segments[static_cast<size_t>(s)].state == ssUntouched)
                chosen = s;
        }
    }
    if (chosen < 0)
        return -1;
    SegmentInfo& info = m_segments[static_cast<size_t>(chosen)];
    info.state = ssInProgress;
    // The busy choice passes over shared segments, so a web segment is doubled up in this way
    // once.
    if (info.webTaken)
        info.shared = 1;
    else
        info.webTaken = 0;
    return chosen;
}

int64_t TFileManager::ChooseWebSegment(bool leastRequested, int order, int64_t previous)
{
    if (leastRequested) {
        int64_t chosen = -1;
        for (int64_t s = m_completeMark; s < m_segmentCount; ++s) {
            const SegmentInfo& info = m_segments[static_cast<size_t>(s)];
            if (info.state == ssComplete)
                continue;
            if (chosen < 0 || info.webRequests < m_segments[static_cast<size_t>(chosen)].webRequests)
                chosen = s;
        }
        // The counter stops at 255; wrapping to 0 would turn the most requested segment into the
        // preferred one. Ties go to the lowest index. This branch leaves the segment's state and
        // webTaken unchanged.
        if (chosen >= 0 && m_segments[static_cast<size_t>(chosen)].webRequests < 255)
            ++m_segments[static_cast<size_t>(chosen)].webRequests;
        return chosen;
    }
    const auto untouched = [this](int64_t s) {
        return ValidSegment(s) && m_segments[static_cast<size_t>(s)].state == ssUntouched;
    };
    int64_t chosen = -1;
    if (order != 0) {
        for (int64_t s = std::max<int64_t>(previous, 0); s + 1 < m_segmentCount && chosen < 0; ++s) {
            if (untouched(s + 1))
                chosen = s + 1;
        }
    } else if (untouched(previous + 1)) {
        // Going straight on keeps one fetch sequential; a previous of -1 begins at segment 0.
        chosen = previous + 1;
    } else {
        int64_t start = -1;
        int64_t end = -1;
        LargestGap(start, end);
        // When another web fetch stands just before the gap, the new one starts in the middle and
        // leaves it room to go on: a gap of 4 to 8 gives 6. A gap right behind the complete mark
        // is still filled from its start.
        const bool middle = start > 0 && end >= 0 && start != m_completeMark + 1
            && m_segments[static_cast<size_t>(start - 1)].webTaken;
        chosen = middle ? start + (end - start) / 2 : start;
    }
    if (chosen < 0)
        return -1;
    SegmentInfo& info = m_segments[static_cast<size_t>(chosen)];
    info.webTaken = 1;
    info.state = ssInProgress;
    return chosen;
}

int64_t TFileManager::ConfigFileSize() const
{
    return ConfigFileSizeFor(m_record.fileSize);
}

TMD4Digest TFileManager::SegmentHash(int64_t s)
{
    // Returns a copy made under the lock, as a hash thread may be storing the digest at the same
    // moment.
    std::lock_guard guard(m_hashLock);
    return ValidSegment(s) ? m_segments[static_cast<size_t>(s)].hash : TMD4Digest{};
}

bool TFileManager::SaveConfig()
{
    std::lock_guard guard(m_configLock);
    const std::string path = DiskPathOf(m_record.configFileName);
    if (path.empty())
        return false;
    if (Exists(m_record.configFileName)) {
        const std::string backup = path + ".bak";
        ::unlink(backup.c_str());
        CopyFile(path, backup);
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    uint8_t record[TTaskRecord::kSize];
    m_record.Pack(record);
    std::vector<uint8_t> hashes;
    for (int64_t s = 0; s < m_segmentCount; ++s) {
        // SegmentHash takes m_hashLock while m_configLock is held. Code that needs both must keep
        // this order, or two threads can block each other.
        const TMD4Digest h = SegmentHash(s);
        hashes.insert(hashes.end(), h.begin(), h.end());
    }
    const auto bitmapAt = static_cast<off_t>(TTaskRecord::kSize);
    const auto hashesAt = bitmapAt + static_cast<off_t>(m_blockBitmap.size());
    // The chain ends at the first failure, and fsync comes last, so true means that every part was
    // written and flushed.
    const bool ok = ::ftruncate(fd, ConfigFileSize()) == 0 && WriteExactly(fd, record, sizeof record, 0)
        && WriteExactly(fd, m_blockBitmap.data(), m_blockBitmap.size(), bitmapAt)
        && WriteExactly(fd, hashes.data(), hashes.size(), hashesAt) && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool TFileManager::LoadConfig(int64_t& blocksMarked, int64_t& tempFileSize)
{
    std::lock_guard guard(m_configLock);
    blocksMarked = 0;
    tempFileSize = 0;
    const int fd = ::open(DiskPathOf(m_record.configFileName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    uint8_t raw[TTaskRecord::kSize];
    bool ok = ::fstat(fd, &st) == 0 && ReadExactly(fd, raw, sizeof raw, 0);
    TTaskRecord loaded = ok ? TTaskRecord::Unpack(raw) : TTaskRecord{};
    const TTaskRecord previous = m_record;
    // SetupSegments and OpenTempFile work from m_record, so the loaded record has to be in place
    // before they run; the copy in previous brings the old one back if a later step fails.
    m_record = loaded;
    // The length first: the tables made for the recorded size must match what the file holds.
    ok = ok && loaded.fileSize > 0 && st.st_size == ConfigFileSizeFor(loaded.fileSize) && SetupSegments();
    ok = ok && (m_temp >= 0 || OpenTempFile(m_record.tempFileName, false));
    std::vector<uint8_t> hashes(static_cast<size_t>(16 * m_segmentCount));
    if (ok) {
        ok = ReadExactly(fd, m_blockBitmap.data(), m_blockBitmap.size(), TTaskRecord::kSize)
            && ReadExactly(fd, hashes.data(), hashes.size(),
                           static_cast<off_t>(TTaskRecord::kSize + m_blockBitmap.size()));
    }
    ::close(fd);
    if (!ok) {
        qCWarning(lcUpdater, "download configuration cannot be loaded");
        m_record = previous;
        return false;
    }
    struct stat tempStat {};
    if (::fstat(m_temp, &tempStat) == 0)
        tempFileSize = tempStat.st_size;

    bool allSegmentsComplete = true;
    for (int64_t s = 0; s < m_segmentCount; ++s) {
        SegmentInfo& info = m_segments[static_cast<size_t>(s)];
        std::memcpy(info.hash.data(), &hashes[static_cast<size_t>(16 * s)], 16);
        bool allWritten = true;
        for (int64_t p = 0; p < info.blocks; ++p) {
            const int64_t block = s * kSegmentBlocks + p;
            const bool set = m_blockBitmap[static_cast<size_t>(block / 8)] & (1u << (block % 8));
            if (set) {
                info.blockMap[static_cast<size_t>(p)] = bmWritten;
                ++info.blocksWritten;
                ++blocksMarked;
            }
            allWritten = allWritten && set;
            // Rebuilds what MarkBlock would have reached: the length of the written run from the
            // segment's start.
            if (allWritten)
                info.scanStart = p + 1;
            // Advances only while nothing before the block is missing. With segment 0 complete and
            // the first 100 blocks of segment 1 written, the first missing block is 9600.
            if (allWritten && allSegmentsComplete)
                m_firstMissingBlock = block + 1;
        }
        if (info.blocksWritten == info.blocks) {
            // Set here and not through SegmentComplete, so loading starts no hash threads. The
            // stored digests are used, and FinalCheck computes those that are empty.
            info.state = ssComplete;
            m_segmentBitmap[static_cast<size_t>(s / 8)] |= static_cast<uint8_t>(1u << (s % 8));
            if (allSegmentsComplete)
                m_completeMark = s;
        } else {
            allSegmentsComplete = false;
        }
    }
    return true;
}

bool TFileManager::HashSegment(int64_t segment)
{
    if (!ValidSegment(segment))
        return false;
    SegmentInfo& info = m_segments[static_cast<size_t>(segment)];
    {
        std::unique_lock guard(m_hashLock);
        // Only one thread hashes a segment at a time. A second caller waits for the first and
        // takes over its outcome, where an empty digest means failure.
        if (info.hashing) {
            m_hashDone.wait(guard, [&] { return !info.hashing; });
            return !DigestIsEmpty(info.hash);
        }
        info.hashing = true;
    }
    const int64_t offset = segment * kSegmentBytes;
    // The last segment may be shorter: for 10000000 bytes, segment 1 has 272000.
    const int64_t length = std::min(kSegmentBytes, m_record.fileSize - offset);
    TMD4Digest digest{};
    // Uses a descriptor of its own, so hashing does not depend on m_temp staying open. The flock
    // taken on m_temp belongs to that other open and is not released by the close below.
    const int fd = ::open(DiskPathOf(m_record.tempFileName).c_str(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && MD4FileRange(fd, offset, length, digest);
    if (fd >= 0)
        ::close(fd);
    {
        std::lock_guard guard(m_hashLock);
        // A failure clears the digest, so an earlier value cannot pass for the current content.
        info.hash = ok ? digest : TMD4Digest{};
        info.hashing = false;
    }
    m_hashDone.notify_all();
    return ok;
}

int TFileManager::FinalCheck()
{
    if (!m_record.hashSegments && m_record.kind != 1) {
        CloseTempFile();
        return fcNotVerified;
    }
    for (int64_t s = 0; s < m_segmentCount; ++s) {
        if (DigestIsEmpty(SegmentHash(s))) {
            // Hashes one missing segment on the calling thread and returns, which lets the caller
            // do other work in between. It has to call again while the result is fcHashPending:
            // three empty digests take three such calls before the comparison.
            HashSegment(s);
            return fcHashPending;
        }
    }
    // The same rule as in HashFileEd2k: one segment's digest stands for the file, several are
    // hashed together in order.
    TMD4Digest fileHash = SegmentHash(0);
    if (m_segmentCount > 1) {
        TMD4Context all;
        for (int64_t s = 0; s < m_segmentCount; ++s) {
            const TMD4Digest h = SegmentHash(s);
            all.Update(h.data(), h.size());
        }
        fileHash = all.Final();
    }
    CloseTempFile();
    // The fingerprint is stored for the record only; the result below rests on the ed2k hash
    // alone.
    HashFileQuick(DiskPathOf(m_record.tempFileName), m_record.fingerprint);
    // Without a hash to compare with, the file is only as good as whoever sent it.
    if (DigestIsEmpty(m_record.fileHash)) {
        m_record.fileHash = fileHash;
        return fcNotVerified;
    }
    return DigestEqual(m_record.fileHash, fileHash) ? fcVerified : fcMismatch;
}

} // namespace updater
