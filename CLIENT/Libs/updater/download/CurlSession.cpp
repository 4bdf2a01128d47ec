/*
 * Runs web requests one after another on a libcurl easy handle whose callbacks feed the session.
 * Prepare comes first, because it resets the handle and drops the body handler; SetHeadOnly,
 * SetStartOffset and SetBodyHandler follow as needed, then Perform. During Perform the callbacks
 * collect the response head, pass on the body and keep the set of open sockets. Abort can come
 * from another thread and shares just that set and its flag, under m_socketsLock. Without a handle
 * the setters do nothing and Perform returns an error code.
 */
#include "CurlSession.h"

#include "CurlLibrary.h"
#include "WebNames.h"

#include <cctype>
#include <mutex>

#include <sys/socket.h>
#include <unistd.h>

namespace updater {
namespace {

constexpr const char* kProtocols = "http,https,ftp";

} // namespace

struct TCurlSession::Hooks {
    static size_t Header(char* data, size_t size, size_t count, void* self)
    {
        auto* session = static_cast<TCurlSession*>(self);
        const size_t length = size * count;
        // A new status line starts a new response (an interim 100 answer goes before the real one).
        if (length >= 5 && std::string(data, 5) == "HTTP/")
            session->m_headers.clear();
        session->m_headers.append(data, length);
        return length;
    }

    static size_t Body(char* data, size_t size, size_t count, void* self)
    {
        auto* session = static_cast<TCurlSession*>(self);
        const size_t length = size * count;
        if (!session->m_body)
            return length;
        // Any count other than the one received makes libcurl end the transfer with a write error,
        // which is how a handler's false stops it.
        return session->m_body(reinterpret_cast<const uint8_t*>(data), length) ? length : 0;
    }

    static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<TCurlSession*>(self)->m_stop.load() ? 1 : 0;
    }

    static curl_socket_t Open(void* self, curlsocktype, curl_sockaddr* address)
    {
        auto* session = static_cast<TCurlSession*>(self);
        // Abort sets m_aborted under the same lock, so a new socket is either refused here or
        // already in the set when Abort shuts it down.
        std::lock_guard guard(session->m_socketsLock);
        if (session->m_aborted || session->m_stop.load())
            return CURL_SOCKET_BAD;
        const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (fd >= 0)
            session->m_sockets.insert(fd);
        return fd;
    }

    static int Close(void* self, curl_socket_t fd)
    {
        auto* session = static_cast<TCurlSession*>(self);
        // Erasing and closing under one lock keeps Abort from shutting down a descriptor number
        // that the system has meanwhile given to something else.
        std::lock_guard guard(session->m_socketsLock);
        session->m_sockets.erase(fd);
        return ::close(fd);
    }
};

TCurlSession::TCurlSession(const std::atomic<bool>& stop) : m_stop(stop), m_library(CurlLibrary())
{
    if (m_library)
        m_curl = m_library->easyInit();
}

TCurlSession::~TCurlSession()
{
    // Cleanup may close a kept connection through Hooks::Close, which needs the socket set and its
    // lock; both still exist while the destructor body runs.
    if (m_curl)
        m_library->easyCleanup(static_cast<CURL*>(m_curl));
}

void TCurlSession::Prepare(const std::string& address, const std::string& referrer)
{
    m_headers.clear();
    m_body = nullptr;
    if (!m_curl)
        return;
    auto* curl = static_cast<CURL*>(m_curl);
    const auto setopt = m_library->easySetopt;
    // The reset clears options left from the last request, such as NOBODY or a range, but keeps
    // live connections for reuse.
    m_library->easyReset(curl);
    setopt(curl, CURLOPT_URL, address.c_str());
    setopt(curl, CURLOPT_PROTOCOLS_STR, kProtocols);
    setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
    setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    // Keeps libcurl from using signals for time-outs, which is unsuitable in a program with
    // several threads.
    setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A source that stalls for half a minute is as good as gone; the download asks another.
    setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    setopt(curl, CURLOPT_LOW_SPEED_TIME, 30L);
    setopt(curl, CURLOPT_BUFFERSIZE, 65536L);
    if (!referrer.empty())
        setopt(curl, CURLOPT_REFERER, referrer.c_str());
    setopt(curl, CURLOPT_HEADERFUNCTION, &Hooks::Header);
    setopt(curl, CURLOPT_HEADERDATA, this);
    setopt(curl, CURLOPT_WRITEFUNCTION, &Hooks::Body);
    setopt(curl, CURLOPT_WRITEDATA, this);
    // libcurl calls the progress callback only with this set to 0; without it the stop flag would
    // not end a running transfer.
    setopt(curl, CURLOPT_NOPROGRESS, 0L);
    setopt(curl, CURLOPT_XFERINFOFUNCTION, &Hooks::Progress);
    setopt(curl, CURLOPT_XFERINFODATA, this);
    setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &Hooks::Open);
    setopt(curl, CURLOPT_OPENSOCKETDATA, this);
    setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, &Hooks::Close);
    setopt(curl, CURLOPT_CLOSESOCKETDATA, this);
}

void TCurlSession::SetHeadOnly()
{
    if (m_curl)
        m_library->easySetopt(static_cast<CURL*>(m_curl), CURLOPT_NOBODY, 1L);
}

void TCurlSession::SetStartOffset(int64_t from, bool ftp)
{
    if (!m_curl)
        return;
    auto* curl = static_cast<CURL*>(m_curl);
    if (ftp) {
        m_library->easySetopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(from));
        return;
    }
    // An offset of 65536 gives "65536-", everything from that byte on. libcurl copies the string,
    // so the local may go out of scope.
    const std::string range = std::to_string(from) + "-";
    m_library->easySetopt(curl, CURLOPT_RANGE, range.c_str());
}

int TCurlSession::Perform()
{
    if (!m_curl)
        return CURLE_FAILED_INIT;
    return m_library->easyPerform(static_cast<CURL*>(m_curl));
}

void TCurlSession::Abort()
{
    std::lock_guard guard(m_socketsLock);
    // Prepare does not clear this flag, so an aborted session opens no more sockets. They are shut
    // down rather than closed, since closing stays with libcurl and Hooks::Close.
    m_aborted = true;
    for (const int fd : m_sockets)
        ::shutdown(fd, SHUT_RDWR);
}

long TCurlSession::ResponseCode() const
{
    long code = 0;
    if (m_curl)
        m_library->easyGetinfo(static_cast<CURL*>(m_curl), CURLINFO_RESPONSE_CODE, &code);
    return code;
}

int64_t TCurlSession::ContentLength() const
{
    curl_off_t length = -1;
    if (!m_curl
        || m_library->easyGetinfo(static_cast<CURL*>(m_curl), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        return -1;
    return length;
}

std::string TCurlSession::HeaderValue(const std::string& name) const
{
    size_t at = 0;
    while (at < m_headers.size()) {
        size_t end = m_headers.find('\n', at);
        if (end == std::string::npos)
            end = m_headers.size();
        const std::string line = m_headers.substr(at, end - at);
        at = end + 1;
        // Splitting at the first colon keeps values that contain colons whole. The status line has
        // none before a value and does not match a header name.
        const size_t colon = line.find(':');
        if (colon != std::string::npos && SameTextNoCase(TrimmedText(line.substr(0, colon)), name))
            return TrimmedText(line.substr(colon + 1));
    }
    return {};
}

std::string TCurlSession::ErrorText(int code)
{
    const TCurlLibrary* library = CurlLibrary();
    if (!library)
        return "the web library libcurl cannot be loaded";
    return library->easyStrerror(static_cast<CURLcode>(code));
}

} // namespace updater
