// What each command link sets going, which conference servers a link may name, and the links that wait for
// the lists, without the main window.

#include "ClientSettings.h"
#include "CommandLine.h"
#include "CommandLink.h"
#include "CommandLinkController.h"
#include "ContactAdder.h"
#include "CopyData.h"
#include "Prompter.h"
#include "ServerFields.h"
#include "UserLists.h"
#include "UserRecord.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The tests here feed link texts to a command link controller and check which callbacks it fires.
// The fixture hands the controller lambdas that append a short string to m_done, a message box
// that keeps the question and its continuation, and a fake contact adder that writes down
// additions. A test turns a link into a record with Record, passes it to Run or OnCopyData, gives
// any answer through Answer and compares the strings. The pending command queue, the settings and
// the conference host are globals, so SetUp clears or blanks them and TearDown puts them back.
constexpr std::uint32_t kOwn = 10001;
constexpr std::uint32_t kFriend = 10002;
constexpr std::uint32_t kBlocked = 10004;

// Verification calls leave no trace here, so only additions can be checked, as text such as "add
// 10004 kind 1".
class FakeContacts final : public IContactAdder {
public:
    int AddContact(std::uint32_t uid, int kind) override
    {
        added.push_back("add " + std::to_string(uid) + " kind " + std::to_string(kind));
        return 1;
    }
    int SendVerification(std::uint32_t, const char*) override { return 0; }

    std::vector<std::string> added;
};

// A link that fails to parse marks the test as failed but still returns the record. The links that
// must do nothing therefore have to parse too: refusing them is left to Run.
CommandLineRecord Record(const char* link)
{
    CommandLineRecord record;
    EXPECT_TRUE(CmdLinkParse(link, &record)) << link;
    return record;
}

class CommandLinkControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The queue outlives a test, and a command left in it would be run by this test's
        // RunPending.
        FreePendingCommands();
        // Both copies must be taken before the hosts are blanked below, or TearDown would restore
        // the blanks.
        m_savedSettings = g_Settings;
        std::memcpy(m_savedMcuHost, g_szMcuServerHost, sizeof m_savedMcuHost);
        g_Settings.szConferenceHost[0] = '\0';
        g_szMcuServerHost[0] = '\0';
        m_users.SetLoginUid(kOwn);
        AddUser(m_users.m_listContacts, kFriend);
        AddUser(m_users.m_listBlack, kBlocked);

        CCommandLinkController::Actions actions;
        // The lambda reads the member at each call, so a test can switch m_listsApplied after the
        // controller is built. The room servers work the same way.
        actions.listsApplied = [this] { return m_listsApplied; };
        actions.bringForward = [this] { m_done.push_back("forward"); };
        actions.enterRoom = [this](DWORD roomId, const char* address, int port) {
            m_done.push_back("room " + std::to_string(roomId) + " at '" + address + "':" + std::to_string(port));
        };
        actions.roomServers = [this] { return m_roomServers; };
        actions.startChat = [this](std::uint32_t uid) { m_done.push_back("chat " + std::to_string(uid)); };
        actions.openGroup = [this](std::uint32_t majorId, std::uint32_t minorId) {
            m_done.push_back("group " + std::to_string(majorId) + "." + std::to_string(minorId));
        };
        // Nothing is answered here. Every text is kept, but only the latest continuation, so a
        // test has to answer a question before the next one replaces it.
        actions.queueMessageBox = [this](const QString& text, const QString&, UINT, std::function<void(int)> then) {
            m_questions.push_back(text);
            m_answer = std::move(then);
        };
        m_links = std::make_unique<CCommandLinkController>(m_users, m_contacts, &m_window, std::move(actions));
    }
    void TearDown() override
    {
        FreePendingCommands();
        g_Settings = m_savedSettings;
        std::memcpy(g_szMcuServerHost, m_savedMcuHost, sizeof m_savedMcuHost);
    }

    static void AddUser(UserList& list, std::uint32_t uid)
    {
        auto user = std::make_unique<UserRecord>();
        user->uid = uid;
        list.push_back(std::move(user));
    }

    // Answers the last question asked.
    void Answer(int answer)
    {
        ASSERT_TRUE(m_answer);
        // The continuation is taken out and the member emptied before the call, so a new question
        // asked from inside it is not wiped afterwards.
        auto then = std::move(m_answer);
        m_answer = nullptr;
        then(answer);
    }

    CUserLists m_users;
    FakeContacts m_contacts;
    QWidget m_window;
    bool m_listsApplied = true;
    std::vector<std::string> m_roomServers;
    std::vector<std::string> m_done;
    std::vector<QString> m_questions;
    std::function<void(int)> m_answer;
    // Declared after the lists, the contacts, the window and the records its callbacks write to,
    // so it is destroyed before them.
    std::unique_ptr<CCommandLinkController> m_links;
    GlobalSettings m_savedSettings;
    char m_savedMcuHost[sizeof g_szMcuServerHost] = {};
};

