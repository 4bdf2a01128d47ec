#pragma once

#include "MD4.h"
#include "TaskRecord.h"

#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace updater {

constexpr int64_t kBlockSize = 1024;
constexpr int64_t kSegmentBlocks = 9500;
constexpr int64_t kSegmentBytes = kBlockSize * kSegmentBlocks;

enum TSegmentState : uint8_t { ssUntouched = 0, ssInProgress = 1, ssComplete = 255 };
enum TBlockMark : uint8_t { bmUntouched = 0, bmRequested = 1, bmWritten = 255 };

struct SegmentInfo {
    int64_t index = 0;
    int64_t blocks = 0;
    int64_t blocksWritten = 0;
    int64_t scanStart = 0;
    uint8_t state = ssUntouched;
    uint8_t webTaken = 0;
    uint8_t webRequests = 0;
    uint8_t shared = 0;
    bool hashing = false;
    TMD4Digest hash{};
    std::vector<uint8_t> blockMap;
};

// Final check results.
enum TFinalCheck : int { fcMismatch = 0, fcVerified = 1, fcNotVerified = 3, fcHashPending = 4 };

// The temporary file, block maps, completion bitmaps, configuration file and segment hashes of one
// download. Paths in the task record are GBK; they are converted to UTF-8 only to reach the disk.
// Segment hashes run on threads of the manager's own, joined when it is destroyed.
class TFileManager {
public:
    explicit TFileManager(const TTaskRecord& record);
    ~TFileManager();
    TFileManager(const TFileManager&) = delete;
    TFileManager& operator=(const TFileManager&) = delete;

    TTaskRecord& Record() { return m_record; }

    bool SetupSegments();
    // Name of attempt 0..99; may move the saved file name aside when it exists (a2.zip for a.zip).
    void MakeTempFileName(int attempt);
    bool CreateTempFile();
    void CloseTempFile();
    // Opens the temporary file of the record again (after the final check closed it).
    bool ReopenTempFile();
    bool TempFileOpen() const { return m_temp >= 0; }
    int64_t ReadAt(void* buffer, int64_t count, int64_t offset);
    int64_t WriteAt(const void* buffer, int64_t count, int64_t offset);

    uint8_t BlockState(int64_t block) const;
    bool MarkBlock(uint8_t value, int64_t block);
    void SegmentComplete(int64_t segment);
    // Forgets every block of the segment and its hash: it is to be fetched again.
    void ResetSegment(int64_t segment);
    bool UpdateCompletion(int64_t& firstIncomplete);
    int64_t ChooseSegment(int order, bool busyAllowed);
    int64_t ChooseWebSegment(bool leastRequested, int order, int64_t previous);
    void LargestGap(int64_t& start, int64_t& end);

    bool SaveConfig();
    bool LoadConfig(int64_t& blocksMarked, int64_t& tempFileSize);
    int64_t ConfigFileSize() const;

    bool HashSegment(int64_t segment);
    int FinalCheck();
    // Waits for the hash threads started so far.
    void WaitForHashThreads();

    int64_t BlockCount() const { return m_blockCount; }
    int64_t SegmentCount() const { return m_segmentCount; }
    int64_t FirstMissingBlock() const { return m_firstMissingBlock; }
    int64_t CompleteMark() const { return m_completeMark; }
    int64_t ChooserStart() const { return m_chooserStart; }
    const std::vector<uint8_t>& BlockBitmap() const { return m_blockBitmap; }
    const std::vector<uint8_t>& SegmentBitmap() const { return m_segmentBitmap; }
    SegmentInfo& Segment(int64_t s) { return m_segments[static_cast<size_t>(s)]; }
    TMD4Digest SegmentHash(int64_t s);

private:
    bool ValidSegment(int64_t s) const { return s >= 0 && s < m_segmentCount; }
    bool OpenTempFile(const std::string& gbkPath, bool truncate);
    void StartHashThread(int64_t segment);

    TTaskRecord m_record;
    int m_temp = -1;
    int64_t m_blockCount = 0;
    int64_t m_segmentCount = 0;
    int64_t m_firstMissingBlock = 0;
    int64_t m_completeMark = 0;
    int64_t m_chooserStart = 0;
    std::vector<uint8_t> m_blockBitmap;
    std::vector<uint8_t> m_segmentBitmap;
    std::mutex m_configLock;
    std::vector<SegmentInfo> m_segments;

    std::mutex m_hashLock;
    std::condition_variable m_hashDone;
    std::list<std::thread> m_hashThreads;
};

} // namespace updater
