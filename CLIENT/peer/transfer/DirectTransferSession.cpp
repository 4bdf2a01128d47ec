/*
 * Moves one file between two peers through a relay, as the sending or the receiving side. Control
 * records travel apart from the file's bytes: they leave through the session's sender function and
 * come in through DirectTransferOnControl, whose handshake records start one worker thread per
 * side. Each thread connects, sends an opening header and reports to its peer; the sending thread
 * then pumps the file, while received bytes arrive in the socket's data callback and are buffered
 * to disk. DirectTransferInit comes first, then the relay and file setters. fileLock guards the
 * file and its buffer, waitLock the waits, callbackLock the callback.
 */
#include "DirectTransferSession.h"

#include "NtFileBuilders.h"
#include "PairingText.h"
#include "ReceivedFileWrite.h"
#include "RelayedRequests.h"
#include "ServerEvents.h"
#include "TimerSource.h"
#include "TransferFileNames.h"
#include "TransferReaper.h"
#include "TransferTrace.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

constexpr std::uint32_t kSecondMs = 1000;
constexpr int kSocketBuffer = 131071;

using Session = DirectTransferSession;

// Without a callback this returns before touching the state, so callers that need the state in any
// case store it themselves first. The callback runs with callbackLock held; the lock is recursive,
// so code reached from the callback may notify again on the same thread.
void Notify(Session* s, int code)
{
    std::lock_guard<std::recursive_mutex> lock(s->callbackLock);
    if (!s->callback)
        return;
    s->state = code;
    s->callback(code, s->callbackArgument);
}

// Returns 0 when no sender function is set, which callers treat as a message that did not go out.
int SendControl(Session* s, const char* subcmd, const char* step, const char* result)
{
    DirectTransferMessage m;
    m.own = s->ownUid;
    m.peer = s->peerUid;
    m.kind = s->kind;
    m.subcmd = subcmd;
    m.step = step;
    m.result = result;
    m.random = s->random;
    m.beginpos = static_cast<std::int32_t>(s->resumeOffset);
    return s->sender ? s->sender(m) : 0;
}

// name(n).ext, where only a '.' of the file-name part starts the extension.
std::string NumberedName(const std::string& path, int number)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // "/a.b/file" has its last dot at 2 and its last slash at 4, so number 2 gives "/a.b/file(2)";
    // "/d/x.tar.gz" with number 1 gives "/d/x.tar(1).gz".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string suffix = "(" + std::to_string(number) + ")";
    if (!hasExtension)
        return path + suffix;
    return path.substr(0, dot) + suffix + path.substr(dot);
}

// Writes the buffered bytes; fileLock held. A failure keeps its reason.
bool FlushLocked(Session* s)
{
    // No open file or an empty buffer counts as success, so callers can flush without checking
    // first.
    if (s->fd < 0 || s->writeFill == 0)
        return true;
    const bool written = WriteReceivedBytes(s->fd, s->writeBuffer.data(), static_cast<std::size_t>(s->writeFill));
    if (!written && s->failure.empty())
        s->failure = WriteFailureText(errno);
    // The buffer is emptied after a failure too, so a later flush does not write the same bytes
    // again.
    s->writeFill = 0;
    return written;
}

// The caller holds fileLock. Setting fd to -1 makes a second call do nothing, which matters
// because both the relay's close and DirectTransferClose come through here.
void CloseFileLocked(Session* s)
{
    if (s->fd < 0)
        return;
    FlushLocked(s);
    ::close(s->fd);
    s->fd = -1;
}

// The rate is the byte total of a window of at least one second, not scaled to its exact length.
// The unsigned difference survives a wrap of the tick count: from 0xFFFFFF00 to 0x2F8 gives 1016
// ms, which closes the window.
void CountBytes(Session* s, int n)
{
    s->secondBytes += n;
    const std::uint32_t now = GetTickCount();
    if (now - s->secondStart >= kSecondMs) {
        s->rate = s->secondBytes;
        s->secondBytes = 0;
        s->secondStart = now;
    }
}

