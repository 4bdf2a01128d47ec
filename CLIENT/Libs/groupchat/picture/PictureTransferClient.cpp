/*
 * Sends and fetches group pictures on background threads. PutPicture and GetPicture copy the
 * settings under m_mutex and hand Start a closure, which runs Upload or DownloadWhenThere and then
 * the callback, on the new thread. A download streams the reply through PictureReplyReader into a
 * PartFile, which takes the final name once the reader reports the end. The transfers share
 * m_stop, which their sockets and retry waits poll; Shutdown raises it and joins the threads.
 * SetUser and SetServer must come before a download, which needs the image folder and compares the
 * asked server with the configured one.
 */
#include "PictureTransferClient.h"

#include "AppFolder.h"
#include "GbkText.h"
#include "LocalFileName.h"
#include "GroupCode.h"
#include "MessagePictures.h"
#include "PictureFrames.h"
#include "PictureServerSocket.h"

#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcPictureTransfer, "vorlan.groups.pictures")

namespace {

constexpr std::size_t kSliceSize = 10240;

// The file name of a path, after its last '/' or '\'.
std::string FileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The whole picture file, or false when it cannot be read or passes the picture limit.
bool ReadPicture(const std::string& path, std::string& bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    file.seekg(0, std::ios::end);
    // tellg gives -1 on failure, which the range check below turns away before the resize.
    const std::streamoff size = file.tellg();
    if (size < 0 || size > static_cast<std::streamoff>(kMaxPictureBytes))
        return false;
    file.seekg(0, std::ios::beg);
    bytes.resize(static_cast<std::size_t>(size));
    return static_cast<bool>(file.read(bytes.data(), size)) || size == 0;
}

int Upload(const PictureTransferClient::Settings& settings, const std::atomic<bool>& stop, const std::string& path,
           const std::string& flag)
{
    std::string bytes;
    if (!ReadPicture(path, bytes)) {
        qCWarning(lcPictureTransfer) << "picture" << path.c_str() << "cannot be read or is over 1 MiB; not sent";
        return 0;
    }
    const std::string name = FileNameOf(path);
    std::string wireName;
    if (!GbkNameOf(name, wireName)) {
        qCWarning(lcPictureTransfer) << "picture name" << name.c_str() << "has no GBK form; not sent";
        return 0;
    }
    const std::string frame = BuildPutFrame(wireName.c_str(), static_cast<std::uint32_t>(bytes.size()), flag.c_str());
    if (frame.empty()) {
        qCWarning(lcPictureTransfer) << "picture name" << name.c_str() << "does not fit a request; not sent";
        return 0;
    }
    PictureServerSocket socket(&stop);
    if (!socket.Connect(settings.server.c_str(), static_cast<std::uint16_t>(settings.port), settings.connectMs)) {
        qCInfo(lcPictureTransfer) << "connect failed.";
        return 0;
    }
    qCDebug(lcPictureTransfer) << "Put Head:" << frame.c_str();
    if (!socket.SendAll(frame.data(), frame.size(), settings.idleMs))
        return 0;
    // 25000 bytes go out as 10240, 10240 and 4520. Each wait for room has its own idleMs, so a
    // slow but moving upload is not cut off.
    for (std::size_t at = 0; at < bytes.size(); at += kSliceSize) {
        if (!socket.SendAll(bytes.data() + at, std::min(kSliceSize, bytes.size() - at), settings.idleMs))
            return 0;
    }
    // The server says nothing; it closes once it has the picture.
    char ignored[512];
    for (;;) {
        // Anything the server sends is dropped and starts a new idle wait. The close is the sign
        // of success, so a time-out, a stop or an error gives 0 even though the bytes went out.
        const int got = socket.Receive(ignored, sizeof ignored, settings.idleMs);
        if (got == PictureServerSocket::kClosed)
            return 1;
        if (got < 0) {
            qCInfo(lcPictureTransfer) << "picture server did not close after an upload; given up";
            return 0;
        }
    }
}

// A file beside the picture's final place, renamed into it once the picture is whole.
class PartFile {
public:
    // folder must end in '/', as the name is appended as it stands. mkstemp writes the chosen
    // letters into pattern, and m_path is set only for a file that was made, so the destructor
    // unlinks nothing else.
    explicit PartFile(const std::string& folder)
    {
        std::string pattern = folder + ".picture-XXXXXX";
        m_fd = ::mkstemp(pattern.data());
        if (m_fd >= 0)
            m_path = pattern;
    }
    ~PartFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    bool Write(const char* data, std::size_t count)
    {
        // write may take fewer bytes than offered; the loop goes on with the rest. An answer of 0
        // counts as failure, so the loop cannot spin.
        while (count > 0) {
            const ssize_t written = ::write(m_fd, data, count);
            if (written <= 0)
                return false;
            data += written;
            count -= static_cast<std::size_t>(written);
        }
        return true;
    }
    // Closes before renaming because a late write error may show up in close. Download renames
    // within one folder, so an older picture of that name is replaced in one step. Clearing m_path
    // tells the destructor that the file is no longer its to remove; after a failure it is still
    // set and the part file goes.
    bool Keep(const std::string& finalPath)
    {
        if (::close(m_fd) != 0) {
            m_fd = -1;
            return false;
        }
        m_fd = -1;
        if (std::rename(m_path.c_str(), finalPath.c_str()) != 0)
            return false;
        m_path.clear();
        return true;
    }

private:
    int m_fd = -1;
    std::string m_path;
};

// What a download ended with.
enum class Fetched { Whole, Empty, Failed };

// Checks the name, the server and the part file before connecting, so a refused request costs no
// connection. Each return ahead of Keep lets the PartFile destructor delete what was written.
Fetched Download(const PictureTransferClient::Settings& settings, const std::atomic<bool>& stop,
                 const std::string& name, const std::string& server, std::uint32_t port, const std::string& flag)
{
    std::string local;
    if (!IsSafePictureName(name.c_str()) || !LocalPathOf(name, local)) {
        qCWarning(lcPictureTransfer) << "picture name" << name.c_str() << "is no bare GBK file name; not fetched";
        return Fetched::Failed;
    }
    // The text must match exactly: a host name and its dotted address count as two servers.
    if (settings.server.empty() || server != settings.server || port != settings.port) {
        qCWarning(lcPictureTransfer) << "picture server" << server.c_str() << port
                                     << "is not the configured one; not fetched";
        return Fetched::Failed;
    }
    const std::string frame = BuildGetFrame(name.c_str(), flag.c_str());
    PartFile part(settings.imageFolder);
    if (frame.empty() || !part.IsOpen()) {
        qCWarning(lcPictureTransfer) << "picture" << name.c_str() << "has no room in the image folder";
        return Fetched::Failed;
    }
    PictureServerSocket socket(&stop);
    if (!socket.Connect(server.c_str(), static_cast<std::uint16_t>(port), settings.connectMs)) {
        qCInfo(lcPictureTransfer) << "connect failed.";
        return Fetched::Failed;
    }
    qCDebug(lcPictureTransfer) << "Get Head:" << frame.c_str();
    if (!socket.SendAll(frame.data(), frame.size(), settings.idleMs))
        return Fetched::Failed;
    PictureReplyReader reader;
    const auto write = [&part](const char* data, std::size_t count) { return part.Write(data, count); };
    std::vector<char> slice(kSliceSize + 1);
    PictureReplyReader::Step step = PictureReplyReader::Step::NeedMore;
    while (step == PictureReplyReader::Step::NeedMore) {
        const int got = socket.Receive(slice.data(), slice.size(), settings.idleMs);
        if (got > 0) {
            step = reader.Feed(slice.data(), static_cast<std::size_t>(got), write);
        } else if (got == PictureServerSocket::kClosed) {
            step = reader.Closed();
        } else {
            qCWarning(lcPictureTransfer) << "picture" << name.c_str() << (got == PictureServerSocket::kTimedOut ? "timed out" : "stopped");
            return Fetched::Failed;
        }
    }
    if (step == PictureReplyReader::Step::Refused) {
        qCWarning(lcPictureTransfer) << "picture" << name.c_str() << "refused:" << reader.Reason().c_str();
        return Fetched::Failed;
    }
    // Empty lets DownloadWhenThere ask again, whereas Failed ends the attempts.
    if (reader.Expected() == 0)
        return Fetched::Empty;
    if (!part.Keep(settings.imageFolder + local)) {
        qCWarning(lcPictureTransfer) << "picture" << name.c_str() << "could not be kept in the image folder";
        return Fetched::Failed;
    }
    return Fetched::Whole;
}

// Waits up to ms unless the client stops meanwhile; false when it stopped.
bool WaitUnlessStopped(const std::atomic<bool>& stop, int ms)
{
    constexpr int kStep = 20;
    // Short steps let Shutdown's join return soon. A wait of 50 ms sleeps 20, 20 and 10.
    for (int waited = 0; waited < ms; waited += kStep) {
        if (stop)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kStep, ms - waited)));
    }
    return !stop;
}

