/*
 * Finds the proxy host and port to use for a URL scheme. The environment setting is first reduced
 * to list text, which then goes through the same parser that callers can use on a list of their
 * own, so both entry points share one set of return codes. The host and port outputs are written
 * only on success.
 */
#include "SystemHttpProxy.h"

#include "GbkText.h"

#include <QByteArray>
#include <QUrl>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// The desktop keeps its proxy as an address ("http://host:port/"); the list form is its "host:port".
std::string DesktopProxyList()
{
    QByteArray value = qgetenv("http_proxy");
    if (value.isEmpty())
        value = qgetenv("HTTP_PROXY");
    if (value.isEmpty())
        return {};
    const QUrl url = QUrl::fromUserInput(QString::fromLatin1(value));
    // QUrl::port() is -1 when the address names no port; such text is passed on unchanged for the
    // parser to judge.
    if (url.host().isEmpty() || url.port() <= 0)
        return value.toStdString();
    return url.host().toStdString() + ":" + std::to_string(url.port());
}

} // namespace

int ParseProxyList(const char* list, const char* scheme, char* host, std::size_t hostSize, int* port)
{
    const std::string text = list ? list : "";
    if (text.empty())
        return -4;
    std::string_view entry = text;
    int malformed = -2;
    const std::string key = LowerAscii(std::string(scheme ? scheme : "") + "=");
    const std::size_t at = LowerAscii(text).find(key);
    if (at != std::string::npos) {
        // The position was found in the lower-cased copy but cuts the original, so the host keeps
        // its case: "http=Proxy:80 ftp=b:21" leaves "Proxy:80".
        entry.remove_prefix(at + key.size());
        entry = entry.substr(0, entry.find(' '));
        malformed = -3;
    }
    const std::size_t colon = entry.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return malformed;
    GbkSafeCopy(host, hostSize, Trim(entry.substr(0, colon)));
    if (port)
        *port = std::atoi(std::string(Trim(entry.substr(colon + 1))).c_str());
    return 0;
}

int GetSystemHttpProxy(const char* scheme, char* host, std::size_t hostSize, int* port)
{
    return ParseProxyList(DesktopProxyList().c_str(), scheme, host, hostSize, port);
}
