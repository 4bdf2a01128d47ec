/*
 * Fetches channel icons over HTTP, stores them as files and hands the loaded icons to the entries.
 * StartChannelIconDownload gives each fetch a loop with its own thread; there the response
 * callbacks gather the body, follow redirects and end in Finish. Finish saves the file on that
 * thread and queues the path to the application's thread, where OnIconFetched updates the entry
 * and calls the handler. An empty path stands for failure throughout.
 */
#include "ChannelIconManager.h"

#include "AppFolder.h"
#include "SystemHttpProxy.h"
#include "orb_http_request.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>

#include <string>

// One icon fetch. It lives on its loop's thread from the first request to the callback that ends it, which
// frees the request, ends the loop and deletes the fetch, once. Only its result crosses to the interface
// thread.
struct ChannelIconDownload {
    // Becomes null if the manager is destroyed while the fetch runs; the queued call in Finish
    // tests it before use.
    QPointer<CChannelIconManager> manager;
    int number = 0;
    bool isChannel = false;
    std::string iconFile;
    int timeoutMs = 0;
    orb_box* box = nullptr;
    orb_http_request* request = nullptr;
    QUrl url;
    QByteArray bytes;
    // Counts over the whole fetch, not per request, so a circle of redirects comes to an end.
    int redirects = 0;

    bool Start(const QUrl& address);
    void Finish(const QString& problem);
    void OnResponse(orb_http_table* head, m2_jitter* body, int state);
    void Redirect(const char* location);
    QString SaveIcon() const;
};

namespace {

// Finish deletes the fetch, so arg must not be used after the call; the same holds for OnClosed.
void OnFailed(void* arg, orb_box*, int)
{
    static_cast<ChannelIconDownload*>(arg)->Finish(QStringLiteral("the connection failed or timed out"));
}

void OnClosed(void* arg, orb_box*, int)
{
    static_cast<ChannelIconDownload*>(arg)->Finish(QStringLiteral("the server closed the connection"));
}

void OnResponse(void* arg, orb_box*, int, const char*, orb_http_table* head, m2_jitter* body, int state)
{
    static_cast<ChannelIconDownload*>(arg)->OnResponse(head, body, state);
}

QByteArray TakeBytes(m2_jitter* body)
{
    QByteArray bytes(m2_jitter_GetLen(body), '\0');
    if (!bytes.isEmpty())
        m2_jitter_GetData(body, bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

} // namespace

bool ChannelIconDownload::Start(const QUrl& address)
{
    // Kept for the messages and as the base against which a relative redirect is resolved.
    url = address;
    orb_http_request* next = orb_http_request_make();
    if (!next)
        return false;
    orbx_http_request_SetTimeout(next, timeoutMs);
    orbx_http_request_SetBodyLimit(next, CChannelIconManager::kMaxIconBytes);
    char proxyHost[256] = {};
    int proxyPort = 0;
    // A port outside 1 to 65535 means a direct connection. Without the upper check the cast to
    // uint16_t would turn 65536 into 0.
    const bool viaProxy = GetSystemHttpProxy("http", proxyHost, sizeof proxyHost, &proxyPort) == 0 && proxyPort > 0 &&
                          proxyPort < 65536;
    const QByteArray text = address.toEncoded();
    // Callbacks may run on the loop's thread before attach returns, and the last of them deletes this
    // fetch: the request is in place first, and nothing here is touched after a successful attach. A
    // failed attach has freed the request and runs no callback.
    request = next;
    if (orbx_http_request_attach(box, 0, next, text.constData(), viaProxy ? proxyHost : nullptr,
                                 viaProxy ? static_cast<uint16_t>(proxyPort) : 0, nullptr, nullptr, OnFailed, this,
                                 ::OnResponse, this, OnClosed, this) != 1) {
        request = nullptr;
        qWarning("error: orbx_http_request_attach()!");
        return false;
    }
    return true;
}

// An empty problem means success. The order matters: the request is freed before its loop is
// ended, and the members needed later are copied before the fetch deletes itself.
void ChannelIconDownload::Finish(const QString& problem)
{
    if (request)
        orb_http_request_free(request);
    request = nullptr;
    orbx_ThreadBox_destroy(box);
    QString path;
    if (problem.isEmpty())
        path = SaveIcon();
    else
        qWarning("channel %d: no icon from %s: %s", number, qPrintable(url.toString()), qPrintable(problem));
    QPointer<CChannelIconManager> target = manager;
    const int channel = number;
    // The lambda holds copies and not this, because the fetch is gone by the time the queued call
    // runs.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [target, channel, path] {
            if (target)
                target->OnIconFetched(channel, path);
        },
        Qt::QueuedConnection);
    delete this;
}

