// The builders of the portal's addresses over a table of server links: what each gives, what no address
// ever carries (the signed-in user's name and password), and the refusals.

#include "ClientSettings.h"
#include "HeldSecret.h"
#include "SessionState.h"
#include "UserRecord.h"
#include "UserSettings.h"
#include "TestSupport.h"
#include "WebLinkBuilders.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

// Fills tables of link records, lets each builder turn a record and the global settings into an
// address in a fixed buffer, and compares the text. A builder picks its record by type, channels
// by number as well, and some fall back to a default or add parameters. The fixture sets the
// signed-in uid and password so the tests can search the addresses for them. Most refusals return
// false and empty the buffer, so the buffers often start with old text to show it. The builders
// read global settings, which have to be set before each call.
constexpr std::uint32_t kLoginUid = 10001;
constexpr char kPassword[] = "s3cret";

class WebLinkBuildersTest : public ::testing::Test {
protected:
    // The settings, the login uid and the held password are shared by the whole program. The
    // settings start from their defaults, and the former uid is kept for TearDown.
    void SetUp() override
    {
        g_ClientSettings = ClientSettings();
        m_previousUid = g_dwLoginUid;
        g_dwLoginUid = kLoginUid;
        LoginPassword().Hold(kPassword);
    }
    // Undoes all three globals, so tests that run later in the same process don't inherit this
    // user.
    void TearDown() override
    {
        g_dwLoginUid = m_previousUid;
        LoginPassword().Clear();
        g_ClientSettings = ClientSettings();
    }

    // Adds one record to the fixture's table, which takes ownership. The user argument is the name
    // of a query parameter and not a person: with "uid" a chat card address ends in uid=20002.
    // snprintf cuts an overlong value to its field and keeps the terminating zero.
    void Add(const char* type, int number, const char* url, const char* user = "uid", const char* password = "pw",
             const char* picture = "")
    {
        auto record = std::make_unique<WebLinkRecord>();
        std::snprintf(record->kind, sizeof record->kind, "%s", type);
        record->number = number;
        std::snprintf(record->name, sizeof record->name, "%s caption", type);
        std::snprintf(record->pageUrl, sizeof record->pageUrl, "%s", url);
        std::snprintf(record->iconUrl, sizeof record->iconUrl, "%s", picture);
        std::snprintf(record->user, sizeof record->user, "%s", user);
        std::snprintf(record->password, sizeof record->password, "%s", password);
        links.AddEntry(std::move(record));
    }

    vortest::TempHome home;
    WebLinkTable links;
    std::uint32_t m_previousUid = 0;
};

using Builder = std::function<bool(const WebLinkTable&, char*, std::size_t)>;

// Ties a builder to the type and number of the record it looks up, so one loop can add all the
// records and another can run all the builders.
struct BuilderCase {
    const char* name;
    const char* type;
    int number;
    Builder build;
};

// Builders with further arguments are wrapped in lambdas, which gives them all the same signature
// of table, buffer and size.
const BuilderCase kBuilders[] = {
    {"channel 1", "channel", 1, [](const WebLinkTable& t, char* o, std::size_t n) { return BuildChannelUrl(t, 1, o, n); }},
    {"channel 21", "channel", 21, [](const WebLinkTable& t, char* o, std::size_t n) { return BuildChannelUrl(t, 21, o, n); }},
    {"mainad", "mainad", 0, BuildMainAdUrl},
    {"chatad", "chatad", 0, BuildChatAdUrl},
    {"clusterad", "clusterad", 0, BuildClusterAdUrl},
    {"chatcard", "chatcard", 0,
     [](const WebLinkTable& t, char* o, std::size_t n) { return BuildChatCardUrl(t, 20002, "peer", o, n); }},
    {"todaynews", "todaynews", 0,
     [](const WebLinkTable& t, char* o, std::size_t n) {
         // Size and caption are outputs this builder also needs room for; the loop looks only at
         // the address.
         int w = 0;
         int h = 0;
         char caption[65] = {};
         return BuildTodayNewsUrl(t, o, n, &w, &h, caption, sizeof caption);
     }},
    {"help", "help", 0, BuildHelpUrl},
};

} // namespace