// Waits until the peer is ready; false (state 8, notified) after timeoutMs or when the session closes.
bool WaitPeerReady(Session* s, std::uint32_t timeoutMs)
{
    const std::uint32_t start = GetTickCount();
    std::unique_lock<std::mutex> lock(s->waitLock);
    while (s->peerReady != 1) {
        // A closing session leaves without a notification; only the timeout reports one.
        if (s->closing)
            return false;
        if (GetTickCount() - start >= timeoutMs) {
            s->state = DTS_PEER_LATE;
            // Released before notifying: a callback that closes the session reaches WakeWaits,
            // which takes this non-recursive lock again and would block for ever.
            lock.unlock();
            Notify(s, DTS_PEER_LATE);
            return false;
        }
        // The short slices let the loop test the timeout and the flags again even when no wake
        // comes.
        s->wake.wait_for(lock, std::chrono::milliseconds(100));
    }
    return true;
}

// Callers change their flag first and must not hold waitLock. Taking the lock for a moment lets a
// waiter that has already tested its condition get to sleep before the notify; otherwise the wake
// could fall between the two and be lost until the 100 ms slice ends.
void WakeWaits(Session* s)
{
    {
        std::lock_guard<std::mutex> lock(s->waitLock);
    }
    s->wake.notify_all();
}

bool SendOpening(Session* s, const char* command)
{
    char own[16];
    char peer[16];
    std::snprintf(own, sizeof own, "%lu", static_cast<unsigned long>(s->ownUid));
    std::snprintf(peer, sizeof peer, "%lu", static_cast<unsigned long>(s->peerUid));
    char header[1024];
    char framed[1100];
    // The relay sees the file's name only, as GBK, never the local folders.
    const std::string name = PeerFileName(s->originalPath);
    // An empty name or a header that cannot be built fails here, before anything is sent.
    if (name.empty()
        || !BuildTransferHeader(command, name.c_str(), "", own, peer, s->length, s->random.c_str(), header,
                                sizeof header))
        return false;
    const int total = FrameTransferHeader(header, framed, sizeof framed);
    return total > 0 && TcpClientSendAll(&s->socket, framed, total) == total;
}

// The first test keeps a thread started just before a close from connecting at all. The results of
// the buffer options are ignored, since the connection does not depend on them.
bool ConnectRelay(Session* s)
{
    if (s->closing || !TcpClientConnect(&s->socket, s->relayHost.c_str(), s->relayPort, 1))
        return false;
    TcpClientSetOption(&s->socket, SOL_SOCKET, SO_SNDBUF, &kSocketBuffer, sizeof kSocketBuffer);
    TcpClientSetOption(&s->socket, SOL_SOCKET, SO_RCVBUF, &kSocketBuffer, sizeof kSocketBuffer);
    return true;
}

// The relay could not be reached: the peer is told so that it stops waiting.
void ReportNoRelay(Session* s, const char* subcmd)
{
    // When even this message cannot go out, the unsent control message is what gets reported, in
    // place of the unreachable relay.
    if (!SendControl(s, subcmd, "connect", "no")) {
        Notify(s, DTS_CONTROL_UNSENT);
        return;
    }
    s->linkFlag = 2;
    s->state = DTS_NO_RELAY;
    Notify(s, DTS_NO_RELAY);
}

// Everything went to the relay: the file counts as sent once the receiver says it kept it, or refused when
// it could not. A receiver that stays silent leaves it sent, as before the receiver's word existed.
void AwaitResult(Session* s)
{
    const std::uint32_t start = GetTickCount();
    std::unique_lock<std::mutex> lock(s->waitLock);
    while (s->state != DTS_SENT && s->state != DTS_PEER_FAILED && !s->closing
           && GetTickCount() - start < Session::kResultWaitMs)
        s->wake.wait_for(lock, std::chrono::milliseconds(100));
    // waitLock is held from the loop's last test to this store, and OnFromReceiver stores its
    // outcome under the same lock, so a refusal cannot slip in between and be overwritten.
    if (s->state != DTS_PEER_FAILED)
        s->state = DTS_SENT;
}

