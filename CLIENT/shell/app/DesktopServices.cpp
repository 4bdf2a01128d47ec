/*
 * Opens web links in the desktop's browser and answers small questions about the machine and the
 * settings. The three link functions all end in OpenWebAddress, so its scheme check holds for each
 * of them. The query functions report success as a bool and write their results into the caller's
 * buffers.
 */
#include "DesktopServices.h"

#include "ClientSettings.h"
#include "GbkText.h"
#include "Registry.h"
#include "TextHelpers.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include <arpa/inet.h>
#include <cstdio>
#include <netdb.h>
#include <unistd.h>

namespace {

constexpr char kIpPhoneServerKey[] = "SOFTWARE\\Classes\\CLSID\\{84FBF766-56D0-11D6-B4B6-00B0D03F4E57}\\LocalServer32";
constexpr int kMaxLocalAddresses = 20;

void OpenWebAddress(const char* url)
{
    if (!LooksLikeHostName(url))
        return;
    // fromUserInput completes a bare host name with a scheme, so the check below judges the
    // finished address.
    const QUrl target = QUrl::fromUserInput(GbkToQString(url));
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
                              scheme != QLatin1String("ftp"))) {
        qWarning("refused to open a link that is not a web address");
        return;
    }
    QDesktopServices::openUrl(target);
}

} // namespace

void OpenUrlInBrowser(const char* url) { OpenWebAddress(url); }

void OpenUrlWithHttpHandler(const char* url) { OpenWebAddress(url); }

void OpenHostLink(const char* text) { OpenUrlWithHttpHandler(text); }

bool GetHomePageUrl(int, int, char* out, std::size_t outSize)
{
    // With the web option off, out is left untouched.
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
    // At most 261 bytes are written, however large the caller's buffer is.
    GbkSafeCopy(out, std::min<std::size_t>(outSize, 261), *program);
    return true;
}

// Picks one IPv4 address of this host, in host byte order. The first entry is the fallback; the
// first one whose leading byte is not 10, 172 or 192 replaces it and ends the search. Leading
// bytes 192, 10, 85 choose the third entry; 192, 10 choose the first. On failure the outputs stay
// zero and empty.
bool GetLocalIpAddress(std::uint32_t* address, char* text, std::size_t textSize)
{
    if (address)
        *address = 0;
    if (text && textSize > 0)
        text[0] = '\0';
    // Zero-filled and passed one byte short, so the name is terminated even if it was cut.
    char host[201] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        return false;
    addrinfo hints{};
    // Restricting the lookup to IPv4 is what makes the sockaddr_in cast in the loop valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
        return false;
    std::uint32_t chosen = 0;
    int seen = 0;
    for (const addrinfo* entry = found; entry && seen < kMaxLocalAddresses; entry = entry->ai_next, ++seen) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        const std::uint32_t value = ntohl(in->sin_addr.s_addr);
        const std::uint32_t first = value >> 24;
        if (seen == 0)
            chosen = value;
        if (first != 10 && first != 172 && first != 192) {
            chosen = value;
            break;
        }
    }
    freeaddrinfo(found);
    if (address)
        *address = chosen;
    if (text)
        std::snprintf(text, textSize, "%u.%u.%u.%u", chosen >> 24, (chosen >> 16) & 0xFF, (chosen >> 8) & 0xFF,
                      chosen & 0xFF);
    return true;
}

void FlashMainWindow(QWidget* window)
{
    if (window)
        QApplication::alert(window, 1000);
}