TEST_F(WebLinkBuildersTest, NoBuiltAddressCarriesTheUsersNameOrPassword)
{
    for (const BuilderCase& c : kBuilders)
        Add(c.type, c.number, "http://links.example/page");
    // The option changes what is put into an address, so each builder runs with both values.
    for (const int option : {0, 1}) {
        g_ClientSettings.bWebLinkOption = option;
        for (const BuilderCase& c : kBuilders) {
            SCOPED_TRACE(std::string(c.name) + " option " + std::to_string(option));
            char out[200] = {};
            ASSERT_TRUE(c.build(links, out, sizeof out));
            const QByteArray address(out);
            EXPECT_TRUE(address.startsWith("http://links.example/page"));
            EXPECT_FALSE(address.contains(kPassword));
            // This is the signed-in user's uid. A chat card may carry the uid of the peer, 20002,
            // which this search doesn't match.
            EXPECT_FALSE(address.contains("10001"));
            EXPECT_FALSE(address.contains("pw="));
        }
    }
    char rating[200] = {};
    // The order number is percent-encoded: a bare & in "trade&1" would end the parameter there, so
    // it becomes %26.
    ASSERT_TRUE(BuildRatingUrl(rating, sizeof rating, 20002, "trade&1"));
    EXPECT_STREQ(rating, "http://www.vorlan.example/im/send_rate.php?sp_user=20002&orderno=trade%261");
}

TEST_F(WebLinkBuildersTest, AddressesThatAreNoWebAddressesGiveNoLink)
{
    const char* unusable[] = {"NULL", "null", "ht", "", "ftp://links.example/", "javascript:alert(1)",
                              "file:///etc/hosts"};
    for (const char* url : unusable) {
        // A new table for each address, so the builder can't find a usable record from an earlier
        // round.
        WebLinkTable table;
        auto record = std::make_unique<WebLinkRecord>();
        std::strcpy(record->kind, "mainad");
        std::snprintf(record->pageUrl, sizeof record->pageUrl, "%s", url);
        table.AddEntry(std::move(record));
        // Starts with old text, so the check for an empty string shows that a refusal clears the
        // buffer and doesn't just leave it.
        char out[200] = "stale";
        EXPECT_FALSE(BuildMainAdUrl(table, out, sizeof out)) << url;
        EXPECT_STREQ(out, "") << url;
    }
}

TEST_F(WebLinkBuildersTest, AChatCardPutsThePeerUnderTheKeyAfterTheRightSeparator)
{
    // The separator depends on the address: ? when it has none, nothing when it already ends in
    // one, & when parameters are there. Option 1 sends the peer's uid; option 0 sends the name,
    // encoded, so "p &q" becomes p%20%26q.
    const struct {
        const char* address;
        int option;
        const char* expected;
    } cases[] = {
        {"http://card.example/c", 1, "http://card.example/c?uid=20002"},
        {"http://card.example/c?", 1, "http://card.example/c?uid=20002"},
        {"http://card.example/c?a=1", 1, "http://card.example/c?a=1&uid=20002"},
        {"http://card.example/c", 0, "http://card.example/c?uid=p%20%26q"},
    };
    for (const auto& c : cases) {
        WebLinkTable table;
        auto record = std::make_unique<WebLinkRecord>();
        std::strcpy(record->kind, "chatcard");
        std::snprintf(record->pageUrl, sizeof record->pageUrl, "%s", c.address);
        std::strcpy(record->user, "uid");
        table.AddEntry(std::move(record));
        g_ClientSettings.bWebLinkOption = c.option;
        char out[200] = {};
        ASSERT_TRUE(BuildChatCardUrl(table, 20002, "p &q", out, sizeof out));
        EXPECT_STREQ(out, c.expected);
    }
}