// Expects fd to stand at offset bytesDone. A "no" from the peer changes peerReady and so ends the
// loop before the next chunk, as closing does.
void SendFileBytes(Session* s, int fd)
{
    char chunk[Session::kReadSize];
    while (s->peerReady == 1 && !s->closing) {
        if (s->linkFlag != 1)
            return;
        // Tested before reading, so a resume offset equal to the length goes straight to waiting
        // for the receiver's word.
        if (s->bytesDone >= s->length) {
            AwaitResult(s);
            return;
        }
        const std::uint32_t left = s->length - s->bytesDone;
        // The read is capped by the announced length, not by the file's end: with 10 bytes left it
        // asks for 10, even if the file has grown since.
        const ssize_t n = ::read(fd, chunk, left < sizeof chunk ? left : sizeof chunk);
        if (n <= 0) {
            TransferTrace(TRANSFER_TRACE_FAILURE, "DirectTransfer 读文件出错,已发送 = [%u].", s->bytesDone.load());
            Notify(s, DTS_RECEIVED);
            return;
        }
        s->state = DTS_SENDING;
        if (TcpClientSendAll(&s->socket, chunk, static_cast<int>(n)) < 0) {
            Notify(s, DTS_RELAY_SEND_FAILED);
            return;
        }
        // Advanced after the send, so a chunk whose send failed is not counted.
        s->bytesDone += static_cast<std::uint32_t>(n);
        CountBytes(s, static_cast<int>(n));
    }
}

// Runs on sendThread. The opening goes out before the "connect" record, so the relay connection
// has been introduced by the time the peer is told of it.
void SendThreadProc(Session* s)
{
    if (!ConnectRelay(s)) {
        ReportNoRelay(s, "PUT");
        s->sendRunning = false;
        return;
    }
    s->linkFlag = 1;
    s->state = DTS_AT_RELAY;
    if (!SendOpening(s, "PUT")) {
        // A peer waiting for bytes that never come would wait for ever: the failure is reported.
        Notify(s, DTS_RELAY_SEND_FAILED);
    } else if (!SendControl(s, "PUT", "connect", "yes")) {
        Notify(s, DTS_CONTROL_UNSENT);
    } else if (WaitPeerReady(s, Session::kSendWaitMs)) {
        const int fd = ::open(s->path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            {
                // DirectTransferGetFailure reads the text from other threads under this lock.
                std::lock_guard<std::mutex> lock(s->fileLock);
                s->failure = ReadFailureText(errno);
            }
            // Nothing will be sent: the session is over, not waiting at the relay.
            s->state = DTS_CLOSED;
            Notify(s, DTS_AT_RELAY);
        } else {
            // bytesDone counts from the start of the file, not of this session: with an offset of
            // 4096 both the file position and bytesDone begin at 4096, and length - 4096 bytes go
            // out.
            const off_t start = s->resumeOffset > 0 ? static_cast<off_t>(s->resumeOffset) : 0;
            s->bytesDone = static_cast<std::uint32_t>(start);
            s->secondStart = GetTickCount();
            if (::lseek(fd, start, SEEK_SET) == start)
                SendFileBytes(s, fd);
            else
                Notify(s, DTS_RECEIVED);
            ::close(fd);
        }
    }
    s->sendRunning = false;
}

// Runs on recvThread and only sets the connection up; the bytes themselves come in through
// OnRelayData on the socket's callback.
void RecvThreadProc(Session* s)
{
    if (!ConnectRelay(s)) {
        ReportNoRelay(s, "GET");
        s->recvRunning = false;
        return;
    }
    s->linkFlag = 1;
    s->state = DTS_AT_RELAY;
    // Set first: the relay may forward the peer's bytes as soon as it has read the opening.
    s->openingSent = true;
    if (!SendOpening(s, "GET")) {
        Notify(s, DTS_RELAY_SEND_FAILED);
    } else {
        if (!SendControl(s, "GET", "connect", "yes")) {
            // With a resume offset equal to the length nothing is left to arrive, so OnRelayData
            // would not get to report completion; it is reported here.
            Notify(s, DTS_CONTROL_UNSENT);
        } else if (s->bytesDone >= s->length) {
            if (SendControl(s, "GET", "result", "yes"))
                Notify(s, DTS_RECEIVED);
            else
                Notify(s, DTS_CONTROL_UNSENT);
        } else {
            // The result is not needed: a timeout has already been notified, and storing the bytes
            // does not depend on this thread.
            WaitPeerReady(s, Session::kRecvWaitMs);
        }
    }
    s->recvRunning = false;
}

