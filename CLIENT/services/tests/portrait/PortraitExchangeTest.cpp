/*
 * Plays both ends of a portrait exchange in one process, with a manager for the asker, one for the
 * owner and a fake host for each that stores commands instead of sending them. The tests carry the
 * text across by hand: CheckContactPortrait leaves a GET with the asker's host, OnPortraitGet
 * answers it with a PUT, and OnPortraitPut takes that answer. The bytes of a user's own image then
 * pass through a local relay process, where upload and download meet under the key named in the
 * PUT. Other tests hand in commands written out in full, to see which ones are refused.
 */
#include "CTcpSwhFile.h"
#include "CommandMessage.h"
#include "FixtureLog.h"
#include "GifWriter.h"
#include "PortraitHost.h"
#include "PortraitHomeTest.h"
#include "PortraitManager.h"
#include "UserSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Both numbers also stand as text in the folder names, record keys and commands below, so they can
// only be changed together with those.
constexpr std::uint32_t kAsker = 10001;
constexpr std::uint32_t kOwner = 20002;

// One signed-in client as the manager sees it: what it sent, whom it knows, what it redrew.
class FakeHost : public IPortraitHost {
public:
    bool IsLoggedIn() const override { return loggedIn; }
    bool KnowsUser(std::uint32_t uid) const override { return known.count(uid) != 0; }
    int SendToServer(const char* text) override
    {
        // Stores a copy, so the text stays readable after the manager's buffer is gone.
        sent.emplace_back(text);
        return 1;
    }
    std::string RelayHost() const override { return "127.0.0.1"; }
    int RelayPort() const override { return relayPort; }
    void RefreshUserPortrait(std::uint32_t uid, const QString& path) override { refreshed.push_back({uid, path}); }

    std::string TakeLast()
    {
        if (sent.empty())
            return {};
        std::string last = sent.back();
        // Drops the earlier commands too. After this call an empty list means that nothing new was
        // sent, which the tests use to prove silence.
        sent.clear();
        return last;
    }

    bool loggedIn = true;
    std::set<std::uint32_t> known;
    int relayPort = 0;
    std::vector<std::string> sent;
    std::vector<std::pair<std::uint32_t, QString>> refreshed;
};

std::string Field(const std::string& msg, const char* key)
{
    char value[CMD_MSG_VALUE_BUFFER_SIZE] = {};
    // A field that is missing and one that is empty both come back as "", so the tests cannot tell
    // them apart through this helper.
    return CommandMessageGetField(msg.c_str(), key, value, sizeof value) == 1 ? value : "";
}

class PortraitExchangeTest : public portraittest::PortraitHomeTest {
protected:
    void SetUp() override
    {
        // Has to run first: it opens the store and makes the folders that the writes below go
        // into.
        PortraitHomeTest::SetUp();
        // The head files get only two bytes each, which is enough because these tests compare the
        // names of heads and never draw them.
        Write("UserHead/system_userhead.ini",
              "[system_userhead]\r\ncount=4\r\nuserhead0=h0.bmp\r\nuserhead1=h1.bmp\r\nuserhead2=h2.bmp\r\nuserhead3=h3.bmp\r\n");
        for (int n = 0; n < 4; ++n)
            Write(QStringLiteral("UserHead/h%1.bmp").arg(n), "BM");
        askerHost.known = {kOwner};
        ownerHost.known = {kAsker};
    }
    // The owner's own image 0 is an animated GIF, chosen as its portrait.
    QByteArray GiveOwnerAnimatedPortrait()
    {
        const QByteArray gif = vortest::MakeGif(8, 8, {0x000000, 0xff0000, 0x00ff00, 0x0000ff},
                                                {vortest::SolidGifFrame(8, 8, 1, 5), vortest::SolidGifFrame(8, 8, 2, 5)});
        Write("Users/20002/UserHead/UserImage/me.gif", gif);
        Write("Users/20002/UserHead/UserImage/user_define_image.ini",
              "[user_define_image]\r\ncount=1\r\nuser_def0=me.gif\r\nuser_defname0=me\r\n");
        // Image number 0 picks user_def0, which is me.gif. EXPECT is used because an ASSERT cannot
        // return from a function that has a result.
        EXPECT_TRUE(SetTextParam(kOwner, "portrait_login_20002", "POR -imgtype 'user' -imgno '0'\n"));
        return gif;
    }
    FakeHost askerHost;
    FakeHost ownerHost;
};

} // namespace