TEST_F(WebLinkBuildersTest, ChannelsFallBackToTheirDefaultsAndTheFirstMayBeSwitchedOff)
{
    char out[200] = "stale";
    EXPECT_FALSE(BuildChannelUrl(links, 1, out, sizeof out)) << "no record and an empty default";
    EXPECT_STREQ(out, "");
    // The table still has no record for channel 3, so the address can only come from this default.
    SetRecordText(g_ClientSettings.szChannelLink3, "http://default.example/3");
    BuildChannelUrl(links, 3, out, sizeof out);
    EXPECT_STREQ(out, "http://default.example/3");
    BuildChannelUrl(links, 7, out, sizeof out);
    EXPECT_STREQ(out, "");

    // The value "?null" in the user field switches channel 1 off although its record has a good
    // address. Channel 2 with an empty user field keeps its link and gets nothing appended.
    Add("channel", 1, "http://links.example/one", "?null");
    EXPECT_FALSE(BuildChannelUrl(links, 1, out, sizeof out));
    EXPECT_STREQ(out, "");
    Add("channel", 2, "http://links.example/two", "");
    BuildChannelUrl(links, 2, out, sizeof out);
    EXPECT_STREQ(out, "http://links.example/two");
}

TEST_F(WebLinkBuildersTest, TodaysNewsTakesItsSizeFromThePictureAddress)
{
    // Width and height stand on either side of the star. If the star or the width is missing,
    // neither value is written and the caller's 1 and 2 stay, so "*300" doesn't set the height
    // alone.
    const struct {
        const char* picture;
        int width;
        int height;
    } cases[] = {{"400*300", 400, 300}, {"*300", 1, 2}, {"400", 1, 2}};
    for (const auto& c : cases) {
        WebLinkTable table;
        auto record = std::make_unique<WebLinkRecord>();
        std::strcpy(record->kind, "todaynews");
        std::strcpy(record->name, "news");
        std::strcpy(record->pageUrl, "http://news.example/");
        std::snprintf(record->iconUrl, sizeof record->iconUrl, "%s", c.picture);
        table.AddEntry(std::move(record));
        int width = 1;
        int height = 2;
        char caption[65] = {};
        char out[200] = {};
        ASSERT_TRUE(BuildTodayNewsUrl(table, out, sizeof out, &width, &height, caption, sizeof caption));
        EXPECT_EQ(width, c.width) << c.picture;
        EXPECT_EQ(height, c.height) << c.picture;
        EXPECT_STREQ(caption, "news");
    }
}

TEST_F(WebLinkBuildersTest, AnAddressThatDoesNotFitIsRefusedNotCut)
{
    // The address has 32 characters and needs 33 bytes with its zero; the buffer holds 16. A cut
    // address could lead to another page, so the result is empty.
    Add("mainad", 0, "http://links.example/a-long-page");
    char small[16] = "stale";
    EXPECT_FALSE(BuildMainAdUrl(links, small, sizeof small));
    EXPECT_STREQ(small, "");
    char rating[20] = {};
    EXPECT_FALSE(BuildRatingUrl(rating, sizeof rating, 20002, "order"));
    EXPECT_STREQ(rating, "");
}

TEST_F(WebLinkBuildersTest, TheHookBuildersGiveNoLinkAndLeaveTheOutputAlone)
{
    // Unlike the builders above, these don't even clear the buffer on refusal, so a caller must go
    // by the return value and not by the text.
    char out[32] = "kept";
    EXPECT_FALSE(BuildSidePageUrl(out, sizeof out));
    EXPECT_FALSE(BuildAssistWebUrl(out, sizeof out));
    EXPECT_FALSE(GetCustomWebLink(out, sizeof out, "nick", kLoginUid));
    EXPECT_FALSE(OpenOwnProfilePage());
    EXPECT_STREQ(out, "kept");
}
