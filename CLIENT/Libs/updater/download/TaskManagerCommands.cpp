/*
 * Takes commands from peers and servers and applies them to the download and upload tasks.
 * HandlePeerCommand checks that the manager is active and the data reaches the command's minimum
 * length, then passes the bytes to a handler, which parses them into a message struct and drops
 * malformed ones. Replies, peer lists and web sources go to a download found by hash under
 * m_downLock. Block requests find or create an upload task under m_upLock, and that path takes
 * m_upLock before m_downLock.
 */
#include "TaskManager.h"

#include "CmdStream.h"
#include "DownTask.h"
#include "DownloadMessages.h"
#include "GbkText.h"
#include "UpTask.h"
#include "UpdaterLog.h"
#include "WebNames.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <sys/stat.h>

namespace updater {
namespace {

constexpr int64_t kPartialServeSize = 10485760;

DropLog g_short("download command shorter than its minimum; dropped");
DropLog g_malformed("malformed download command; dropped");

// Returns -1 for a command that has no handler, so the caller can tell it from one that is merely
// too short. Some entries cover only a header, so passing this minimum does not make a message
// valid; the Read functions can still reject it.
int32_t MinimumLength(uint16_t command)
{
    switch (command) {
    case kCmdRelayFileRequest:
        return kRelayFileRequestSize;
    case kCmdFileRequest:
        return kFileRequestSize;
    case kCmdFileReply:
        return kFileReplySize;
    case kCmdBlockRequest:
        return kBlockRequestSize;
    case kCmdPeerList:
        return kPeerListHeaderSize;
    case kCmdWebSourceList:
        return kWebSourceListHeaderSize;
    case kCmdUrlHashReply:
        return kUrlHashReplySize;
    case kCmdSegmentMapQuery:
        return kSegmentMapQuerySize;
    case kCmdSegmentMapReply:
        return 28;
    default:
        return -1;
    }
}

} // namespace

void TTaskManager::HandlePeerCommand(uint16_t command, uint16_t peerPort, uint32_t peerAddress, int32_t length,
                                     const uint8_t* data)
{
    if (!m_active || !data)
        return;
    // An unlisted command is ignored without a note, while a listed one that is too short is
    // counted in g_short.
    const int32_t minimum = MinimumLength(command);
    if (minimum < 0)
        return;
    if (length < minimum) {
        g_short.Note();
        return;
    }
    switch (command) {
    case kCmdRelayFileRequest:
        return HandleRelayFileRequest(peerAddress, peerPort, data, length);
    case kCmdFileRequest:
        return HandleFileRequest(peerAddress, peerPort, data, length);
    case kCmdFileReply:
        return HandleFileReply(peerAddress, peerPort, data, length);
    case kCmdBlockRequest:
        return HandleBlockRequest(peerAddress, peerPort, data, length);
    case kCmdPeerList:
        return HandlePeerList(data, length);
    case kCmdWebSourceList:
        return HandleWebSourceList(data, length);
    case kCmdUrlHashReply:
        return HandleUrlHashReply(data, length);
    case kCmdSegmentMapQuery:
        return HandleSegmentMapQuery(peerAddress, peerPort, data, length);
    // Unlisted commands were already turned away by MinimumLength, so only kCmdSegmentMapReply
    // arrives here. A new command needs an entry in MinimumLength and a case of its own above, or
    // it would be parsed as a segment map reply.
    default:
        return HandleSegmentMapReply(data, length);
    }
}

void TTaskManager::HandleRelayFileRequest(uint32_t address, uint16_t port, const uint8_t* data, int32_t length)
{
    TRelayFileRequest request;
    if (!ReadRelayFileRequest(data, length, request)) {
        g_malformed.Note();
        return;
    }
    // Only a relay server may send the answer elsewhere; anyone else is answered where it spoke from.
    const bool fromServer = OnIsServerAddress && OnIsServerAddress(address, port);
    const uint32_t replyAddress = fromServer ? request.publicAddress : address;
    const uint16_t replyPort = fromServer ? request.publicPort : port;
    // Going through uint32_t prevents sign extension: the bit pattern 0x80000000 becomes
    // 2147483648 and not a negative size.
    AnswerFileRequest(request.fileKind, replyAddress, replyPort, request.reference,
                      static_cast<int64_t>(static_cast<uint32_t>(request.fileSize)), request.fileHash);
    // The hook gets the address chosen for the answer, which for a relayed request is the
    // requester's and not the server's.
    if (OnRecvProxyUserInfo)
        OnRecvProxyUserInfo(*this, request.requesterUserId, replyAddress, replyPort, request.natType);
}

void TTaskManager::HandleFileRequest(uint32_t address, uint16_t port, const uint8_t* data, int32_t length)
{
    TFileRequest request;
    if (!ReadFileRequest(data, length, request)) {
        g_malformed.Note();
        return;
    }
    AnswerFileRequest(request.fileKind, address, port, request.reference,
                      static_cast<int64_t>(static_cast<uint32_t>(request.fileSize)), request.fileHash);
    // Unlike the relayed form, the hook is called only for a natType of at most 1; the answer
    // above goes out for other values too.
    if (request.natType <= 1 && OnRecvProxyUserInfo)
        OnRecvProxyUserInfo(*this, request.requesterUserId, address, port, request.natType);
}

// Looks up a shared file by hash through the OnLocateFile hook. Success needs a name, a positive
// size and a path that exists on disk, so an entry whose file was deleted counts as not found. An
// empty digest never reaches the hook. On failure the outputs can still hold what the hook wrote.
bool TTaskManager::LocateShared(const TMD4Digest& hash, std::string& fileName, int64_t& fileSize)
{
    fileName.clear();
    fileSize = 0;
    if (DigestIsEmpty(hash) || !OnLocateFile)
        return false;
    OnLocateFile(*this, hash, fileName, fileSize);
    return !fileName.empty() && fileSize > 0 && GbkPathExists(fileName);
}

// Settles one status in steps, where later steps can overrule earlier ones: the shared file by
// hash, then a download in progress, then the hook by name, and last the size comparison. A reply
// is built whatever the status, so the requester also hears about a file that is not available.
void TTaskManager::AnswerFileRequest(uint8_t kind, uint32_t address, uint16_t port, const std::string& name,
                                     int64_t size, const TMD4Digest& hash)
{
    TFileReply reply;
    reply.fileHash = hash;
    reply.fileSize = size;
    reply.userId = m_session.userId;
    reply.fileKind = kind;
    std::string localName;
    int64_t localSize = 0;
    uint8_t status = frsNotAvailable;
    // With MaxUpFileCount at 3, a shared file is answered frsAvailable while two uploads run and
    // frsBusy once there are three.
    if (LocateShared(hash, localName, localSize))
        status = UpTaskCount() >= static_cast<size_t>(MaxUpFileCount) ? frsBusy : frsAvailable;
    // The size tested is the one in the request, not the local one, so a request with size 0 never
    // gets frsPartial. A busy shared file does not get here either, as its status is already set.
    if (status == frsNotAvailable && EnableBTType && size >= kPartialServeSize && LocateDownTask(hash, localName, localSize))
        status = frsPartial;
    // The hook's verdict on a by-name request works both ways. Success lifts frsNotAvailable to
    // frsAvailable but leaves busy or partial as they are; refusal turns even busy or partial into
    // frsNotAvailable.
    if (status != frsAvailable && kind == fkByName && OnIMLocalFile) {
        bool result = false;
        int64_t namedSize = 0;
        std::string named = name;
        OnIMLocalFile(*this, named, namedSize, result);
        if (result) {
            localName = named;
            localSize = namedSize;
            if (status == frsNotAvailable)
                status = frsAvailable;
        } else {
            status = frsNotAvailable;
        }
    }
    if (status == frsAvailable || status == frsPartial) {
        // Sizes must match exactly: a request for 5000 bytes against a local file of 6000 ends as
        // not available. A request with size 0 ends the same way, but the reply then carries the
        // real size, which HandleFileReply on the other side can store.
        if (size != localSize) {
            status = frsNotAvailable;
            if (size == 0)
                reply.fileSize = localSize;
        }
    }
    reply.status = status;
    reply.name = localName;
    if (status == frsPartial) {
        // The earlier lookup ran before this lock was taken, so the download is searched for again
        // and may be gone by now; the map then stays empty. The task lock is taken inside
        // m_downLock and keeps the bitmap steady while it is copied.
        std::lock_guard guard(m_downLock);
        if (TDownTask* task = FindByHash(hash)) {
            std::lock_guard taskGuard(task->Lock());
            reply.segmentMap = task->Files().SegmentBitmap();
        }
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(kFileReplySize) + reply.segmentMap.size());
    const int32_t built = BuildFileReply(reply, buffer.data(), static_cast<int32_t>(buffer.size()));
    SendReply(address, port, buffer.data(), built);
}

void TTaskManager::HandleFileReply(uint32_t address, uint16_t port, const uint8_t* data, int32_t length)
{
    TFileReply reply;
    if (!ReadFileReply(data, length, reply)) {
        g_malformed.Note();
        return;
    }
    std::lock_guard guard(m_downLock);
    TDownTask* task = FindByHash(reply.fileHash);
    // A by-name reply may carry a hash that matches no download, so its name is tried as well.
    // Replies of other kinds are dropped when the hash is unknown.
    if (!task && reply.fileKind == fkByName)
        task = FindByReference(reply.name);
    if (!task)
        return;
    // A download without a known size takes it from the first reply that has one; once positive,
    // later replies do not change it here. PrepareFiles must follow the new size and precede the
    // task's own handling of the reply. The task lock ends with this block, before that call.
    if (task->Record().fileSize <= 0 && reply.fileSize > 0) {
        std::lock_guard taskGuard(task->Lock());
        task->Files().Record().fileSize = reply.fileSize;
        task->PrepareFiles();
    }
    task->HandleFileReply(address, port, reply);
}

// Must be called with m_upLock held, since it searches and extends m_upTasks. The pointer returned
// is still owned by that list. A task is matched by requester together with hash or name, so
// repeated requests reuse its open file and cache. Returns null when the limit is reached or no
// source has the file.
TUpTask* TTaskManager::FindOrCreateUpTask(const TBlockRequest& request, uint32_t address, uint16_t port)
{
    (void)address;
    (void)port;
    for (auto& task : m_upTasks) {
        if (task->RequesterUserId() != request.requesterUserId)
            continue;
        if (DigestEqual(task->FileHash(), request.fileHash)
            || (!request.reference.empty() && SameTextNoCase(task->LocalName(), request.reference)))
            return task.get();
    }
    // Existing tasks were matched above, so the limit stops only new ones. A negative
    // MaxUpFileCount is raised to 0, because the cast to size_t would otherwise turn it into a
    // huge limit.
    if (m_upTasks.size() >= static_cast<size_t>(std::max(MaxUpFileCount, 0)))
        return nullptr;
    std::string localName;
    int64_t localSize = 0;
    bool found = LocateShared(request.fileHash, localName, localSize);
    if (!found && !request.reference.empty() && OnIMLocalFile) {
        bool result = false;
        std::string named = request.reference;
        OnIMLocalFile(*this, named, localSize, result);
        if (result) {
            localName = named;
            found = true;
        }
    }
    std::unique_ptr<TUpTask> task;
    // Files found by hash or by name are read by the upload task itself. Only a download in
    // progress passes true for fromDownload, which makes HandleBlockRequest ask the download for
    // the blocks.
    if (found) {
        task = std::make_unique<TUpTask>(*this, false, request.natType, 0, request.requesterUserId, request.fileHash,
                                         localSize, localName, request.fileKind);
    } else if (EnableBTType && LocateDownTask(request.fileHash, localName, localSize)) {
        task = std::make_unique<TUpTask>(*this, true, request.natType, 0, request.requesterUserId, request.fileHash,
                                         localSize, localName, request.fileKind);
    }
    if (!task)
        return nullptr;
    // The serial is set and the task is in the list before the hook runs, so the hook sees a
    // complete entry.
    task->SetSerial(NextSerial());
    m_upTasks.push_back(std::move(task));
    if (OnAddUpTask)
        OnAddUpTask(*this, *m_upTasks.back());
    return m_upTasks.back().get();
}

void TTaskManager::HandleBlockRequest(uint32_t address, uint16_t port, const uint8_t* data, int32_t length)
{
    TBlockRequest request;
    if (!ReadBlockRequest(data, length, request)) {
        g_malformed.Note();
        return;
    }
    // Upload tasks are told apart by requester, so a request with user id 0 is dropped before a
    // task is made for it.
    if (request.requesterUserId == 0)
        return;
    std::lock_guard guard(m_upLock);
    TUpTask* task = FindOrCreateUpTask(request, address, port);
    if (!task)
        return;
    const int count = static_cast<int>(request.blocks.size());
    bool served = false;
    if (count > 0) {
        TCmdStream stream;
        stream.SetReadBuffer(data, length);
        // The block numbers follow the fixed part of the message, so reading starts there; count
        // comes from the parsed request.
        stream.Seek(kBlockRequestSize, 0);
        if (task->FromDownload()) {
            // m_upLock is already held here. Code that needs both locks must take them in this
            // order, or two threads could deadlock.
            std::lock_guard downGuard(m_downLock);
            TDownTask* download = FindByHash(request.fileHash);
            served = download && download->ServeBlocks(stream, *task, address, port, count, request.fileKind);
        } else {
            served = task->ServeBlocks(stream, address, count, port);
        }
    }
    if (served)
        return;
    // A request that was not served, even one that lists no blocks, ends the upload task. m_upLock
    // has been held since the task was found, so the search cannot miss. The hook runs first
    // because the erase destroys the task.
    const auto it = std::find_if(m_upTasks.begin(), m_upTasks.end(), [&](const auto& t) { return t.get() == task; });
    if (OnDeleteUpTask)
        OnDeleteUpTask(*this, *task);
    m_upTasks.erase(it);
}

void TTaskManager::HandlePeerList(const uint8_t* data, int32_t length)
{
    TPeerList list;
    if (!ReadPeerList(data, length, list)) {
        g_malformed.Note();
        return;
    }
    std::lock_guard guard(m_downLock);
    if (TDownTask* task = FindByHash(list.fileHash))
        task->HandlePeerList(list);
}

void TTaskManager::HandleWebSourceList(const uint8_t* data, int32_t length)
{
    TWebSourceList list;
    if (!ReadWebSourceList(data, length, list)) {
        g_malformed.Note();
        return;
    }
    std::lock_guard guard(m_downLock);
    if (TDownTask* task = FindByHash(list.fileHash)) {
        // Marked before the list is looked at, so even an empty list counts as an answer.
        task->MarkWebLocateAnswered();
        task->HandleWebSourceList(list);
    }
}

void TTaskManager::HandleUrlHashReply(const uint8_t* data, int32_t length)
{
    TUrlHashReply reply;
    if (!ReadUrlHashReply(data, length, reply)) {
        g_malformed.Note();
        return;
    }
    std::lock_guard guard(m_downLock);
    // This reply is matched by the hash of the web address, unlike the other handlers, which go by
    // file hash.
    if (TDownTask* task = FindByWebAddressHash(reply.urlHash)) {
        task->MarkUrlHashAnswered();
        task->HandleUrlHashReply(reply);
    }
}

void TTaskManager::HandleSegmentMapQuery(uint32_t address, uint16_t port, const uint8_t* data, int32_t length)
{
    TSegmentMapQuery query;
    if (!ReadSegmentMapQuery(data, length, query)) {
        g_malformed.Note();
        return;
    }
    std::lock_guard guard(m_downLock);
    // The map goes back to where the query came from; a query for an unknown file gets no answer.
    if (TDownTask* task = FindByHash(query.fileHash))
        task->SendSegmentMap(address, port);
}

void TTaskManager::HandleSegmentMapReply(const uint8_t* data, int32_t length)
{
    TSegmentMapReply reply;
    if (!ReadSegmentMapReply(data, length, reply)) {
        g_malformed.Note();
        return;
    }
    std::lock_guard guard(m_downLock);
    // Maps are filed under the user id given in the message, not under the sender's address.
    if (TDownTask* task = FindByHash(reply.fileHash))
        task->StoreSegmentMap(reply.userId, reply.map);
}

} // namespace updater