TEST_F(PortraitExchangeTest, AUserDefinedPortraitTravelsOnceThroughTheRelay)
{
    const QByteArray gif = GiveOwnerAnimatedPortrait();
    vortest::Fixture relay("relay_server.py");
    ASSERT_TRUE(relay.started());
    askerHost.relayPort = ownerHost.relayPort = relay.port();
    // The managers are declared after the relay, and their hosts belong to the fixture, so both
    // outlive them and a transfer still open at the end.
    CPortraitManager asker(kAsker);
    CPortraitManager owner(kOwner);
    asker.SetHost(&askerHost);
    owner.SetHost(&ownerHost);
    // Reads the stored record, so the portrait must have been given to the owner before this call.
    owner.LoadOwnPortrait();
    ASSERT_TRUE(owner.OwnIsUserDefined());

    asker.CheckContactPortrait(kOwner);
    const std::string get = askerHost.TakeLast();
    // The all-zero date says that the asker holds no copy yet.
    EXPECT_EQ(Field(get, "imgdate"), "0000-00-00 00:00:00");
    EXPECT_EQ(Field(get, "subcmd"), "GET");
    owner.OnPortraitGet(get.c_str());
    const std::string put = ownerHost.TakeLast();
    EXPECT_EQ(Field(put, "istrans"), "yes");
    EXPECT_EQ(Field(put, "filename"), "me.gif");
    // The owner starts its upload while answering, before the asker has seen the PUT.
    EXPECT_TRUE(owner.IsUploading(kAsker));
    asker.OnPortraitPut(put.c_str());
    EXPECT_TRUE(asker.IsDownloading(kOwner));

    // Waits for both ends. With the redraw alone, the owner could still be busy with the first
    // upload when the second GET arrives.
    ASSERT_TRUE(vortest::WaitFor([&] { return !askerHost.refreshed.empty() && !owner.IsUploading(kAsker); }, 20000));
    EXPECT_EQ(askerHost.refreshed.front().first, kOwner);
    // The copy is named after the contact with the extension of the sent file, so me.gif becomes
    // 20002.gif. During the transfer it is called temp20002.gif, a name that must be gone
    // afterwards.
    EXPECT_EQ(QFileInfo(askerHost.refreshed.front().second).fileName(), QStringLiteral("20002.gif"));
    EXPECT_EQ(Read("Users/10001/UserHead/20002.gif"), gif);
    EXPECT_FALSE(QFileInfo::exists(home.file("Users/10001/UserHead/temp20002.gif")));
    EXPECT_EQ(asker.GetContactPortrait(kOwner), home.file("Users/10001/UserHead/20002.gif"));

    // The second opening tells the date and size held, and the owner sends nothing.
    asker.CheckContactPortrait(kOwner);
    const std::string again = askerHost.TakeLast();
    EXPECT_EQ(Field(again, "imgtype"), "user");
    EXPECT_EQ(Field(again, "fsize"), std::to_string(gif.size()));
    owner.OnPortraitGet(again.c_str());
    EXPECT_TRUE(ownerHost.sent.empty());
    EXPECT_FALSE(owner.IsUploading(kAsker));

    vortest::FixtureLog log(relay);
    // Waits for the relay to note the close before the log is counted. Exactly one PUT connection
    // shows that the second opening moved no bytes.
    EXPECT_TRUE(log.WaitLine("CLOSED").startsWith("CLOSED"));
    int uploads = 0;
    for (const QByteArray& line : log.Lines())
        uploads += line.startsWith("OPEN PUT") ? 1 : 0;
    EXPECT_EQ(uploads, 1);
}

TEST_F(PortraitExchangeTest, ASystemHeadIsAnsweredWithoutAFile)
{
    ASSERT_TRUE(SetTextParam(kOwner, "portrait_login_20002", "POR -imgtype 'system' -imgno '3'\n"));
    CPortraitManager asker(kAsker);
    CPortraitManager owner(kOwner);
    asker.SetHost(&askerHost);
    owner.SetHost(&ownerHost);
    owner.LoadOwnPortrait();
    asker.CheckContactPortrait(kOwner);
    owner.OnPortraitGet(askerHost.TakeLast().c_str());
    const std::string put = ownerHost.TakeLast();
    EXPECT_EQ(Field(put, "istrans"), "no");
    // Only the number travels; the asker finds h3.bmp in its own list of heads. That is why no
    // relay is started here.
    EXPECT_EQ(Field(put, "imgno"), "3");
    EXPECT_FALSE(owner.IsUploading(kAsker));
    asker.OnPortraitPut(put.c_str());
    // No waiting is needed, since the redraw happens within OnPortraitPut.
    ASSERT_EQ(askerHost.refreshed.size(), 1u);
    EXPECT_EQ(QFileInfo(askerHost.refreshed.front().second).fileName(), QStringLiteral("h3.bmp"));
    EXPECT_EQ(QFileInfo(asker.GetContactPortrait(kOwner)).fileName(), QStringLiteral("h3.bmp"));
}