TEST_F(CommandLinkControllerTest, EachLinkSetsGoingItsOwnActionWithoutAsking)
{
    struct Case {
        const char* link;
        const char* done;
    };
    // The expected 1005.7 splits 100507 as 1005 * 100 + 7, while groupid=10 leaves no major part
    // and must do nothing. A room link without a server gives an empty address and port 6228. User
    // 10003 is in no list and still gets a chat, and the upper-case MSG is not taken for msg.
    const Case cases[] = {
        {"or:cmd=msg?uid=10002", "chat 10002"},
        {"or:cmd=msg?uid=10003", "chat 10003"},
        {"or:cmd=grp?groupid=100507", "group 1005.7"},
        {"or:cmd=grp?groupmajor=1005?groupminor=12", "group 1005.12"},
        {"or:cmd=meet?room=5", "room 5 at '':6228"},
        {"or:cmd=joinroom?mid=6", "room 6 at '':6228"},
        {"or:cmd=msg?uid=999", nullptr},
        {"or:cmd=grp?groupid=10", nullptr},
        {"or:cmd=meet?ip=127.0.0.1", nullptr},
        {"or:cmd=add?uid=0", nullptr},
        {"or:cmd=MSG?uid=10002", nullptr},
    };
    for (const Case& c : cases) {
        // Only m_done is emptied per row. Questions and additions pile up, so the two checks after
        // the loop cover all rows.
        m_done.clear();
        m_links->Run(Record(c.link));
        if (c.done)
            EXPECT_EQ(m_done, std::vector<std::string>{c.done}) << c.link;
        else
            EXPECT_TRUE(m_done.empty()) << c.link;
    }
    EXPECT_TRUE(m_questions.empty());
    EXPECT_TRUE(m_contacts.added.empty());
}

TEST_F(CommandLinkControllerTest, ARoomOnANamedServerIsEnteredOnlyOnAKnownServerAfterAYes)
{
    m_links->Run(Record("or:cmd=meet?room=5?ip=127.0.0.9:7000"));
    EXPECT_TRUE(m_questions.empty()) << "an unknown server is refused without asking";

    struct Case {
        const char* name;
        const char* configured;
        const char* mcu;
        std::vector<std::string> rooms;
    };
    // Each row fills one source and leaves the other two empty, so each has to be enough alone. In
    // the last row the match is second in the list, so looking at the first room only would fail.
    const Case known[] = {
        {"the configured conference server", "127.0.0.9", "", {}},
        {"the server of the conference login", "", "127.0.0.9", {}},
        {"a listed room's server", "", "", {"127.0.0.5", "127.0.0.9"}},
    };
    for (const Case& c : known) {
        // All three sources are written in each round, which also clears what the previous row
        // set.
        std::strcpy(g_Settings.szConferenceHost, c.configured);
        std::strcpy(g_szMcuServerHost, c.mcu);
        m_roomServers = c.rooms;
        m_questions.clear();
        m_done.clear();
        m_links->Run(Record("or:cmd=meet?room=5?ip=127.0.0.9:7000"));
        ASSERT_EQ(m_questions.size(), 1u) << c.name;
        EXPECT_TRUE(m_questions[0].contains(QStringLiteral("127.0.0.9:7000"))) << c.name;
        Answer(IDNO);
        EXPECT_TRUE(m_done.empty()) << c.name;
        // The same link is run again after the No: it must ask afresh, and only this Yes may enter
        // the room.
        m_links->Run(Record("or:cmd=meet?room=5?ip=127.0.0.9:7000"));
        Answer(IDYES);
        EXPECT_EQ(m_done, std::vector<std::string>{"room 5 at '127.0.0.9':7000"}) << c.name;
    }
}

TEST_F(CommandLinkControllerTest, AnAddedUserOnTheBlacklistIsAskedForAsSuch)
{
    // 10003 is on no list and is added with kind 0, while 10004 is on the blacklist and gets kind
    // 1. The refused first try counts as a question, so the blacklist question has index 2.
    m_links->Run(Record("or:cmd=add?uid=10003"));
    Answer(IDNO);
    EXPECT_TRUE(m_contacts.added.empty());
    m_links->Run(Record("or:cmd=add?uid=10003"));
    Answer(IDYES);
    m_links->Run(Record("or:cmd=add?uid=10004"));
    Answer(IDYES);
    ASSERT_EQ(m_questions.size(), 3u);
    EXPECT_TRUE(m_questions[2].contains(QStringLiteral("10004")));
    EXPECT_EQ(m_contacts.added, (std::vector<std::string>{"add 10003 kind 0", "add 10004 kind 1"}));
}

TEST_F(CommandLinkControllerTest, HandedOverLinksWaitForTheListsAndRunOnce)
{
    const CommandLineRecord record = Record("or:cmd=msg?uid=10002?passwd=secret");
    // The payload is the record's raw memory, copied into the byte array, so the same bytes can be
    // handed over twice.
    const QByteArray bytes(reinterpret_cast<const char*>(&record), sizeof record);
    m_listsApplied = false;
    EXPECT_EQ(m_links->OnCopyData(COPYDATA_COMMAND, bytes), 1);
    ASSERT_EQ(g_PendingCommands.size(), 1u);
    // The queued text has lost the passwd part of the link.
    EXPECT_STREQ(g_PendingCommands.front()->text, "cmd=msg?uid=10002");
    // Gives a run that was wrongly posted the chance to show itself while the lists are still out.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_done.empty());

    m_listsApplied = true;
    m_links->RunPending();
    // The second call must find the queue empty, or the chat would be opened twice.
    m_links->RunPending();
    EXPECT_EQ(m_done, std::vector<std::string>{"chat 10002"});
    EXPECT_TRUE(g_PendingCommands.empty());

    // With the lists in, the link and the bare hand-off run once the sender has its answer.
    m_done.clear();
    EXPECT_EQ(m_links->OnCopyData(COPYDATA_COMMAND, bytes), 1);
    EXPECT_EQ(m_links->OnCopyData(COPYDATA_SHOW_WINDOW, {}), 1);
    EXPECT_TRUE(m_done.empty());
    // Both hand-offs have returned 1 with nothing done yet. This turn of the event loop runs them,
    // in the order they came.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_done, (std::vector<std::string>{"chat 10002", "forward"}));
    EXPECT_TRUE(g_PendingCommands.empty());
}

} // namespace
