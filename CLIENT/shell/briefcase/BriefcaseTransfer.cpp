#include "BriefcaseTransfer.h"

#include "BriefcaseRecords.h"
#include "CommandMessage.h"
#include "MessageStreamBuffer.h"
#include "m2_sock.h"
#include "SessionState.h"

#include <QLoggingCategory>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

Q_LOGGING_CATEGORY(lcBriefcase, "vorlan.briefcase")

namespace {

constexpr int kReadSize = 2048;

// The socket of one operation, closed when the operation ends.
class BriefcaseSocket {
public:
    BriefcaseSocket() = default;
    explicit BriefcaseSocket(int fd) : m_fd(fd) {}
    ~BriefcaseSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    BriefcaseSocket(const BriefcaseSocket&) = delete;
    BriefcaseSocket& operator=(const BriefcaseSocket&) = delete;
    int fd() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

bool StopRequested(const IBriefcaseSink& sink)
{
    return g_bQuitting || sink.IsClosing();
}

int SendRequest(int sock, const char* tid, const char* cmd, std::uint32_t uid)
{
    if (sock < 0)
        return 0;
    char msg[256];
    const std::string src = std::to_string(uid);
    if (!CommandMessageBegin(msg, sizeof msg, "OFL") || !CommandMessageAddField(msg, sizeof msg, "tid", tid) ||
        !CommandMessageAddField(msg, sizeof msg, "cmd", cmd) ||
        !CommandMessageAddField(msg, sizeof msg, "src", src.c_str()))
        return 0;
    const ssize_t sent = ::send(sock, msg, std::strlen(msg), MSG_NOSIGNAL);
    return sent > 0 ? 1 : 0;
}

bool SetBlocking(int fd, bool blocking)
{
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    return ::fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}

bool ResolveIpv4(const std::string& host, std::uint16_t port, sockaddr_in& address)
{
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    return m2_sock_ResolveFirst(host.c_str(), &address.sin_addr);
}

// The connected socket, or an invalid one; a connection that cannot be made is reported (code 13).
std::unique_ptr<BriefcaseSocket> OpenConnection(const BriefcaseJob& job, IBriefcaseSink& sink)
{
    auto none = std::make_unique<BriefcaseSocket>();
    sockaddr_in address{};
    if (!ResolveIpv4(job.host, job.port, address)) {
        qCWarning(lcBriefcase) << "cannot resolve" << job.host.c_str();
        sink.ShowTransferStatus(BRIEFCASE_CONNECT_FAILED);
        return none;
    }
    auto socket = std::make_unique<BriefcaseSocket>(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket->valid() || !SetBlocking(socket->fd(), false))
        return none;
    const int started = ::connect(socket->fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    bool connected = started == 0;
    if (!connected && errno != EINPROGRESS) {
        sink.ShowTransferStatus(BRIEFCASE_CONNECT_FAILED);
        return none;
    }
    for (int poll = 0; !connected && poll < job.timings.connectPolls; ++poll) {
        if (StopRequested(sink))
            return none;
        pollfd entry{socket->fd(), POLLOUT, 0};
        const int ready = ::poll(&entry, 1, job.timings.pollMs);
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        int error = 0;
        socklen_t length = sizeof error;
        connected = ::getsockopt(socket->fd(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        if (!connected)
            break;
    }
    if (!connected) {
        qCWarning(lcBriefcase) << "cannot connect to port" << job.port;
        sink.ShowTransferStatus(BRIEFCASE_CONNECT_FAILED);
        return none;
    }
    if (!SetBlocking(socket->fd(), true) || StopRequested(sink))
        return none;
    return socket;
}

enum class Wait { Data, Silent, Stopped, Failed };

// Waits for bytes in polls: an empty poll sleeps and counts; too many empty polls give up.
Wait WaitForData(int fd, const BriefcaseJob& job, const IBriefcaseSink& sink)
{
    for (int empty = 0; empty < job.timings.emptyPolls;) {
        if (StopRequested(sink))
            return Wait::Stopped;
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, job.timings.pollMs);
        if (ready < 0)
            return Wait::Failed;
        if (ready > 0)
            return Wait::Data;
        std::this_thread::sleep_for(std::chrono::milliseconds(job.timings.sleepMs));
        ++empty;
    }
    return Wait::Silent;
}

// Query and delete: one request, and the first bytes of the answer decide.
void RunAnswerOperation(const BriefcaseJob& job, IBriefcaseSink& sink, int (*send)(int, std::uint32_t), int yes,
                        int no)
{
    const auto socket = OpenConnection(job, sink);
    if (!socket->valid() || !send(socket->fd(), job.uid))
        return;
    if (WaitForData(socket->fd(), job, sink) != Wait::Data)
        return;
    char answer[kReadSize];
    const ssize_t count = ::recv(socket->fd(), answer, sizeof answer, 0);
    if (count <= 0 || StopRequested(sink))
        return;
    sink.ShowTransferStatus(count >= 3 && std::memcmp(answer, "ACK", 3) == 0 ? yes : no);
}

std::string LocalTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string Field(const char* msg, const char* key, bool& ok)
{
    char value[CMD_MSG_BUFFER_SIZE];
    if (!CommandMessageGetField(msg, key, value, sizeof value)) {
        ok = false;
        return {};
    }
    return value;
}

// One download connection: at most one document, checked against its announced size.
class DocumentReceiver {
public:
    enum class Step { More, Done };

    DocumentReceiver(const BriefcaseJob& job, IBriefcaseSink& sink) : m_job(job), m_sink(sink) {}
    ~DocumentReceiver() { Discard(); }

    int outcome() const { return m_outcome; }
    bool HasOpenDocument() const { return m_file.is_open(); }

    Step Handle(const char* msg)
    {
        char command[4] = {};
        CommandMessageGetCommand(msg, command, sizeof command);
        if (std::strcmp(command, "ACK") == 0)
            return Step::More;
        if (std::strcmp(command, "OFL") != 0)
            return Fail("unexpected message", command);
        bool ok = true;
        const std::string cmd = Field(msg, "cmd", ok);
        const std::string src = Field(msg, "src", ok);
        const std::string dst = Field(msg, "dst", ok);
        if (!ok)
            return Fail("a field is missing", cmd.c_str());
        if (dst != std::to_string(m_job.uid))
            return Fail("the document is for", dst.c_str());
        if (cmd == "start")
            return Start(msg, src);
        if (cmd == "download")
            return Append(msg);
        if (cmd == "ok")
            return Finish();
        return Fail("unknown step", cmd.c_str());
    }

    // The connection ended without the document's end: its part is removed.
    void Discard()
    {
        if (!m_file.is_open())
            return;
        m_file.close();
        std::error_code error;
        std::filesystem::remove(std::filesystem::path(m_path), error);
    }

private:
    Step Fail(const char* why, const char* what)
    {
        qCWarning(lcBriefcase) << "download refused:" << why << what;
        Discard();
        m_outcome = BRIEFCASE_DOWNLOAD_FAILED;
        return Step::Done;
    }

    Step Start(const char* msg, const std::string& src)
    {
        if (m_file.is_open() || m_started)
            return Fail("a second start", "");
        bool ok = true;
        const std::string announced = Field(msg, "filename", ok);
        const std::string sizeText = Field(msg, "filesize", ok);
        if (!ok || sizeText.empty() || sizeText.size() > 9 ||
            sizeText.find_first_not_of("0123456789") != std::string::npos)
            return Fail("a bad start", sizeText.c_str());
        m_size = std::stol(sizeText);
        if (m_size >= BRIEFCASE_MAX_DOCUMENT)
            return Fail("too big:", sizeText.c_str());
        m_sender = static_cast<std::uint32_t>(std::strtoul(src.c_str(), nullptr, 10));
        std::string name;
        if (!BriefcaseDocumentName(announced, name))
            return Fail("a file name that is no bare name:", announced.c_str());
        m_announced = announced;
        m_started = true;
        EnsureSaveFolders(m_job.saveFolder);
        int number = 0;
        m_path = MakeUniqueSavePath(m_job.saveFolder, name, &number);
        if (m_path.empty() || !IsInsideFolder(m_job.saveFolder, m_path))
            return Fail("no place for", name.c_str());
        m_file.open(std::filesystem::path(m_path), std::ios::binary | std::ios::trunc);
        if (!m_file.is_open()) {
            qCWarning(lcBriefcase) << "cannot create" << m_path.c_str();
            m_outcome = BRIEFCASE_LOCAL_FILE_FAILED;
            return Step::Done;
        }
        if (number > 0)
            m_sink.DocumentRenamed(name, number);
        return Step::More;
    }

    Step Append(const char* msg)
    {
        if (!m_file.is_open())
            return Fail("data before the start", "");
        std::vector<char> bytes(CMD_MSG_BUFFER_SIZE);
        if (!CommandMessageGetSubcmd(msg, bytes.data(), bytes.size(), nullptr))
            return Fail("data without its bytes", "");
        const std::size_t count = std::strlen(bytes.data());
        m_written += static_cast<long>(count);
        if (m_written > m_size)
            return Fail("more bytes than announced", m_announced.c_str());
        m_file.write(bytes.data(), static_cast<std::streamsize>(count));
        if (!m_file)
            return Fail("cannot write", m_path.c_str());
        return Step::More;
    }

    Step Finish()
    {
        if (!m_file.is_open())
            return Fail("an end without a start", "");
        if (m_written != m_size)
            return Fail("fewer bytes than announced", m_announced.c_str());
        m_file.close();
        if (!m_file)
            return Fail("cannot write", m_path.c_str());
        BriefcasePropertyRecord record;
        record.recvUid = m_job.uid;
        record.senderUid = m_sender;
        const auto known = m_job.senderNames.find(m_sender);
        record.senderName = known != m_job.senderNames.end() ? known->second : std::string("\xce\xb4\xd6\xaa");
        record.announcedName = m_announced;
        if (!WritePropertyRecord(m_job.saveFolder, m_path, record))
            qCWarning(lcBriefcase) << "cannot write the record of" << m_path.c_str();
        m_sink.DocumentSaved({LocalTimeNow(), m_sender, m_path});
        m_outcome = BRIEFCASE_DOWNLOAD_DONE;
        return Step::Done;
    }

    const BriefcaseJob& m_job;
    IBriefcaseSink& m_sink;
    int m_outcome = BRIEFCASE_DOWNLOAD_FAILED;
    bool m_started = false;
    std::ofstream m_file;
    std::string m_path;
    std::string m_announced;
    std::uint32_t m_sender = 0;
    long m_size = 0;
    long m_written = 0;
};

// Feeds the received bytes to the receiver; Done once it has decided or the stream is malformed.
DocumentReceiver::Step TakeMessages(MessageStreamBuffer& buffer, DocumentReceiver& receiver, bool& malformed)
{
    std::vector<char> msg(CMD_MSG_BUFFER_SIZE);
    for (;;) {
        int length = 0;
        const int taken = MessageStreamBufferTake(buffer, msg.data(), static_cast<int>(msg.size()), &length);
        if (taken == MSB_TAKE_MALFORMED) {
            malformed = true;
            return DocumentReceiver::Step::Done;
        }
        if (taken != MSB_TAKE_OK)
            return DocumentReceiver::Step::More;
        if (receiver.Handle(msg.data()) == DocumentReceiver::Step::Done)
            return DocumentReceiver::Step::Done;
    }
}

// Frees the stream buffer on every way out.
struct StreamBufferGuard {
    MessageStreamBuffer& buffer;
    ~StreamBufferGuard() { MessageStreamBufferFree(buffer); }
};

} // namespace

int SendBriefcaseQuery(int sock, std::uint32_t uid)
{
    return SendRequest(sock, "ofl_qry", "qry", uid);
}

int SendBriefcaseDownload(int sock, std::uint32_t uid)
{
    return SendRequest(sock, "ofl_down", "download", uid);
}

int SendBriefcaseDeleteAll(int sock, std::uint32_t uid)
{
    return SendRequest(sock, "ofl_del", "del", uid);
}

void BriefcaseQueryThread(const BriefcaseJob& job, IBriefcaseSink& sink)
{
    RunAnswerOperation(job, sink, SendBriefcaseQuery, BRIEFCASE_WAITING, BRIEFCASE_NONE_WAITING);
}

void BriefcaseDeleteThread(const BriefcaseJob& job, IBriefcaseSink& sink)
{
    RunAnswerOperation(job, sink, SendBriefcaseDeleteAll, BRIEFCASE_DELETED, BRIEFCASE_DELETE_FAILED);
}

void BriefcaseDownloadThread(const BriefcaseJob& job, IBriefcaseSink& sink)
{
    sink.ShowTransferStatus(BRIEFCASE_DOWNLOADING);
    const auto socket = OpenConnection(job, sink);
    if (!socket->valid())
        return;
    MessageStreamBuffer buffer;
    StreamBufferGuard guard{buffer};
    if (!MessageStreamBufferInit(buffer) || !SendBriefcaseDownload(socket->fd(), job.uid))
        return;

    DocumentReceiver receiver(job, sink);
    bool decided = false;
    bool malformed = false;
    Wait wait = Wait::Data;
    while (!decided) {
        wait = WaitForData(socket->fd(), job, sink);
        if (wait != Wait::Data)
            break;
        char bytes[kReadSize];
        const ssize_t count = ::recv(socket->fd(), bytes, sizeof bytes, 0);
        if (count <= 0 || MessageStreamBufferAppend(buffer, bytes, static_cast<int>(count)) != MSB_APPEND_OK)
            break;
        decided = TakeMessages(buffer, receiver, malformed) == DocumentReceiver::Step::Done;
    }
    if (malformed)
        qCWarning(lcBriefcase) << "download refused: the stream is malformed";

    if (!decided) {
        // Cut off or silent: a document that had begun is lost, which the user learns as a failed download.
        const bool hadDocument = receiver.HasOpenDocument();
        receiver.Discard();
        if (StopRequested(sink))
            return;
        if (hadDocument) {
            qCWarning(lcBriefcase) << "download refused: the stream ended inside a document";
            sink.ShowTransferStatus(BRIEFCASE_DOWNLOAD_FAILED);
            sink.QueryAgain();
            return;
        }
        // A silent service has nothing left to drain.
        if (wait == Wait::Data)
            BriefcaseDrainConnection(socket->fd(), job, sink);
        sink.ShowTransferStatus(BRIEFCASE_STREAM_BROKEN);
        return;
    }
    if (StopRequested(sink))
        return;
    sink.ShowTransferStatus(receiver.outcome());
    if (receiver.outcome() != BRIEFCASE_LOCAL_FILE_FAILED)
        sink.QueryAgain();
}

void BriefcaseDrainConnection(int sock, const BriefcaseJob& job, const IBriefcaseSink& sink)
{
    qCInfo(lcBriefcase) << "offline file download goto except process start....";
    char bytes[kReadSize];
    // Bounded like every other wait: a peer that neither sends nor closes is left after the usual silence.
    while (WaitForData(sock, job, sink) == Wait::Data) {
        if (::recv(sock, bytes, sizeof bytes, 0) <= 0)
            break;
    }
    qCInfo(lcBriefcase) << "offline file download goto except process finish....";
}