TEST_F(PortraitExchangeTest, AnswersThatCannotBeTakenChangeNothing)
{
    // A complete answer. Each case below spoils at most one field, so a refusal can be put down to
    // that field.
    const std::string good = "SWH -tid 'portr_20002' -src '20002' -dst '10001' -cmd 'portrait' -subcmd 'PUT' "
                             "-istrans 'yes' -fsize '500' -imgtype 'user' -imgno '0' -imgdate '2026-01-02 03:04:05' "
                             "-filename 'me.gif' -random 'k1' -request 'back'\n";
    struct Case {
        const char* what;
        // A null key leaves the message as it is; then only the lack of a question can be the
        // reason for refusing it.
        const char* key;
        const char* value;
        bool ask;
    };
    const Case cases[] = {
        {"never asked", nullptr, nullptr, false},
        {"for another user", "dst", "10009", true},
        {"a path in the file name", "filename", "../../../evil.gif", true},
        {"a program as the file", "filename", "run.exe", true},
        {"a negative size", "fsize", "-5", true},
        {"a huge size", "fsize", "99999999999", true},
        {"a size with text", "fsize", "12abc", true},
        {"a bad date", "imgdate", "2026-13-45 99:00:00", true},
        {"an unknown image type", "imgtype", "movie", true},
        {"no image number", "imgno", "", true},
        {"no key", "random", "", true},
    };
    // One manager serves all the cases, so "never asked" has to stay first, before any case has
    // sent a GET.
    CPortraitManager asker(kAsker);
    asker.SetHost(&askerHost);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vortest::LogCapture logs;
        // Larger than the message, as the field is replaced in place and the new value may be
        // longer than the old one.
        char buffer[2048] = {};
        std::snprintf(buffer, sizeof buffer, "%s", good.c_str());
        if (c.key)
            ASSERT_EQ(CommandMessageSetField(buffer, sizeof buffer, c.key, c.value), 1);
        if (c.ask)
            asker.CheckContactPortrait(kOwner);
        asker.OnPortraitPut(buffer);
        EXPECT_FALSE(asker.IsDownloading(kOwner));
        EXPECT_TRUE(askerHost.refreshed.empty());
        // The capture is new for each case, so the line found here was logged for this very
        // refusal.
        EXPECT_FALSE(logs.lines(QStringLiteral("portrait")).isEmpty());
    }
    // Finds unfinished downloads as well. The UserImage folder made by the fixture does not count,
    // as only files are listed.
    EXPECT_TRUE(QDir(home.file("Users/10001/UserHead")).entryList(QDir::Files).isEmpty());
}

TEST_F(PortraitExchangeTest, RequestsThatCannotBeTakenAreNotAnswered)
{
    GiveOwnerAnimatedPortrait();
    CPortraitManager owner(kOwner);
    owner.SetHost(&ownerHost);
    owner.LoadOwnPortrait();
    // In order: no image date or type, another receiver, a sender that is no number, an unreadable
    // date and a negative size.
    const char* const requests[] = {
        "SWH -tid 'portr_1' -src '10001' -dst '20002' -cmd 'portrait' -subcmd 'GET' -fsize '0' -request 'go'\n",
        "SWH -tid 'portr_1' -src '10001' -dst '30003' -cmd 'portrait' -subcmd 'GET' -imgdate '0000-00-00 00:00:00' "
        "-imgtype 'system' -request 'go'\n",
        "SWH -tid 'portr_1' -src 'abc' -dst '20002' -cmd 'portrait' -subcmd 'GET' -imgdate '0000-00-00 00:00:00' "
        "-imgtype 'system' -request 'go'\n",
        "SWH -tid 'portr_1' -src '10001' -dst '20002' -cmd 'portrait' -subcmd 'GET' -imgdate 'yesterday' "
        "-imgtype 'system' -request 'go'\n",
        "SWH -tid 'portr_1' -src '10001' -dst '20002' -cmd 'portrait' -subcmd 'GET' -imgdate '0000-00-00 00:00:00' "
        "-fsize '-1' -imgtype 'user' -request 'go'\n",
    };
    for (const char* request : requests) {
        SCOPED_TRACE(request);
        owner.OnPortraitGet(request);
        EXPECT_TRUE(ownerHost.sent.empty());
        EXPECT_FALSE(owner.IsUploading(kAsker));
    }
    // The request that follows is well formed, so only the logged-out state can keep it from being
    // answered.
    ownerHost.loggedIn = false;
    owner.OnPortraitGet("SWH -tid 'portr_1' -src '10001' -dst '20002' -cmd 'portrait' -subcmd 'GET' "
                        "-imgdate '0000-00-00 00:00:00' -imgtype 'system' -request 'go'\n");
    EXPECT_TRUE(ownerHost.sent.empty()) << "nothing is answered after logout";
}