// Opens the target (or the first free "(n)" name) for the first received bytes; fileLock held. When none
// opens, the first one's reason is kept.
bool OpenTargetLocked(Session* s)
{
    const bool resume = s->resumeOffset > 0;
    // A fresh transfer empties an existing file of that name; a numbered name is tried only when
    // opening fails. A resume must not truncate here, because the bytes already received are in
    // the file.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (resume ? 0 : O_TRUNC);
    int firstError = 0;
    for (int attempt = 0; attempt <= Session::kMaxRenames; ++attempt) {
        const std::string name = attempt == 0 ? s->originalPath : NumberedName(s->originalPath, attempt);
        const int fd = ::open(name.c_str(), flags, 0644);
        if (fd < 0) {
            firstError = firstError != 0 ? firstError : errno;
            continue;
        }
        struct stat info {};
        // Resuming at 1000 in a file of 1500 bytes cuts it to 1000 and writes on from there. A
        // file of 800 bytes is closed and left on disk.
        const off_t offset = resume ? static_cast<off_t>(s->resumeOffset) : 0;
        // Resuming keeps exactly the first offset bytes; a file shorter than that cannot be resumed.
        if (resume
            && (fstat(fd, &info) != 0 || info.st_size < offset || ftruncate(fd, offset) != 0
                || ::lseek(fd, offset, SEEK_SET) != offset)) {
            ::close(fd);
            return false;
        }
        s->fd = fd;
        // From here path is the name really opened, possibly numbered, so FailWrite removes the
        // right file and DirectTransferGetPath reports it; originalPath keeps the requested name.
        s->path = name;
        s->bytesDone = static_cast<std::uint32_t>(offset);
        s->secondStart = GetTickCount();
        return true;
    }
    if (s->failure.empty())
        s->failure = WriteFailureText(firstError);
    return false;
}

// Carries the result out of the locked section: OnRelayData acts on it after releasing fileLock,
// which FailWrite takes again. OpenFailed is kept apart because then no file may be removed.
enum class ChunkOutcome { Stored, OpenFailed, WriteFailed, Complete, CompleteWriteFailed };

// Expects fileLock held and a length already cut to what the file still lacks. The target is
// opened by the first chunk, not when the session starts.
ChunkOutcome StoreChunkLocked(Session* s, const char* bytes, int length)
{
    if (s->fd < 0 && !OpenTargetLocked(s))
        return ChunkOutcome::OpenFailed;
    // Flushes only when the chunk would not fit behind the buffered bytes; one that fills the
    // buffer exactly is still copied without a write.
    if (s->writeFill + length > Session::kWriteBufferSize && !FlushLocked(s))
        return ChunkOutcome::WriteFailed;
    std::memcpy(s->writeBuffer.data() + s->writeFill, bytes, static_cast<std::size_t>(length));
    s->writeFill += length;
    // Counts bytes that may still be in the buffer, so reaching the length does not yet mean that
    // they are on disk.
    s->bytesDone += static_cast<std::uint32_t>(length);
    s->state = DTS_RECEIVING;
    CountBytes(s, length);
    if (s->bytesDone < s->length)
        return ChunkOutcome::Stored;
    // The last partial buffer must be written before the file is called complete, since the sender
    // is told "yes" on the strength of this outcome.
    if (!FlushLocked(s))
        return ChunkOutcome::CompleteWriteFailed;
    ::close(s->fd);
    s->fd = -1;
    s->state = DTS_RECEIVED;
    return ChunkOutcome::Complete;
}

// The file could not be made or written: what arrived goes (a file that was never opened is not this
// session's to remove), the sender hears of it and the session ends.
void FailWrite(Session* s, bool opened)
{
    {
        // The descriptor is closed directly rather than through CloseFileLocked, which would first
        // flush the buffer into a file about to be removed.
        std::lock_guard<std::mutex> lock(s->fileLock);
        if (s->fd >= 0) {
            ::close(s->fd);
            s->fd = -1;
        }
        s->writeFill = 0;
        if (opened)
            ::unlink(s->path.c_str());
        s->bytesDone = 0;
        TransferTrace(TRANSFER_TRACE_FAILURE, "DirectTransfer 写文件出错,%s.", s->failure.c_str());
    }
    // Stored before the socket is closed: OnRelayClosed leaves this state alone, and OnRelayData
    // drops bytes that arrive after it.
    s->state = DTS_WRITE_FAILED;
    SendControl(s, "GET", "result", "no");
    TcpClientClose(&s->socket);
    Notify(s, DTS_WRITE_FAILED);
}

