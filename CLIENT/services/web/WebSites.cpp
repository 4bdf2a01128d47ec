#include "WebSites.h"

#include "AppFolder.h"
#include "GbkText.h"
#include "PrivateProfile.h"

#include <QUrl>

#include <array>
#include <cstdio>
#include <string>

namespace {

constexpr char kSection[] = "WebSites";

QString ReadSite(const char* key, const char* fallback)
{
    const std::string file = GetAppPath("VorlanConfig.ini");
    char value[512] = {};
    GetPrivateProfileString(kSection, key, fallback, value, sizeof value, file.c_str());
    return GbkToQString(value);
}

struct SearchKind {
    const char* path;
    const char* title;
};

constexpr std::array<SearchKind, 3> kSearchKinds = {{
    {"/sc/p1.html?keywords=", "企业"},
    {"/sp/part/p1.html?keywords=", "产品"},
    {"/search/buy/p1.html?keywords=", "供求"},
}};

QString WithoutTrailingSlash(QString address)
{
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

QString WithUid(QString page, std::uint32_t uid)
{
    return page.replace(QLatin1String("%u"), QString::number(uid));
}

} // namespace

WebSites ReadWebSites()
{
    WebSites sites;
    sites.homePage = ReadSite("HomePage", "http://www.vorlan.example/");
    sites.tradePortal = ReadSite("TradePortal", "http://trade.vorlan.example");
    sites.searchName = ReadSite("SearchName", Utf8ToGbk("沃澜搜索").c_str());
    sites.searchAddress = ReadSite("SearchAddress", "http://search.vorlan.example/search?q=");
    sites.searchHome = ReadSite("SearchHome", "http://search.vorlan.example/");
    sites.userPage = ReadSite("UserPage", "http://www.vorlan.example/user/%u");
    sites.findPage = ReadSite("FindPage", "");
    sites.presentPage = ReadSite("PresentPage", "");
    sites.chatCardPage = ReadSite("ChatCardPage", "");
    sites.ratingHost = ReadSite("RatingHost", "http://www.vorlan.example");
    sites.tradeRoom = ReadSite("TradeRoom", "http://www.vorlan.example/trade/");
    return sites;
}

QString HomePageUrl()
{
    return ReadWebSites().homePage;
}

QString UserPageUrl(std::uint32_t uid)
{
    return WithUid(ReadWebSites().userPage, uid);
}

bool BuildUserWebUrl(QString* out)
{
    const QString page = ReadWebSites().findPage;
    if (page.isEmpty())
        return false;
    *out = page;
    return true;
}

bool BuildPresentUrl(QString* out, std::uint32_t uid)
{
    const QString page = ReadWebSites().presentPage;
    if (page.isEmpty())
        return false;
    *out = WithUid(page, uid);
    return true;
}

bool BuildChatPageUrl(QString* out, std::uint32_t uid, const QString& nick)
{
    const QString page = ReadWebSites().chatCardPage;
    if (page.isEmpty())
        return false;
    *out = WithUid(page, uid).replace(QLatin1String("%n"), QString::fromLatin1(nick.toUtf8().toPercentEncoding()));
    return true;
}

QByteArray EncodeSearchWords(const char* words)
{
    return QByteArray(words ? words : "").toPercentEncoding();
}

int BuildTradeSearchUrl(int kind, char* address, std::size_t addressSize, char* title, std::size_t titleSize,
                        const char* keyword)
{
    if (kind < 0 || kind >= static_cast<int>(kSearchKinds.size()))
        return 0;
    const SearchKind& entry = kSearchKinds[static_cast<std::size_t>(kind)];
    const std::string url = QStringToGbk(WithoutTrailingSlash(ReadWebSites().tradePortal)) + entry.path +
                            EncodeSearchWords(keyword).toStdString();
    GbkSafeCopy(address, addressSize, url);
    GbkSafeCopy(title, titleSize, Utf8ToGbk(entry.title));
    return 1;
}

int GetPasswordRecoveryUrl(char* buffer, std::size_t size)
{
    const QString url = WithoutTrailingSlash(HomePageUrl()) + QStringLiteral("/getpassword.asp");
    GbkSafeCopy(buffer, size, QStringToGbk(url));
    return 1;
}

int GetHomeHostName(char* buffer, std::size_t size)
{
    GbkSafeCopy(buffer, size, QStringToGbk(QUrl::fromUserInput(HomePageUrl()).host()));
    return 0;
}
