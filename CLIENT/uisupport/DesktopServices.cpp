/*
 * Connects the program to the desktop: it opens web pages, looks up a registered phone program,
 * reports the local address and flashes a window. The three link functions all end in
 * OpenWebAddress, which filters the text before the browser sees it. The lookups return false when
 * they have no answer.
 */
#include "DesktopServices.h"

#include "ClientSettings.h"
#include "GbkText.h"
#include "MessageBoxes.h"
#include "Registry.h"
#include "ServerConnection.h"
#include "TextHelpers.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include <cstdio>

namespace {

constexpr char kIpPhoneServerKey[] = "SOFTWARE\\Classes\\CLSID\\{84FBF766-56D0-11D6-B4B6-00B0D03F4E57}\\LocalServer32";

void OpenWebAddress(const char* url)
{
    // Text that fails this test is dropped silently, while a link with another scheme is logged
    // below.
    if (!LooksLikeHostName(url))
        return;
    const QUrl target = QUrl::fromUserInput(GbkToQString(url));
    // The scheme is tested on the parsed address, not the raw text, because fromUserInput adds
    // http to a bare host name and turns a local path into a file address, which is then refused.
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qWarning("refused to open a link that is not a web address");
        return;
    }
    // Without a browser (no xdg-open on the desktop) the link would otherwise do nothing at all.
    if (!QDesktopServices::openUrl(target))
        MainMessageBox(QStringLiteral("无法打开网页 %1，请确认电脑上装有网页浏览器。").arg(target.toString()),
                       MB_OK | MB_ICONWARNING);
}

} // namespace

void OpenUrlInBrowser(const char* url) { OpenWebAddress(url); }

void OpenUrlWithHttpHandler(const char* url) { OpenWebAddress(url); }

void OpenHostLink(const char* text) { OpenUrlWithHttpHandler(text); }

bool GetHomePageUrl(int, int, char* out, std::size_t outSize)
{
    // On false, out is left untouched.
    if (!g_ClientSettings.bWebOption)
        return false;
    GbkSafeCopy(out, outSize, g_ClientSettings.szHomeUrl);
    return true;
}

bool FindIpPhoneProgram(char* out, std::size_t outSize)
{
    const auto program = RegGetString(RegHive::LocalMachine, kIpPhoneServerKey, "");
    if (!program || !out || outSize == 0)
        return false;
    // 261 is 260 bytes plus the terminator; a smaller buffer lowers the limit further.
    GbkSafeCopy(out, std::min<std::size_t>(outSize, 261), *program);
    return true;
}

bool GetLocalIpAddress(std::uint32_t* address, char* text, std::size_t textSize)
{
    // Both outputs are optional and are cleared first, so a failed lookup leaves 0 and an empty
    // text rather than old values.
    if (address)
        *address = 0;
    if (text && textSize > 0)
        text[0] = '\0';
    // The longest dotted address has 15 characters, plus the terminator.
    char dotted[16] = {};
    std::uint32_t chosen = 0;
    // One choice of the local address for the whole program: the protocol's, which skips the private
    // networks.
    if (!GetLocalAddress(&chosen, dotted, sizeof dotted))
        return false;
    if (address)
        *address = chosen;
    if (text)
        std::snprintf(text, textSize, "%s", dotted);
    return true;
}

void FlashMainWindow(QWidget* window)
{
    // The alert lasts 1000 milliseconds; Qt does nothing if the window is already active.
    if (window)
        QApplication::alert(window, 1000);
}
