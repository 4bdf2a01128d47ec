/*
 * Looks up a web address with head requests and gathers the answers in one outcome. Start lets the
 * thread enter Run, which chooses the HTTP or FTP lookup by protocol and sets the finished flag at
 * the end. The thread's function shares ownership of the state, so the state stays alive for it
 * after the object is gone.
 */
#include "ResolveUrl.h"

#include "CurlSession.h"
#include "ThreadEvent.h"
#include "UpdaterLog.h"
#include "WebNames.h"

#include <atomic>

namespace updater {

struct TResolveUrl::State {
    explicit State(std::string referrerText, std::string address)
        : referrer(std::move(referrerText))
        , webAddress(std::move(address))
        , session(stop)
    {
    }

    void Run();
    void HttpLookup();
    void FtpLookup();

    const std::string referrer;
    const std::string webAddress;
    // Declared before the session, whose constructor takes it, because members are built in
    // declaration order.
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    TCurlSession session;
    Outcome outcome;
};

void TResolveUrl::State::Run()
{
    outcome.protocol = WebProtocolOf(webAddress);
    outcome.currentAddress = webAddress;
    if (outcome.protocol == wpHttp)
        HttpLookup();
    else if (outcome.protocol == wpFtp)
        FtpLookup();
    if (outcome.currentAddress.empty())
        outcome.currentAddress = webAddress;
    // Set last, since the outcome is a plain struct: this atomic store is what makes it complete
    // for a thread that sees Finished() return true.
    finished = true;
}

void TResolveUrl::State::HttpLookup()
{
    const std::string page = referrer.empty() ? webAddress : referrer;
    outcome.currentAddress = UrlAddEscapes(webAddress);
    long code = 0;
    int64_t length = -1;
    // Redirects and repeated requests share the five attempts. If all five answer 200 without a
    // length, the file still counts as found, with size 0.
    for (int attempt = 0; attempt < kMaxAttempts && !stop && outcome.protocol == wpHttp; ++attempt) {
        session.Prepare(outcome.currentAddress, page);
        session.SetHeadOnly();
        if (session.Perform() != 0)
            break;
        code = session.ResponseCode();
        length = session.ContentLength();
        if (length > 0)
            break;
        // A found file without a length is asked again; any answer but a redirect ends the lookup.
        if (code == 200)
            continue;
        const std::string location = session.HeaderValue("Location");
        if (code < 301 || code > 304 || location.empty())
            break;
        outcome.currentAddress = ResolveLocation(outcome.currentAddress, location);
        // A redirect to another protocol ends the loop here. The new address and protocol are
        // kept, but the result stays rrNothing.
        outcome.protocol = WebProtocolOf(outcome.currentAddress);
    }
    if (stop || outcome.protocol != wpHttp)
        return;
    if (code != 200) {
        outcome.result = code == 404 ? rrNotFound : rrNothing;
        return;
    }
    outcome.result = rrFound;
    // Only a server that says so serves a range; the others send the whole file whatever is asked.
    outcome.ranges = session.HeaderValue("Accept-Ranges").find("bytes") != std::string::npos;
    outcome.size = length > 0 ? length : 0;
    outcome.fileName = DocumentOf(outcome.currentAddress);
    outcome.dispositionName = DispositionName(session.RawHeaders());
    // When the address names a script, the name from the response headers replaces it, provided
    // that name has an extension.
    if (IsScriptExtension(LowerExtensionOf(outcome.fileName)) && !LowerExtensionOf(outcome.dispositionName).empty())
        outcome.fileName = outcome.dispositionName;
    outcome.fileName = UrlRemoveEscapes(outcome.fileName);
}

void TResolveUrl::State::FtpLookup()
{
    outcome.fileName = DocumentOf(webAddress);
    session.Prepare(UrlAddEscapes(webAddress), std::string());
    session.SetHeadOnly();
    const int code = session.Perform();
    const int64_t size = code == 0 ? session.ContentLength() : -1;
    // Without a positive size the result stays rrNothing, though the file name taken from the
    // address is kept.
    if (stop || size <= 0) {
        if (code != 0)
            qCInfo(lcUpdater, "ftp lookup: %s", TCurlSession::ErrorText(code).c_str());
        return;
    }
    outcome.size = size;
    outcome.fileName = UrlRemoveEscapes(outcome.fileName);
    // libcurl tries "REST 0" on a head request and reports a server that takes it this way.
    outcome.ranges = session.HeaderValue("Accept-ranges").find("bytes") != std::string::npos;
    outcome.result = rrFound;
}

// The state is built from the members because the parameters have been moved from by then; this
// needs m_state declared after both strings.
TResolveUrl::TResolveUrl(std::string referrer, std::string webAddress)
    : m_referrer(std::move(referrer))
    , m_webAddress(std::move(webAddress))
    , m_state(std::make_shared<State>(m_referrer, m_webAddress))
{
    m_thread = std::make_unique<TThreadEvent>([state = m_state] { state->Run(); });
}

TResolveUrl::~TResolveUrl()
{
    // The stop flag and the abort come before Release so that a running lookup is already told to
    // end when its thread is let go.
    m_state->stop = true;
    m_state->session.Abort();
    m_thread->Release(std::chrono::milliseconds(50));
}

void TResolveUrl::Start()
{
    m_thread->Start();
}

bool TResolveUrl::Finished() const
{
    return m_state->finished;
}

const TResolveUrl::Outcome& TResolveUrl::Result() const
{
    return m_state->outcome;
}

} // namespace updater
