/*
 * Answers block requests for one file from a read-ahead cache, sending blocks of up to 1024 bytes
 * through the manager. ServeBlocks holds m_lock for the whole request, because ReadBlock changes
 * the cache, its first block and its length together. A task made from a download opens no file
 * here, so its blocks must come from the download.
 */
#include "UpTask.h"

#include "CmdStream.h"
#include "DownloadMessages.h"
#include "FileUtils.h"
#include "TaskManager.h"

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace updater {
namespace {

constexpr int64_t kBlock = 1024;

std::string NamePart(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// The block count rounds up: 2500 bytes give (2500 + 1023) / 1024 = 3 blocks. The cache holds at
// least one block even if ReadyReadBlockSize is 0 or less. The last activity starts 10000 ahead of
// Now and stays there until bytes are sent or the task is closed.
TUpTask::TUpTask(TTaskManager& owner, bool fromDownload, uint8_t natType, uint16_t requestWord,
                 uint32_t requesterUserId, const TMD4Digest& fileHash, int64_t fileSize, const std::string& localName,
                 uint8_t kind)
    : m_owner(owner)
    , m_requesterUserId(requesterUserId)
    , m_requestWord(requestWord)
    , m_natType(natType)
    , m_created(owner.Now())
    , m_hashText(DigestToHex(fileHash))
    , m_localName(localName)
    , m_kind(kind)
    , m_fileHash(fileHash)
    , m_fileSize(fileSize)
    , m_blockCount((fileSize + kBlock - 1) / kBlock)
    , m_fromDownload(fromDownload)
    , m_cache(static_cast<size_t>(std::max(owner.ReadyReadBlockSize, 1)) * kBlock)
    , m_lastActivity(owner.Now() + 10000)
{
    if (m_fromDownload)
        return;
    m_file = UniqueFd(::open(DiskPathOf(localName).c_str(), O_RDONLY | O_CLOEXEC));
    // ServeBlocks sends this hash of the bare file name in place of the file hash when the kind is
    // 2.
    MD4Text(NamePart(localName), m_nameHash);
}

TUpTask::~TUpTask() = default;

void TUpTask::NoteSent(int64_t bytes, uint32_t now)
{
    if (bytes <= 0)
        return;
    m_lastActivity = now;
    m_bytesSent += bytes;
    m_bytesForSpeed += bytes;
}

// Returns the bytes copied, or 0 when nothing could be read. A miss refills the cache from the
// wanted block on: with a cache of four blocks, asking for block 10 reads 10 to 13, and the next
// three need no read.
int64_t TUpTask::ReadBlock(int64_t block, uint8_t* out)
{
    const int64_t cachedBlocks = m_cachedBytes / kBlock + (m_cachedBytes % kBlock != 0 ? 1 : 0);
    const bool cached = m_cachedBytes > 0 && block >= m_cacheFirstBlock && block < m_cacheFirstBlock + cachedBlocks;
    if (!cached) {
        // Emptied before the read, so a failed one cannot leave old bytes that pass for the new
        // block.
        m_cachedBytes = 0;
        m_cacheFirstBlock = block;
        if (!m_file)
            return 0;
        const ssize_t n = ::pread(m_file.Get(), m_cache.data(), m_cache.size(), block * kBlock);
        ++m_fileReads;
        m_cachedBytes = n > 0 ? n : 0;
    }
    const int64_t at = (block - m_cacheFirstBlock) * kBlock;
    // The end of the file gives a short block: with 2500 bytes cached, the third has 2500 - 2048 =
    // 452.
    const int64_t length = std::min<int64_t>(kBlock, m_cachedBytes - at);
    if (length <= 0)
        return 0;
    std::memcpy(out, m_cache.data() + at, static_cast<size_t>(length));
    NoteSent(length, m_owner.Now());
    return length;
}

bool TUpTask::ServeBlocks(TCmdStream& stream, uint32_t address, int count, uint16_t port)
{
    std::lock_guard guard(m_lock);
    m_peerAddress = address;
    m_peerPort = port;
    TBlockData out;
    out.fileHash = m_kind == 2 ? m_nameHash : m_fileHash;
    out.senderUserId = m_owner.Session().userId;
    out.fileKind = m_kind;
    uint8_t datagram[kBlockDataHeaderSize + kBlockDataMax];
    uint8_t bytes[kBlockDataMax];
    for (int i = 0; i < count; ++i) {
        const int32_t block = stream.ReadInteger(-1);
        // Blocks sent before the bad number stay sent, but the false result makes
        // HandleBlockRequest remove this task.
        if (block < 0 || block >= m_blockCount)
            return false;
        const int64_t length = ReadBlock(block, bytes);
        // An unreadable block does not fail the request; its message is built with number -1 and
        // no data.
        out.blockNumber = length > 0 ? block : -1;
        out.data.assign(bytes, bytes + std::max<int64_t>(length, 0));
        const int32_t size = BuildBlockData(out, datagram, sizeof datagram);
        if (size > 0)
            m_owner.SendToPeer(address, port, datagram, size);
    }
    return true;
}

void TUpTask::SendClosed()
{
    TFileReply reply;
    reply.fileHash = m_fileHash;
    reply.fileSize = m_fileSize;
    reply.userId = m_owner.Session().userId;
    reply.fileKind = m_kind;
    reply.status = frsUploadClosed;
    uint8_t buffer[kFileReplySize];
    const int32_t size = BuildFileReply(reply, buffer, sizeof buffer);
    // The port stays 0 until ServeBlocks has run, and then there is nobody to tell. The activity
    // time is cleared either way.
    if (size > 0 && m_peerPort != 0)
        m_owner.SendReply(m_peerAddress, m_peerPort, buffer, size);
    m_lastActivity = 0;
}

} // namespace updater