int DownloadWhenThere(const PictureTransferClient::Settings& settings, const std::atomic<bool>& stop,
                      const std::string& name, const std::string& server, std::uint32_t port, const std::string& flag)
{
    // Only Empty leads to another turn. With kEmptyRetries at 3 the attempts are 0, 1 and 2: three
    // requests with two waits between them, each on a new connection.
    for (int attempt = 0;; ++attempt) {
        const Fetched fetched = Download(settings, stop, name, server, port, flag);
        if (fetched != Fetched::Empty)
            return fetched == Fetched::Whole ? 1 : 0;
        if (attempt + 1 >= PictureTransferClient::kEmptyRetries) {
            qCWarning(lcPictureTransfer) << "picture" << name.c_str() << "stayed empty on the server; not fetched";
            return 0;
        }
        qCInfo(lcPictureTransfer) << "picture" << name.c_str() << "is not on the server yet; asked again soon";
        if (!WaitUnlessStopped(stop, settings.emptyRetryMs))
            return 0;
    }
}

} // namespace

// Majorid 7 and minorid 5 give "705", which GetPicture sends as the flag of its request.
std::string PictureGroupCode(std::uint32_t majorid, std::uint32_t minorid)
{
    char code[32] = {};
    FormatGroupCode(majorid, static_cast<int>(minorid), code, sizeof code);
    return code;
}

