#include "ChatLink.h"

#include <QDebug>
#include <QDesktopServices>
#include <QUrl>
#include <QWidget>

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
    if (!url.isValid() || !IsAllowedScheme(scheme) || (scheme != QLatin1String("mailto") && url.host().isEmpty())) {
        qWarning() << "chat link not opened, only http, https and mailto addresses are:" << target;
        return false;
    }
    return opener.OpenUrl(url.toString(QUrl::FullyEncoded));
}
