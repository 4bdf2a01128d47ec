#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// The program's web addresses. Each is a setting in section [WebSites] of VorlanConfig.ini in the data
// folder; a missing key means the built-in value.
struct WebSites {
    QString homePage;      // HomePage: the product's web site, start page of every channel page
    QString tradePortal;   // TradePortal: the trade portal whose search pages the main search bar opens
    QString searchName;    // SearchName: the chat search box's service, its button's tooltip
    QString searchAddress; // SearchAddress: the service's result address, to which the encoded words are added
    QString searchHome;    // SearchHome: the service's home page, opened for an empty search
    QString userPage;      // UserPage: a user's profile page, "%u" standing for the uid; empty for none
    QString findPage;      // FindPage: the page on which users find other users; empty for none
    QString presentPage;   // PresentPage: the page for a present to a user, "%u" standing for the uid; empty for none
    QString chatCardPage;  // ChatCardPage: the chat card of a peer, "%u" the uid, "%n" the nick; empty for none
    QString ratingHost;    // RatingHost: the site of the rating page after a paid lesson
    QString tradeRoom; // TradeRoom: the operator's trade room page the conference lobby opens
};

WebSites ReadWebSites();
QString HomePageUrl();
// The profile page of the user; empty when the setting names none.
QString UserPageUrl(std::uint32_t uid);

// The page of the find window: false, out untouched, when the setting names none. No credentials go into it.
bool BuildUserWebUrl(QString* out);
// The present page for the user: false, out untouched, when the setting names none.
bool BuildPresentUrl(QString* out, std::uint32_t uid);

// The chat card of the peer: false, out untouched, when the setting names none. The nick goes in
// percent-encoded.
bool BuildChatPageUrl(QString* out, std::uint32_t uid, const QString& nick);

// The trade portal's search page of kind 0 (companies), 1 (products) or 2 (supply and demand) for the
// keyword (GBK), percent-encoded, and the kind's title (GBK). 1, or 0 for an unknown kind (out untouched).
int BuildTradeSearchUrl(int kind, char* address, std::size_t addressSize, char* title, std::size_t titleSize,
                        const char* keyword);
// The product site's password-recovery page ("/getpassword.asp" behind the site); always 1.
int GetPasswordRecoveryUrl(char* buffer, std::size_t size);
// The product site's host name; always 0.
int GetHomeHostName(char* buffer, std::size_t size);
// The words (GBK) percent-encoded as one query value: every byte but letters, digits and "-._~".
QByteArray EncodeSearchWords(const char* words);
