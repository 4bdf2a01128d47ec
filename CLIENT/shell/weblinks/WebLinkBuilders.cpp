/*
 * Turns stored web links, client settings and the rating host into addresses in a caller's buffer.
 * RecordAddress serves the page types: it empties the buffer, checks the record's address and
 * writes it through Put, which copies a whole text or nothing. BuildChannelUrl adds a fallback to
 * the configured defaults, and BuildChatCardUrl appends a query key for the peer. Callers have to
 * go by the returned bool, not by the buffer's content.
 */
#include "WebLinkBuilders.h"

#include "ClientSettings.h"
#include "DesktopServices.h"
#include "WebSites.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

Q_LOGGING_CATEGORY(lcWebLinks, "vorlan.main.weblinks")

namespace {

constexpr int kLastChannel = 21;
constexpr int kLastChannelWithDefault = 6;

// Writes the whole text or nothing.
bool Put(char* out, std::size_t outSize, const std::string& text)
{
    if (!out || outSize == 0)
        return false;
    // The terminator needs a byte: a 200-byte buffer takes 199 characters and refuses 200. An
    // address cut short could name another page, so out is emptied instead.
    if (text.size() >= outSize) {
        out[0] = '\0';
        qCWarning(lcWebLinks) << "an address of" << text.size() << "bytes does not fit" << outSize << "; refused";
        return false;
    }
    // The extra byte is the terminator, which std::string keeps right after its text.
    std::memcpy(out, text.data(), text.size() + 1);
    return true;
}

void Clear(char* out, std::size_t outSize)
{
    if (out && outSize > 0)
        out[0] = '\0';
}

const char* ChannelDefault(int number)
{
    const std::array<const char*, kLastChannelWithDefault> defaults = {
        g_ClientSettings.szWebLinkExtra, g_ClientSettings.szChannelLink2, g_ClientSettings.szChannelLink3,
        g_ClientSettings.szChannelLink4, g_ClientSettings.szChannelLink5, g_ClientSettings.szChannelLink6};
    // Channel 1 reads the first entry and channel 6 the last; 7 to 21 are valid channels without a
    // default and get an empty text.
    return number >= 1 && number <= kLastChannelWithDefault ? defaults[static_cast<std::size_t>(number - 1)] : "";
}

// The address of a record of the type, or false (out empty) when there is none or it is not usable.
bool RecordAddress(const WebLinkRecord* record, char* out, std::size_t outSize)
{
    Clear(out, outSize);
    // A missing record ends the test before its address is read.
    if (!record || !IsUsableLinkAddress(record->pageUrl))
        return false;
    return Put(out, outSize, record->pageUrl);
}

QByteArray PercentEncoded(const char* text)
{
    return QByteArray(text ? text : "").toPercentEncoding();
}

} // namespace

bool BuildChannelUrl(const WebLinkTable& links, int number, char* out, std::size_t outSize)
{
    Clear(out, outSize);
    if (number < 1 || number > kLastChannel)
        return false;
    const WebLinkRecord* record = links.Find("channel", number);
    // The server's record wins over the defaults, which count only when there is no record or its
    // address is not usable.
    if (record && IsUsableLinkAddress(record->pageUrl)) {
        // The first channel's "?null" key marks a channel the server switched off.
        if (number == 1 && std::strcmp(record->user, "?null") == 0)
            return false;
        return Put(out, outSize, record->pageUrl);
    }
    if (GetCustomWebLink(out, outSize, "", 0))
        return true;
    const std::string fallback = ChannelDefault(number);
    if (!Put(out, outSize, fallback))
        return false;
    // A default of one or two characters counts as none. It has already been written to out by
    // then, so only the result tells that there is no page.
    return fallback.size() > 2;
}

bool BuildMainAdUrl(const WebLinkTable& links, char* out, std::size_t outSize)
{
    return RecordAddress(links.FindFirst("mainad"), out, outSize);
}

bool BuildChatAdUrl(const WebLinkTable& links, char* out, std::size_t outSize)
{
    return RecordAddress(links.FindFirst("chatad"), out, outSize);
}

bool BuildClusterAdUrl(const WebLinkTable& links, char* out, std::size_t outSize)
{
    return RecordAddress(links.FindFirst("clusterad"), out, outSize);
}