void OnRelayData(Session* s, const char* bytes, int length)
{
    if (s->direction != DTS_DIRECTION_RECV || !s->openingSent || s->state == DTS_RECEIVED
        || s->state == DTS_WRITE_FAILED || s->closing) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "DirectTransfer 收到了不该有的中转数据,len = [%d],state = [%d].", length,
                      s->state.load());
        return;
    }
    // With a length of 1000 and 900 done, a chunk of 150 leaves 100 to take: the surplus of 50 is
    // noted as an error, the first 100 bytes are stored and the file completes.
    const std::uint32_t left = s->length - s->bytesDone;
    if (static_cast<std::uint32_t>(length) > left) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "DirectTransfer 中转数据超过了文件长度,多出 = [%u].",
                      static_cast<std::uint32_t>(length) - left);
        s->error = DTS_ERROR_SURPLUS;
        length = static_cast<int>(left);
    }
    ChunkOutcome outcome;
    {
        std::lock_guard<std::mutex> lock(s->fileLock);
        outcome = StoreChunkLocked(s, bytes, length);
    }
    switch (outcome) {
    case ChunkOutcome::Stored:
        return;
    case ChunkOutcome::OpenFailed:
        FailWrite(s, false);
        return;
    case ChunkOutcome::WriteFailed:
    case ChunkOutcome::CompleteWriteFailed:
        FailWrite(s, true);
        return;
    case ChunkOutcome::Complete:
        // StoreChunkLocked has already closed the file, so a "yes" goes out only for a file that
        // is fully written.
        if (!SendControl(s, "GET", "result", "yes")) {
            Notify(s, DTS_CONTROL_UNSENT);
            return;
        }
        TcpClientClose(&s->socket);
        Notify(s, DTS_RECEIVED);
        return;
    }
}

void OnRelayClosed(Session* s)
{
    {
        std::lock_guard<std::mutex> lock(s->fileLock);
        // What arrived stays on disk, so a new session can resume from the bytes done.
        CloseFileLocked(s);
    }
    const int state = s->state;
    // A session that has its outcome keeps it; the connection going down afterwards is no news.
    if (state == DTS_SENT || state == DTS_RECEIVED || state == DTS_WRITE_FAILED || state == DTS_PEER_FAILED)
        return;
    // All bytes are out and only the receiver's word is missing: AwaitResult settles the state, so
    // the close is not reported as a broken transfer.
    if (s->direction == DTS_DIRECTION_SEND && s->bytesDone >= s->length)
        return;
    s->state = DTS_CLOSED;
    Notify(s, DTS_CLOSED);
}

void StartThread(std::thread& thread, std::atomic<bool>& running, void (*proc)(Session*), Session* s)
{
    // A finished thread stays joinable until it is joined, so each thread starts at most once per
    // session and a repeated handshake does not start a second one.
    if (thread.joinable() || s->closing)
        return;
    // Set before the thread exists: a procedure that ends quickly would otherwise clear the flag
    // first, and it would then stay true.
    running = true;
    thread = std::thread(proc, s);
}

// A "yes" sets the flag before waking the waiter. A "no" stores another value, which stops a
// running send loop. Any other result changes nothing but still counts as handled.
int OnPeerConnect(Session* s, const DirectTransferRecord& record)
{
    if (std::strcmp(record.result, "yes") == 0) {
        s->peerReady = 1;
        WakeWaits(s);
        return 1;
    }
    if (std::strcmp(record.result, "no") == 0) {
        s->peerReady = DTS_PEER_NO_RELAY;
        Notify(s, DTS_PEER_NO_RELAY);
        return 0;
    }
    return 1;
}

