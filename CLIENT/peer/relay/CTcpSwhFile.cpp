/*
 * Moves one file through a TCP relay on a thread that runs its own event loop. Start launches that
 * thread, which makes the box and its TCP client, and waits to learn whether this worked; the
 * static callbacks then pass the events on to the object. An upload runs from start to end inside
 * the connected event, while a download writes the bytes of each read event until the expected
 * length is reached. Both end in Report, which passes on the first outcome and drops later ones.
 * m_stopping lets the destructor cut short an upload that is keeping the event loop busy.
 */
#include "CTcpSwhFile.h"

#include "CTransferManage.h"
#include "NtFileBuilders.h"
#include "TransferTrace.h"
#include "orb_box.h"

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <future>

namespace {

constexpr int kHeaderSize = 2048;

} // namespace

CTcpSwhFile::~CTcpSwhFile()
{
    TransferTrace(TRANSFER_TRACE_FAILURE, "%s", "~CTcpSwhFile()");
    {
        // Report holds this lock while it calls the owner, so this waits for a running callback
        // and prevents any later one.
        std::lock_guard<std::mutex> lock(m_callbackLock);
        m_callback = nullptr;
    }
    m_stopping = true;
    // A break asked before the loop began is lost, so it is asked again until the loop has ended.
    while (m_box && !m_loopEnded) {
        orb_box_BreakLoop(m_box);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The loop's thread uses m_output without a lock, so the file is closed only after the join.
    // It is still open here only if a download stopped early; the partial file stays on disk.
    if (m_loop.joinable())
        m_loop.join();
    if (m_output)
        std::fclose(m_output);
}

int CTcpSwhFile::StartUpload(std::uint32_t ownUid, std::uint32_t peerUid, const char* relayHost, int relayPort,
                             const char* tag, const char* localPath, Callback callback, void* argument)
{
    m_download = false;
    return Start(ownUid, peerUid, relayHost, relayPort, tag, localPath, std::move(callback), argument);
}

int CTcpSwhFile::StartDownload(std::uint32_t ownUid, std::uint32_t peerUid, const char* relayHost, int relayPort,
                               const char* tag, const char* localPath, std::uint32_t expectedLength,
                               Callback callback, void* argument)
{
    // Written before Start creates the loop's thread, which reads both without a lock. The
    // expected length goes into the GET header and also limits what is written.
    m_download = true;
    m_expected = expectedLength;
    return Start(ownUid, peerUid, relayHost, relayPort, tag, localPath, std::move(callback), argument);
}

int CTcpSwhFile::Start(std::uint32_t ownUid, std::uint32_t peerUid, const char* relayHost, int relayPort,
                       const char* tag, const char* localPath, Callback callback, void* argument)
{
    // m_box stays set after a successful start, so an object that has started one transfer refuses
    // another.
    if (m_box || !relayHost || !tag || !localPath)
        return 0;
    m_ownUid = ownUid;
    m_peerUid = peerUid;
    m_relayHost = std::string(relayHost).substr(0, 63);
    m_relayPort = relayPort;
    m_tag = std::string(tag).substr(0, 131);
    m_path = std::string(localPath).substr(0, 299);
    m_callback = std::move(callback);
    m_argument = argument;
    // The box belongs to the thread that makes it, so the loop's thread makes it; the loop frees it when
    // it ends, and the destructor ends the loop and waits.
    std::promise<bool> ready;
    std::future<bool> made = ready.get_future();
    m_loop = std::thread([this, &ready] {
        orb_box* box = orb_box_new();
        if (box
            && orb_box_NewTcpClient(box, m_relayHost.c_str(), static_cast<std::uint16_t>(m_relayPort), &Connected,
                                    this, &Failed, this, &Read, this, &Closed, this)
                < 0) {
            orb_box_free(box);
            box = nullptr;
        }
        // Set before the loop runs, since WriteAll uses it from the callbacks, and before the
        // promise is fulfilled, so Start returns with it in place.
        m_box = box;
        ready.set_value(box != nullptr);
        if (box)
            orb_box_loop(box);
        m_loopEnded = true;
    });
    if (made.get())
        return 1;
    // No loop was run, so the thread ends by itself; the join keeps m_loop from being destroyed
    // while joinable.
    m_loop.join();
    return 0;
}

// The callback runs with m_callbackLock held, on the loop's thread. It must not destroy the
// object: the destructor takes the same lock and waits for that same thread.
void CTcpSwhFile::Report(int result)
{
    std::lock_guard<std::mutex> lock(m_callbackLock);
    if (m_reported || !m_callback)
        return;
    m_reported = true;
    m_callback(this, m_argument, result);
}

// The loop's writes do not wait: what the socket does not take now goes once it can.
bool CTcpSwhFile::WriteAll(int fd, const char* bytes, std::size_t length)
{
    // True only when every byte was taken; a stop in the middle gives false, which the callers
    // treat as a failed transfer.
    while (length > 0 && !m_stopping) {
        const int n = orb_box_TcpWrite(m_box, fd, bytes, static_cast<int>(length));
        if (n > 0) {
            bytes += n;
            length -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        // Waits at most 100 ms at a time, so a stop request is noticed even if the socket never
        // becomes writable.
        pollfd wait{ fd, POLLOUT, 0 };
        ::poll(&wait, 1, 100);
    }
    return length == 0;
}

bool CTcpSwhFile::SendHeader(int fd, const char* command, const std::string& name, std::uint32_t length)
{
    if (name.empty())
        return false;
    const std::string source = std::to_string(m_ownUid);
    const std::string dest = std::to_string(m_peerUid);
    char header[kHeaderSize];
    char framed[kHeaderSize + 8];
    if (!BuildTransferHeader(command, name.c_str(), nullptr, source.c_str(), dest.c_str(), length, m_tag.c_str(),
                             header, sizeof header))
        return false;
    const int size = FrameTransferHeader(header, framed, sizeof framed);
    return size > 0 && WriteAll(fd, framed, static_cast<std::size_t>(size));
}

void CTcpSwhFile::OnConnected(int fd)
{
    // A download only sends its request here; the content arrives later through OnBytes.
    if (m_download) {
        if (!SendHeader(fd, "GET", PeerFileName(m_path), m_expected))
            Report(kResultFailed);
        return;
    }
    Upload(fd);
}

// Keeps the loop's thread until the file is sent, so no other event of this box is handled
// meanwhile.
void CTcpSwhFile::Upload(int fd)
{
    FILE* file = std::fopen(m_path.c_str(), "rb");
    if (!file) {
        TransferTrace(TRANSFER_TRACE_FAILURE, "%s", "CTcpSwhFile: the file to upload cannot be opened");
        Report(kResultFailed);
        return;
    }
    struct stat info {};
    ::fstat(fileno(file), &info);
    bool ok = SendHeader(fd, "PUT", PeerFileName(m_path), static_cast<std::uint32_t>(info.st_size));
    char chunk[kUploadChunk];
    while (ok && !m_stopping) {
        const std::size_t read = std::fread(chunk, 1, sizeof chunk, file);
        if (read == 0)
            break;
        ok = WriteAll(fd, chunk, read);
        // One chunk of 200 bytes every 10 ms limits the rate to about 20,000 bytes a second; a
        // file of 1,000,000 bytes takes at least 50 seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(kUploadPauseMs));
    }
    // fread also returns 0 on a read error, so only a reached end of file counts as complete. Done
    // means the socket took all the bytes, not that the peer has them.
    const bool complete = ok && std::feof(file);
    std::fclose(file);
    Report(complete ? kResultDone : kResultFailed);
}

void CTcpSwhFile::OnBytes(const char* bytes, int length)
{
    // Bytes that come after the outcome was reported are ignored, so a finished file is not opened
    // again and emptied.
    if (!m_download || m_reported || length <= 0)
        return;
    // Opened with the first bytes, so a transfer that brings none leaves an existing file at that
    // path as it was.
    if (!m_output) {
        m_output = std::fopen(m_path.c_str(), "wb");
        if (!m_output) {
            Report(kResultFailed);
            return;
        }
    }
    // Nothing past the announced length reaches the file.
    const std::uint32_t room = m_expected - m_received;
    // With 1000 expected, 900 received and 150 arriving, room is 100: only 100 bytes are written
    // and the download is done.
    const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(length), room);
    if (std::fwrite(bytes, 1, take, m_output) != take) {
        Report(kResultFailed);
        return;
    }
    m_received += static_cast<std::uint32_t>(take);
    if (m_received < m_expected)
        return;
    // Closed before the report, so the owner can open the finished file from its callback; the
    // null keeps the destructor from closing it twice.
    std::fclose(m_output);
    m_output = nullptr;
    Report(kResultDone);
}

// Serves both a failed connect and a closed connection. A close after a finished transfer lands
// here too, and Report drops it.
void CTcpSwhFile::OnEnd()
{
    Report(kResultFailed);
}

void CTcpSwhFile::Connected(void*, void* user, int fd)
{
    static_cast<CTcpSwhFile*>(user)->OnConnected(fd);
}

void CTcpSwhFile::Failed(void*, void* user, int)
{
    static_cast<CTcpSwhFile*>(user)->OnEnd();
}

void CTcpSwhFile::Read(void*, void* user, int, char* bytes, int length)
{
    static_cast<CTcpSwhFile*>(user)->OnBytes(bytes, length);
}

void CTcpSwhFile::Closed(void*, void* user, int)
{
    static_cast<CTcpSwhFile*>(user)->OnEnd();
}
