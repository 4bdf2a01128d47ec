/*
 * Screens address texts: a quick test for an inner dot, and a conversion that lets through only
 * http and https addresses with a host.
 */
#include "WebAddress.h"

#include <QString>
#include <QUrl>

#include <cstring>

bool LooksLikeHostName(const char* text)
{
    if (!text)
        return false;
    const std::size_t length = std::strlen(text);
    // Written as i + 1 < length so that an empty text cannot wrap the unsigned length below zero.
    for (std::size_t i = 1; i + 1 < length; ++i) {
        if (text[i] == '.')
            return true;
    }
    return false;
}

bool LooksLikeHostName(const QString& text)
{
    // The search starts at 1 to skip a leading dot. "a.b" gives 1 and passes; "ab." gives 2, its
    // last position, and fails.
    const qsizetype dot = text.indexOf(QLatin1Char('.'), 1);
    return dot > 0 && dot < text.size() - 1;
}

bool ToWebUrl(const QString& text, QUrl* out)
{
    const QUrl url = QUrl::fromUserInput(text.trimmed());
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qWarning("refused a page address that is not an http or https address: %s", qPrintable(url.toDisplayString()));
        return false;
    }
    // Pages never carry a login in the address: the browser would keep it in its history.
    QUrl clean = url;
    clean.setUserInfo(QString());
    // A null out asks for the check alone.
    if (out)
        *out = clean;
    return true;
}