TEST_F(PortraitExchangeTest, AShortDownloadKeepsTheOldPictureAndRemovesThePart)
{
    Write("Users/10001/UserHead/20002.jpg", "old picture");
    // The size 11 is the length of "old picture", so record and file agree before the new picture
    // is offered.
    ASSERT_TRUE(SetTextParam(kAsker, "portrait_contact_20002",
                             "POR -imgtype 'user' -imgno '0' -imgdate '2020-01-01 00:00:00' -filesize '11'\n"));
    Write("short.gif", QByteArray(200, 'x'));
    // The relay breaks off after half the announced bytes.
    vortest::Fixture relay("relay_server.py", {"--cut", "100"});
    ASSERT_TRUE(relay.started());
    askerHost.relayPort = relay.port();
    CPortraitManager asker(kAsker);
    asker.SetHost(&askerHost);
    // The question must come first, because an answer nobody asked for is ignored.
    asker.CheckContactPortrait(kOwner);
    asker.OnPortraitPut("SWH -tid 'portr_20002' -src '20002' -dst '10001' -cmd 'portrait' -subcmd 'PUT' "
                        "-istrans 'yes' -fsize '200' -imgtype 'user' -imgno '1' -imgdate '2026-01-02 03:04:05' "
                        "-filename 'new.gif' -random 'short-key' -request 'back'\n");
    ASSERT_TRUE(asker.IsDownloading(kOwner));
    // Sends with the bare transfer class instead of an owner's manager, so that the test can
    // choose the key. It must be the one in the PUT above, or the two connections would not meet.
    CTcpSwhFile upload;
    ASSERT_EQ(upload.StartUpload(kOwner, kAsker, "127.0.0.1", relay.port(), "short-key",
                                 home.file("short.gif").toStdString().c_str(),
                                 [](CTcpSwhFile*, void*, int) {}, nullptr),
              1);
    // Waits only for the download to end, not to succeed. The checks after it show that no redraw
    // took place and that the contact still leads to the old jpg.
    ASSERT_TRUE(vortest::WaitFor([&] { return !asker.IsDownloading(kOwner); }, 20000));
    EXPECT_TRUE(askerHost.refreshed.empty());
    EXPECT_EQ(Read("Users/10001/UserHead/20002.jpg"), QByteArray("old picture"));
    EXPECT_FALSE(QFileInfo::exists(home.file("Users/10001/UserHead/temp20002.gif")));
    EXPECT_EQ(QFileInfo(asker.GetContactPortrait(kOwner)).fileName(), QStringLiteral("20002.jpg"));
}

TEST_F(PortraitExchangeTest, TheTransferKeyNamesBothUsersAndIsNewEachTime)
{
    char first[128] = {};
    char second[128] = {};
    ASSERT_TRUE(CPortraitManager::MakeTransferKey(first, sizeof first, 10001, 20002));
    ASSERT_TRUE(CPortraitManager::MakeTransferKey(second, sizeof second, 10001, 20002));
    EXPECT_EQ(std::string(first).rfind("1000120002", 0), 0u);
    // Two user numbers of five digits give the first 10 characters; with 14 and 24 more the key
    // has 48.
    EXPECT_EQ(std::strlen(first), 10u + 14u + 24u);
    // Both calls got the same users, so the difference must come from the rest of the key.
    EXPECT_STRNE(first, second);
    char tiny[8] = {};
    // Eight bytes cannot hold 48 characters and the end mark; the call fails instead of cutting
    // the key short.
    EXPECT_FALSE(CPortraitManager::MakeTransferKey(tiny, sizeof tiny, 10001, 20002));
}
