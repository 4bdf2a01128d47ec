#pragma once

#include "FileUtils.h"
#include "MD4.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace updater {

class TCmdStream;
class TTaskManager;

// Serves one file to one requesting client, reading ahead in runs of the manager's read-ahead size.
// When the file is a download in progress the download sends the blocks and this task only keeps count.
class TUpTask {
public:
    TUpTask(TTaskManager& owner, bool fromDownload, uint8_t natType, uint16_t requestWord, uint32_t requesterUserId,
            const TMD4Digest& fileHash, int64_t fileSize, const std::string& localName, uint8_t kind);
    ~TUpTask();
    TUpTask(const TUpTask&) = delete;
    TUpTask& operator=(const TUpTask&) = delete;

    // Reads count block numbers from the stream and sends each block; false on a block outside the file.
    bool ServeBlocks(TCmdStream& stream, uint32_t address, int count, uint16_t port);
    void SendClosed();
    void NoteSent(int64_t bytes, uint32_t now);

    uint32_t RequesterUserId() const { return m_requesterUserId; }
    const TMD4Digest& FileHash() const { return m_fileHash; }
    const std::string& LocalName() const { return m_localName; }
    bool FromDownload() const { return m_fromDownload; }
    uint8_t Kind() const { return m_kind; }
    uint32_t LastActivity() const { return m_lastActivity; }
    int64_t BytesSent() const { return m_bytesSent; }
    int32_t Serial() const { return m_serial; }
    void SetSerial(int32_t serial) { m_serial = serial; }
    // Reads of the file so far (one per cache fill).
    int FileReads() const { return m_fileReads; }

private:
    int64_t ReadBlock(int64_t block, uint8_t* out);

    TTaskManager& m_owner;
    uint32_t m_requesterUserId;
    uint32_t m_peerAddress = 0;
    uint16_t m_peerPort = 0;
    uint16_t m_requestWord;
    uint8_t m_natType;
    uint32_t m_created;
    std::atomic<int64_t> m_bytesSent{0};
    std::atomic<int64_t> m_bytesForSpeed{0};
    std::string m_hashText;
    std::string m_localName;
    uint8_t m_kind;
    TMD4Digest m_fileHash;
    int64_t m_fileSize;
    int64_t m_blockCount;
    UniqueFd m_file;
    int32_t m_serial = 0;
    bool m_fromDownload;
    std::vector<uint8_t> m_cache;
    int64_t m_cachedBytes = 0;
    int64_t m_cacheFirstBlock = 0;
    std::mutex m_lock;
    TMD4Digest m_nameHash{};
    std::atomic<uint32_t> m_lastActivity;
    int m_fileReads = 0;
};

} // namespace updater