// Handles the receiver's records on the sending side. Only an explicit "no" refuses: any other
// handshake result starts sending, and any other final result counts as kept.
int OnFromReceiver(Session* s, const DirectTransferRecord& record)
{
    const std::string step = record.step;
    if (step == "handshake") {
        if (std::strcmp(record.result, "no") == 0) {
            Notify(s, DTS_REFUSED);
            return 0;
        }
        StartThread(s->sendThread, s->sendRunning, SendThreadProc, s);
        return 1;
    }
    if (step == "connect")
        return OnPeerConnect(s, record);
    if (step == "result") {
        const int outcome = std::strcmp(record.result, "no") == 0 ? DTS_PEER_FAILED : DTS_SENT;
        {
            // Pairs with AwaitResult, which tests and sets the state under the same lock.
            std::lock_guard<std::mutex> lock(s->waitLock);
            s->state = outcome;
        }
        s->wake.notify_all();
        // The state already holds the outcome, so a close reported by the socket does not replace
        // it.
        TcpClientClose(&s->socket);
        Notify(s, outcome);
        return 1;
    }
    return step == "report" ? 1 : 0;
}

int OnFromSender(Session* s, const DirectTransferRecord& record)
{
    const std::string step = record.step;
    if (step == "handshake") {
        if (record.ip[0] == '\0' || record.port <= 0 || record.port > 65535 || record.random[0] == '\0')
            return 0;
        // DirectTransferOnControl lets an offer through without comparing the pairing text, so it
        // is compared here. A session without one adopts the offer's; a repeated offer with the
        // same text is answered again.
        if (!s->random.empty() && s->random != record.random) {
            TransferTrace(TRANSFER_TRACE_FAILURE, "ProcessTcpTransPacket() 重复的请求,配对串不符.");
            return 0;
        }
        // The peer's word alone never names where this side connects: only the relay the server announced.
        if (s->relayHost.empty() || s->relayHost != record.ip || s->relayPort != record.port) {
            TransferTrace(TRANSFER_TRACE_FAILURE,
                          "ProcessTcpTransPacket() 中转地址不是服务器指定的中转服务器,ip=[%s],port=[%d],指定=[%s:%d].",
                          record.ip, record.port, s->relayHost.c_str(), s->relayPort);
            return 0;
        }
        // Stored before answering, because SendControl copies it into the reply and later records
        // are matched against it.
        s->random = record.random;
        if (!SendControl(s, "GET", "handshake", "yes")) {
            Notify(s, DTS_CONTROL_UNSENT);
            return 0;
        }
        StartThread(s->recvThread, s->recvRunning, RecvThreadProc, s);
        return 1;
    }
    if (step == "connect")
        return OnPeerConnect(s, record);
    return step == "report" ? 1 : 0;
}

// closing must be set beforehand, or the joins last as long as the threads' waits. Must not run on
// either of the two threads, since a thread cannot join itself.
void JoinThreads(Session* s)
{
    if (s->sendThread.joinable())
        s->sendThread.join();
    if (s->recvThread.joinable())
        s->recvThread.join();
}

} // namespace

// Picks the builder from subcmd and step. "cancel" is tested first because it carries an empty
// step; any subcmd other than "PUT" is taken as the receiving side's. An unknown step returns 0,
// as if unsent.
int SendDirectTransferMessage(const DirectTransferMessage& m)
{
    const char* key = m.kind.c_str();
    const char* random = m.random.c_str();
    if (m.subcmd == "cancel")
        return SendDirectTransferCancel(m.own, m.peer, key, random);
    const bool put = m.subcmd == "PUT";
    if (m.step == "handshake" && put)
        return SendDirectTransferRequest(m.own, m.peer, key, nullptr, m.filesn, m.length, m.type, random,
                                         m.ip.c_str(), m.port);
    if (m.step == "handshake")
        return SendDirectTransferConnect(m.own, m.peer, key, m.result.c_str(), m.beginpos, random);
    if (m.step == "connect")
        return put ? SendDirectTransferPutResult(m.own, m.peer, key, m.result.c_str(), random)
                   : SendDirectTransferGetResult(m.own, m.peer, key, m.result.c_str(), random);
    if (m.step == "result")
        return SendDirectTransferReport(m.own, m.peer, key, m.result.c_str(), random);
    return 0;
}

