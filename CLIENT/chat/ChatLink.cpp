/*
 * Builds the action tags behind chat links, hands a clicked tag to the parent window, and opens
 * ordinary addresses. An address is parsed strictly, given a web scheme if it has none, and
 * checked against a short list of schemes before the opener sees it. The opener is passed in, so
 * the same checks run whichever one is used.
 */
#include "ChatLink.h"

#include <QDebug>
#include <QDesktopServices>
#include <QUrl>
#include <QWidget>

#include <cstdio>
#include <cstring>

LRESULT SendChatLinkToParent(const QWidget* from, WPARAM wParam, const char* tag)
{
    QWidget* parent = from ? from->parentWidget() : nullptr;
    auto* receiver = dynamic_cast<IWindowReceiver*>(parent);
    if (!receiver) {
        qWarning() << "chat link dropped: the parent window takes no messages";
        return 0;
    }
    // The parent lives on this thread, where a sent message is a direct call.
    return receiver->OnWindowMessage(WM_CHAT_LINK, wParam, reinterpret_cast<LPARAM>(tag));
}

int BuildLinkTag(char* out, std::size_t outSize, const char* code, const char* sub, long serial, char choice,
                 int length, const char* payload)
{
    constexpr std::size_t kCodeLength = 6;
    if (!out || !code || !sub || std::strlen(code) != kCodeLength || std::strlen(sub) != kCodeLength || serial < 0
        || length < 0 || length > 999)
        return 0;
    // With length 0 the payload is left out of the tag, even when one is given.
    const std::size_t payloadLength = payload ? std::strlen(payload) : 0;
    if (length > 0 && payloadLength != static_cast<std::size_t>(length))
        return 0;
    char head[64];
    // The head takes 34 characters for a serial of up to ten digits and 43 for the 19 digits of a
    // 64-bit long, so 64 bytes hold it.
    const int headLength = std::snprintf(head, sizeof head, "app:%s:%s:%010ld:%c:%03d", code, sub, serial, choice, length);
    const std::size_t total = static_cast<std::size_t>(headLength) + static_cast<std::size_t>(length);
    // Equality fails too, because the terminator needs a byte: a payload of 5 makes total 39 and
    // needs an outSize of 40.
    if (headLength <= 0 || total >= outSize)
        return 0;
    std::memcpy(out, head, static_cast<std::size_t>(headLength));
    if (length > 0)
        std::memcpy(out + headLength, payload, static_cast<std::size_t>(length));
    out[total] = '\0';
    return 1;
}

namespace {

class QtDesktopUrlOpener : public ChatUrlOpener {
public:
    bool OpenUrl(const QString& url) override { return QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode)); }
};

bool IsAllowedScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

} // namespace

ChatUrlOpener& DesktopUrlOpener()
{
    static QtDesktopUrlOpener opener;
    return opener;
}

bool OpenChatAddress(const QString& target, ChatUrlOpener& opener)
{
    const QString trimmed = target.trimmed();
    QUrl url(trimmed, QUrl::StrictMode);
    if (url.isValid() && url.scheme().isEmpty())
        url = QUrl(QStringLiteral("http://") + trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A mailto address has no host part, so only the web schemes must name one.
    if (!url.isValid() || !IsAllowedScheme(scheme) || (scheme != QLatin1String("mailto") && url.host().isEmpty())) {
        qWarning() << "chat link not opened, only http, https and mailto addresses are:" << target;
        return false;
    }
    return opener.OpenUrl(url.toString(QUrl::FullyEncoded));
}