void ChannelIconDownload::OnResponse(orb_http_table* head, m2_jitter* body, int state)
{
    const int status = orb_http_table_GetStatusValue(head);
    if (status == 200) {
        // The body may come in several calls, so the parts are appended until the call with state
        // 13 completes them.
        bytes += TakeBytes(body);
        if (state == 13)
            Finish(QString());
        return;
    }
    if (state != 13)
        return;
    // Other redirect codes, such as 307, are not followed and end as a failure with their status.
    if (status == 301 || status == 302) {
        Redirect(orb_http_table_GetField(head, "location"));
        return;
    }
    Finish(QStringLiteral("the server answered %1").arg(status));
}

void ChannelIconDownload::Redirect(const char* location)
{
    // Counting comes before the test, so kMaxRedirects redirects are followed and the next one
    // ends the fetch.
    if (++redirects > CChannelIconManager::kMaxRedirects) {
        Finish(QStringLiteral("more than %1 redirects").arg(CChannelIconManager::kMaxRedirects));
        return;
    }
    const QUrl next = url.resolved(QUrl(QString::fromLatin1(location ? location : "")));
    const QString scheme = next.scheme().toLower();
    if (!location || !*location || !next.isValid() || next.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        Finish(QStringLiteral("a redirect without a usable web address"));
        return;
    }
    // Start overwrites request, and after it succeeds the fetch may already be deleted, so the old
    // request is held in a local and freed from there. If Start fails, it is put back for Finish
    // to free.
    orb_http_request* old = request;
    request = nullptr;
    if (!Start(next)) {
        request = old;
        Finish(QStringLiteral("the redirect could not be followed"));
        return;
    }
    orb_http_request_free(old);
}

QString ChannelIconDownload::SaveIcon() const
{
    // For other kinds the fetch ends without a file, and the empty path leaves their icon marked
    // as not ready.
    if (!isChannel)
        return {};
    QImage image;
    // Decoding is just a test: the bytes are written as received, not encoded again.
    if (!image.loadFromData(bytes, "ICO")) {
        qWarning("channel %d: the answer from %s is not an icon", number, qPrintable(url.toString()));
        return {};
    }
    const QString path = QString::fromStdString(iconFile);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile replaces the target on commit, so a failed write leaves an earlier icon file in
    // place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qWarning("channel %d: cannot write %s", number, qPrintable(path));
        return {};
    }
    return path;
}

CChannelIconManager::CChannelIconManager()
    : m_defaultIcon(QString::fromStdString(GetAppPath("skins/TagIcon/assist_default.ico"))),
      m_timeoutMs(ORB_HTTP_REQUEST_TIMEOUT_MS)
{
}

CChannelIconManager::~CChannelIconManager() = default;

// entry must not be null. The list holds pointers, so the returned reference stays valid when the
// list grows.
ChannelEntry& CChannelIconManager::AddEntry(std::unique_ptr<ChannelEntry> entry)
{
    m_entries.push_back(std::move(entry));
    return *m_entries.back();
}

// With duplicate numbers the entry added first is found.
ChannelEntry* CChannelIconManager::FindEntry(int number) const
{
    for (const auto& entry : m_entries) {
        if (entry->number == number)
            return entry.get();
    }
    return nullptr;
}

void CChannelIconManager::StartChannelIconDownload(const ChannelEntry& entry)
{
    if (!entry.pageUrl[0] || !entry.iconUrl[0])
        return;
    auto download = std::make_unique<ChannelIconDownload>();
    download->manager = this;
    download->number = entry.number;
    download->isChannel = entry.IsChannel();
    download->iconFile = GetAppPath("skins/TagIcon/channel_" + std::to_string(entry.number) + ".ico");
    download->timeoutMs = m_timeoutMs;
    // fromUserInput adds a scheme where the text has none, so a bare host name still passes the
    // check below.
    const QUrl address = QUrl::fromUserInput(QString::fromLatin1(entry.iconUrl));
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qWarning("channel %d: the icon address is not a web address", entry.number);
        return;
    }
    download->box = orbx_ThreadBox_create();
    if (!download->box) {
        qWarning("channel %d: no loop for the icon download", entry.number);
        return;
    }
    // Kept in a local because running may already be deleted once Start has succeeded. After a
    // failed Start no callback runs, so box and fetch are released here.
    orb_box* box = download->box;
    // From here the loop's thread owns the fetch; the box is destroyed by whoever ends it.
    ChannelIconDownload* running = download.release();
    if (!running->Start(address)) {
        orbx_ThreadBox_destroy(box);
        delete running;
    }
}

void CChannelIconManager::OnIconFetched(int number, const QString& path)
{
    // Looked up by number again, since the fetch keeps no pointer to the entry; a result for an
    // unknown number is dropped.
    ChannelEntry* entry = FindEntry(number);
    if (!entry)
        return;
    if (path.isEmpty()) {
        entry->iconReady = 0;
        return;
    }
    QIcon icon(path);
    if (icon.isNull()) {
        entry->iconReady = 0;
        return;
    }
    entry->icon = icon;
    entry->iconReady = 1;
    if (m_iconHandler)
        m_iconHandler(*entry);
}