bool BuildChatCardUrl(const WebLinkTable& links, std::uint32_t peerUid, const char* peerName, char* out,
                      std::size_t outSize)
{
    const WebLinkRecord* record = links.FindFirst("chatcard");
    if (!RecordAddress(record, out, outSize))
        return false;
    // Without a key name the plain address that RecordAddress has put into out is the answer.
    if (!record->user[0])
        return true;
    const std::string address = record->pageUrl;
    // The joining sign depends on the query already there. With key "id" and value 7, "page" and
    // "page?" both become "page?id=7", while "page?a=1" becomes "page?a=1&id=7".
    const std::size_t query = address.find('?');
    std::string keyPart;
    if (query == std::string::npos)
        keyPart = std::string("?") + record->user;
    else if (query + 1 == address.size())
        keyPart = record->user;
    else
        keyPart = std::string("&") + record->user;
    // The name is percent-encoded so that its own signs cannot break the query: "a&b" goes out as
    // "a%26b". A uid is all digits and needs no encoding.
    const QByteArray value = g_ClientSettings.bWebLinkOption == 1 ? QByteArray::number(peerUid)
                                                                   : PercentEncoded(peerName);
    // Overwrites the plain address; if the longer one does not fit, out ends up empty rather than
    // without the key.
    return Put(out, outSize, address + keyPart + "=" + value.toStdString());
}

bool BuildTodayNewsUrl(const WebLinkTable& links, char* out, std::size_t outSize, int* width, int* height,
                       char* caption, std::size_t captionSize)
{
    const WebLinkRecord* record = links.Find("todaynews", 0);
    if (!record) {
        Clear(out, outSize);
        return false;
    }
    // The caption is filled before the address is checked, so it can be set even when the result
    // is false.
    if (caption && captionSize > 0)
        std::snprintf(caption, captionSize, "%s", record->name);
    if (!RecordAddress(record, out, outSize))
        return false;
    // In this record the icon field carries the window size: "300*200" gives width 300 and height
    // 200. Without a star, or with one in first place, the caller's values stay as they are.
    const char* star = std::strchr(record->iconUrl, '*');
    if (star && star != record->iconUrl && width && height) {
        *width = std::atoi(record->iconUrl);
        *height = std::atoi(star + 1);
    }
    return true;
}

bool BuildHelpUrl(const WebLinkTable& links, char* out, std::size_t outSize)
{
    return RecordAddress(links.Find("help", 0), out, outSize);
}

bool OpenHelpPage(const WebLinkTable& links)
{
    char address[200] = {};
    if (!BuildHelpUrl(links, address, sizeof address))
        return false;
    OpenUrlInBrowser(address);
    return true;
}

bool BuildRatingUrl(char* out, std::size_t outSize, std::uint32_t partnerUid, const char* order)
{
    Clear(out, outSize);
    // Trailing slashes are dropped because the path below brings its own: "host//" becomes "host".
    QByteArray host = ReadWebSites().ratingHost.toUtf8();
    while (host.endsWith('/'))
        host.chop(1);
    // A null order is encoded as an empty text, so the address then ends in "orderno=".
    const QByteArray address =
        host + "/im/send_rate.php?sp_user=" + QByteArray::number(partnerUid) + "&orderno=" + PercentEncoded(order);
    return Put(out, outSize, address.toStdString());
}

bool GetCustomWebLink(char*, std::size_t, const char*, std::uint32_t)
{
    return false;
}

bool BuildSidePageUrl(char* out, std::size_t outSize)
{
    return GetCustomWebLink(out, outSize, "", 0);
}

bool BuildAssistWebUrl(char* out, std::size_t outSize)
{
    return GetCustomWebLink(out, outSize, "", 0);
}

bool OpenOwnProfilePage()
{
    char address[200] = {};
    if (!GetCustomWebLink(address, sizeof address, "", 0))
        return false;
    OpenUrlInBrowser(address);
    return true;
}

void OpenCustomerServicePage()
{
    char address[200] = {};
    if (GetCustomWebLink(address, sizeof address, "", 0))
        OpenUrlInBrowser(address);
}