DirectTransferSession::~DirectTransferSession()
{
    // Closing first sets the flag and wakes the waits, so the joins need not sit out a full
    // timeout.
    DirectTransferClose(this);
    JoinThreads(this);
    // A connect that finished after the close left a receive thread: it ends before the members go.
    DirectTransferClose(this);
}

int DirectTransferInit(Session* s, std::uint32_t ownUid, std::uint32_t peerUid, const char* kind, const char* path)
{
    // The receiving main window routes a message by the first three characters of its tid.
    if (!kind || std::strlen(kind) != 3 || !TcpClientInit(&s->socket, AF_INET, SOCK_STREAM, 0))
        return 0;
    // Both callbacks hold the bare session pointer, so the session must stay at its address until
    // DirectTransferClose removes them.
    TcpClientSetCloseCallback(&s->socket, [s] { OnRelayClosed(s); });
    TcpClientSetDataCallback(&s->socket, [s](const char* bytes, int length) { OnRelayData(s, bytes, length); });
    s->ownUid = ownUid;
    s->peerUid = peerUid;
    s->kind = kind ? kind : "";
    s->path = path ? path : "";
    s->originalPath = s->path;
    s->peerReady = 1;
    s->linkFlag = 1;
    s->state = DTS_CREATED;
    // Sized once here: StoreChunkLocked copies into it by position and does not grow it.
    s->writeBuffer.assign(Session::kWriteBufferSize, '\0');
    return 1;
}

int DirectTransferMakeRandom(Session* s, std::string* out, std::uint32_t ownUid, std::uint32_t peerUid)
{
    const int r1 = RandomValue();
    const int r2 = RandomValue();
    // The two numbers are joined in decimal without a separator, the second first: 12 and then 345
    // give "34512" after the prefix.
    std::string text = PairingPrefix(ownUid, peerUid) + std::to_string(r2) + std::to_string(r1);
    AppendRandomLetters(text, 50);
    s->random = text;
    if (out)
        *out = text;
    return 1;
}

// ConnectRelay uses this address, and on the receiving side OnFromSender compares each offer with
// it. While the host is empty every offer is refused.
void DirectTransferSetServer(Session* s, const char* host, int port)
{
    s->relayHost = host ? host : "";
    s->relayPort = port;
}

void DirectTransferSetRandom(Session* s, const std::string& random, const char* host, int port)
{
    s->random = random;
    DirectTransferSetServer(s, host, port);
}

// Taking callbackLock waits for a callback running on another thread, so after an empty callback
// is set the old one and its argument are no longer in use there.
void DirectTransferSetStateCallback(Session* s, DirectTransferStateCallback callback, void* argument)
{
    std::lock_guard<std::recursive_mutex> lock(s->callbackLock);
    s->callback = std::move(callback);
    s->callbackArgument = argument;
}

void DirectTransferSetFile(Session* s, const char* path, std::uint32_t length, std::uint32_t resumeOffset,
                           int direction)
{
    s->path = path ? path : "";
    s->originalPath = s->path;
    s->length = length;
    s->direction = direction;
    DirectTransferSetResumeOffset(s, resumeOffset);
}

void DirectTransferSetResumeOffset(Session* s, std::uint32_t offset)
{
    s->resumeOffset = offset;
    // Lets progress start at the offset before the file is opened. An offset of 0 leaves bytesDone
    // as it was.
    if (offset > 0)
        s->bytesDone = offset;
}

void DirectTransferSetFileSn(Session* s, std::int32_t serial)
{
    s->fileSn = serial;
}

void DirectTransferSetSender(Session* s, DirectTransferSender sender)
{
    s->sender = std::move(sender);
}

int DirectTransferGetState(const Session* s)
{
    return s->state;
}

// Bytes of the last finished window; it keeps that value when the transfer stalls, because only
// arriving or departing bytes update it.
int DirectTransferGetSpeed(const Session* s)
{
    return s->rate;
}

std::uint32_t DirectTransferGetBytesDone(const Session* s)
{
    return s->bytesDone;
}

std::uint32_t DirectTransferGetFileLength(const Session* s)
{
    return s->length;
}

std::string DirectTransferGetPath(const Session* s)
{
    return s->path;
}