PictureTransferClient::~PictureTransferClient()
{
    Shutdown();
}

void PictureTransferClient::SetUser(std::uint32_t uid, HWND hostWindow)
{
    m_uid = uid;
    m_hostWindow = hostWindow;
    PrepareFolders();
}

void PictureTransferClient::PrepareFolders()
{
    const std::string user = "Users/" + std::to_string(m_uid) + "/";
    m_imageFolder = GetAppPath(user + "image") + "/";
    m_screenFolder = GetAppPath(user + "Screen") + "/";
    std::error_code error;
    for (const std::string& folder : {m_imageFolder, m_screenFolder}) {
        std::filesystem::create_directories(folder, error);
        if (error)
            qCWarning(lcPictureTransfer) << "folder" << folder.c_str() << "cannot be made:" << error.message().c_str();
    }
    m_receivingPath = GetAppPath("skins/CatchScr/Recving.gif");
    m_errorPath = GetAppPath("skins/CatchScr/Error.bmp");
    // Transfers read the folder from their copy of m_settings, so one already running keeps the
    // folder it started with.
    std::lock_guard lock(m_mutex);
    m_settings.imageFolder = m_imageFolder;
}

// A null address is stored as empty text, which makes Download refuse; running transfers keep the
// server they copied.
void PictureTransferClient::SetServer(const char* address, std::uint32_t port)
{
    std::lock_guard lock(m_mutex);
    m_settings.server = address ? address : "";
    m_settings.port = port;
}

void PictureTransferClient::SetTimeouts(int connectMs, int idleMs, int emptyRetryMs)
{
    std::lock_guard lock(m_mutex);
    m_settings.connectMs = connectMs;
    m_settings.idleMs = idleMs;
    m_settings.emptyRetryMs = emptyRetryMs;
}

// m_stop is read under the mutex that Shutdown holds while raising it, so no thread enters the
// list after Shutdown has taken it. Once stopped, work is dropped and its callback does not run.
void PictureTransferClient::Start(std::function<void()> work)
{
    std::lock_guard lock(m_mutex);
    if (m_stop)
        return;
    // Threads whose work is over are joined at the next start; the wait is short because done is
    // the last thing they set. An entry must not be dropped unjoined, as a joinable std::thread
    // calls std::terminate when destroyed.
    std::erase_if(m_transfers, [](Transfer& transfer) {
        if (!transfer.done->load())
            return false;
        transfer.thread.join();
        return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([work = std::move(work), done] {
        work();
        done->store(true);
    });
    m_transfers.push_back({std::move(thread), std::move(done)});
}

void PictureTransferClient::PutPicture(std::uint32_t, std::uint32_t majorid, std::uint32_t minorid, const char* path,
                                       const char* flag, PutDoneCallback callback, void* context)
{
    // The copy is taken in its own scope: Start locks the same mutex, which is not recursive, so
    // holding it across that call would deadlock.
    Settings settings;
    {
        std::lock_guard lock(m_mutex);
        settings = m_settings;
    }
    // The texts are copied because the caller's pointers may be gone when the thread runs. context
    // is passed on as a bare pointer and must stay valid until the callback.
    Start([this, settings, majorid, minorid, path = std::string(path ? path : ""),
           flag = std::string(flag ? flag : ""), callback, context] {
        const int result = Upload(settings, m_stop, path, flag);
        if (callback)
            callback(majorid, minorid, result, context);
    });
}

void PictureTransferClient::GetPicture(std::uint32_t sender, std::uint32_t majorid, std::uint32_t minorid,
                                       const char* name, const char* server, std::uint32_t port, int index,
                                       int callerValue, GetDoneCallback callback, void* context,
                                       ClusterMessageRecord* message)
{
    Settings settings;
    {
        std::lock_guard lock(m_mutex);
        settings = m_settings;
    }
    // message goes to the callback untouched, so the caller must keep the record alive until then.
    Start([this, settings, sender, majorid, minorid, name = std::string(name ? name : ""),
           server = std::string(server ? server : ""), port, index, callerValue, callback, context, message] {
        const int result = DownloadWhenThere(settings, m_stop, name, server, port, PictureGroupCode(majorid, minorid));
        if (callback)
            callback(sender, majorid, minorid, result, index, callerValue, context, message);
    });
}

void PictureTransferClient::Shutdown()
{
    std::vector<Transfer> transfers;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        transfers = std::move(m_transfers);
        m_transfers.clear();
    }
    // Joined outside the lock: a callback still running may call SetServer or PutPicture, which
    // need the mutex. Shutdown itself must not be called from a callback, for a thread cannot join
    // itself. A second call finds the list empty.
    for (Transfer& transfer : transfers)
        transfer.thread.join();
}