std::uint32_t DirectTransferGetResumeOffset(const Session* s)
{
    return s->resumeOffset;
}

int DirectTransferGetError(const Session* s)
{
    return s->error;
}

std::string DirectTransferGetFailure(Session* s)
{
    std::lock_guard<std::mutex> lock(s->fileLock);
    return s->failure;
}

int DirectTransferGetRandom(const Session* s, std::string* out)
{
    if (out)
        *out = s->random;
    return static_cast<int>(s->random.size());
}

// Built separately from SendControl because the offer also carries the serial, length and relay
// address. The pairing text and relay must be set before: the receiving side refuses an offer that
// lacks either.
int DirectTransferRequest(Session* s)
{
    DirectTransferMessage m;
    m.own = s->ownUid;
    m.peer = s->peerUid;
    m.kind = s->kind;
    m.subcmd = "PUT";
    m.step = "handshake";
    m.random = s->random;
    m.filesn = s->fileSn;
    m.length = s->length;
    m.type = 1;
    m.ip = s->relayHost;
    m.port = s->relayPort;
    return s->sender ? s->sender(m) : 0;
}

// Tells the peer and marks the state only; the socket, the file and the threads are wound up by
// DirectTransferClose.
int DirectTransferCancel(Session* s)
{
    const int sent = SendControl(s, "cancel", "", "");
    s->state = DTS_CANCELLED;
    return sent;
}

int DirectTransferOnControl(Session* s, const DirectTransferRecord& record)
{
    if (s->state == DTS_CLOSED || s->closing)
        return 0;
    // An offer is exempt from the pairing check because the receiving side may not have a pairing
    // text yet.
    const bool handshakeOffer = std::strcmp(record.subcmd, "PUT") == 0 && std::strcmp(record.step, "handshake") == 0;
    if (!handshakeOffer && s->random != record.random) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "ProcessTcpTransPacket() 配对串不符,subcmd = [%s],step = [%s].",
                      record.subcmd, record.step);
        return 0;
    }
    // "GET" records come from the receiver and "PUT" records from the sender, so each is accepted
    // only by a session of the opposite direction.
    if (std::strcmp(record.subcmd, "GET") == 0)
        return s->direction == DTS_DIRECTION_SEND ? OnFromReceiver(s, record) : 0;
    if (std::strcmp(record.subcmd, "PUT") == 0)
        return s->direction == DTS_DIRECTION_RECV ? OnFromSender(s, record) : 0;
    if (std::strcmp(record.subcmd, "cancel") == 0) {
        s->state = DTS_CANCELLED;
        Notify(s, DTS_CANCELLED);
        // Ends the send loop and the waits and keeps new threads from starting; the socket and
        // file stay for DirectTransferClose.
        s->closing = true;
        WakeWaits(s);
        return 0;
    }
    TransferTrace(TRANSFER_TRACE_FAILURE, "ProcessTcpTransPacket() 未知命令,subcmd = [%s].", record.subcmd);
    return 0;
}

// Can be called repeatedly and does not join the threads. closing goes first so that loops stop
// and no thread starts; the callbacks are removed before the socket closes, so this close is not
// reported as the relay's, and the file is therefore flushed and closed here. The caller must hold
// neither waitLock nor fileLock.
void DirectTransferClose(Session* s)
{
    s->closing = true;
    WakeWaits(s);
    TcpClientSetCloseCallback(&s->socket, {});
    TcpClientSetDataCallback(&s->socket, {});
    TcpClientClose(&s->socket);
    {
        std::lock_guard<std::mutex> lock(s->fileLock);
        CloseFileLocked(s);
    }
    s->state = DTS_CLOSED;
}

// Takes ownership. The callback is removed before anything else, so the caller may drop its
// argument after this returns; the destructor, which joins the threads and may block, is left to
// the reaper.
void DirectTransferDelayedDelete(std::unique_ptr<DirectTransferSession> session)
{
    if (!session)
        return;
    DirectTransferSetStateCallback(session.get(), {}, nullptr);
    DirectTransferClose(session.get());
    // The shared_ptr keeps the lambda copyable, which a captured unique_ptr would not.
    ReapLater([object = std::shared_ptr<DirectTransferSession>(std::move(session))]() mutable { object.reset(); });
}
