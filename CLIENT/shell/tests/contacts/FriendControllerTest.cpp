/*
 * Runs the friend controller against a test host and fakes, and compares what it does line by
 * line. Requests sent and most hooks write into one log, so a test proves the order of steps as
 * well as steps that must not happen. Build makes the starting state of one contact and one
 * stranger; a test then calls the controller, either as the user would or as an arriving answer
 * would, and checks the log, the list that holds the user and whether the request is still
 * pending. Tests steer the outcome through the scripted message box, the written flag and
 * noticeOpen.
 */
#include "AddFriendNoticeDlg.h"
#include "ContactHostFixture.h"
#include "ContactRequests.h"
#include "FriendController.h"
#include "ListRecordText.h"
#include "MainRequests.h"
#include "MainWindowTestSupport.h"
#include "NarrowFakes.h"
#include "ScriptedPrompter.h"
#include "WaitingItem.h"
#include "WaitingItems.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using contacttest::ContactHostTest;
using contacttest::HostUser;
using contacttest::StandaloneHost;
using shelltest::FakePopup;
using shelltest::Log;

// The requests sent, written into the test's log; written tells whether they reach the connection.
class FriendRequestLog : public shelltest::InstalledRequests {
public:
    explicit FriendRequestLog(Log& log) : m_log(log) {}
    int SendAddContact(std::uint32_t uid, int kind) override
    {
        return Note("sent add " + std::to_string(uid) + " " + std::to_string(kind));
    }
    int SendDeleteContact(std::uint32_t uid, int black) override
    {
        return Note("sent delete " + std::to_string(uid) + " " + std::to_string(black));
    }
    int SendBlackListAdd(std::uint32_t uid) override { return Note("sent black " + std::to_string(uid)); }
    int SendInfoRequest(std::uint32_t uid, int kind) override
    {
        return Note("sent info " + std::to_string(uid) + " " + std::to_string(kind));
    }

    int written = 1;

private:
    // The line is logged before the result is returned, so a request that fails to be written
    // still shows in the log; only the steps that should follow it are missing.
    int Note(std::string line)
    {
        m_log.push_back(std::move(line));
        return written;
    }

    Log& m_log;
};

class FriendControllerTest : public ContactHostTest {
protected:
    void SetUp() override
    {
        ContactHostTest::SetUp();
        Build();
    }
    void TearDown() override
    {
        // The controller was built on the host, so it goes first, before the base class tears its
        // own state down.
        friends.reset();
        ContactHostTest::TearDown();
    }

    // A fresh host and controller: contact 2001 in group A, stranger 3001; nothing logged or waiting.
    void Build()
    {
        // The old controller must go before the next line destroys the host it refers to.
        friends.reset();
        host = std::make_unique<StandaloneHost>();
        log.clear();
        waiting.items.clear();
        popup.shown.clear();
        FriendHooks hooks;
        hooks.closeUserWindow = [this](std::uint32_t uid) { Note("close window", uid); };
        hooks.recentRemoveUser = [this](std::uint32_t uid) { Note("recent remove", uid); };
        // No chat window exists for any user, so the controller has to cope with a null one.
        hooks.chatWindow = [](std::uint32_t) { return nullptr; };
        hooks.showAddToGroup = [this](std::uint32_t uid) { Note("add to group", uid); };
        // The return value tells whether an open notice took the result. On false the controller
        // goes on to openRequestNotice, as the refusal test shows.
        hooks.showRequestResult = [this](std::uint32_t uid, int result) {
            if (!noticeOpen)
                return false;
            Note("notice shows " + std::to_string(result), uid);
            return true;
        };
        // An empty result opens the notice without an outcome: with 5 the log reads "notice opens
        // showing 5 3001", without one "notice opens 3001".
        hooks.openRequestNotice = [this](std::uint32_t uid, std::optional<int> result) {
            Note(result ? "notice opens showing " + std::to_string(*result) : std::string("notice opens"), uid);
        };
        hooks.searchAddResult = [this](int result) {
            if (!searchOpen)
                return false;
            log.push_back("search shows " + std::to_string(result));
            return true;
        };
        hooks.searchAddAnswer = [this](const char* tid, int result) {
            log.push_back("search answer " + std::string(tid) + " " + std::to_string(result));
        };
        friends = std::make_unique<CFriendController>(*host, host->stored, waiting, popup, &window, std::move(hooks));
        // The contact belongs to this group through the group name "A" in its record, not through
        // the number 250. The lists have to be complete before FillContactTree runs at the end.
        host->m_listGroups.push_back(HostUser(250, "A"));
        auto contact = HostUser(2001, "n1", "online");
        // The group is written while the pointer still owns the record; after the move below it is
        // empty.
        SetRecordText(contact->group, "A");
        host->m_listContacts.push_back(std::move(contact));
        host->m_listStrangers.push_back(HostUser(3001, "s1"));
        host->FillContactTree();
    }

    void Note(const std::string& what, std::uint32_t uid) { log.push_back(what + " " + std::to_string(uid)); }
    // Where the user is listed: "contacts", "black", "strangers" or "".
    std::string ListOf(std::uint32_t uid) const
    {
        if (FindUserInList(&host->m_listContacts, uid))
            return "contacts";
        if (FindUserInList(&host->m_listBlack, uid))
            return "black";
        if (FindUserInList(&host->m_listStrangers, uid))
            return "strangers";
        return "";
    }

    // Declared ahead of requests and popup, which take a reference to it when they are
    // initialised. The controller is declared last, so it is also destroyed before everything it
    // was given.
    Log log;
    FriendRequestLog requests{log};
    narrowfakes::FakeWaitingItems waiting;
    FakePopup popup{log};
    CScriptedPrompter prompter;
    QWidget window;
    bool noticeOpen = false;
    bool searchOpen = false;
    std::unique_ptr<CFriendController> friends;
};

// The log fixes the order: the user's window closes before the request is sent, and the recent
// entry goes only once the request was written. With written at 0 the window has closed already,
// but the contact stays listed.
TEST_F(FriendControllerTest, AContactLeavesOnlyWhenTheUserAgreesAndTheRequestWasWritten)
{
    enum class Action { Delete, ToBlacklist };
    struct Case {
        const char* name;
        Action action;
        int answer;
        int written;
        // True when the contact is released while the message box is up. The controller must then
        // send nothing and close nothing, hence the empty log.
        bool goneMeanwhile;
        Log expected;
        std::string listed;
    };
    const Case cases[] = {
        {"deleted",
         Action::Delete,
         IDOK,
         1,
         false,
         {"close window 2001", "sent delete 2001 0", "recent remove 2001"},
         ""},
        {"blacklisted",
         Action::ToBlacklist,
         IDOK,
         1,
         false,
         {"close window 2001", "sent black 2001", "recent remove 2001"},
         "black"},
        {"deletion cancelled", Action::Delete, IDCANCEL, 1, false, {}, "contacts"},
        {"blacklisting cancelled", Action::ToBlacklist, IDCANCEL, 1, false, {}, "contacts"},
        {"deletion not written",
         Action::Delete,
         IDOK,
         0,
         false,
         {"close window 2001", "sent delete 2001 0"},
         "contacts"},
        {"blacklisting not written",
         Action::ToBlacklist,
         IDOK,
         0,
         false,
         {"close window 2001", "sent black 2001"},
         "contacts"},
        // The question runs a loop of its own, in which the contact may go.
        {"gone while asked", Action::ToBlacklist, IDOK, 1, true, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have moved or removed contact 2001, so each case starts from a new
        // host.
        Build();
        prompter.AnswerMessageBox(c.answer);
        if (c.goneMeanwhile)
            prompter.DuringNextMessageBox([this] { host->ReleaseUser(host->m_listContacts, 2001, nullptr); });
        // Build leaves this flag alone, so a 0 from one case would carry over if it were not set
        // every time.
        requests.written = c.written;
        // Taken before the action, because afterwards the user may no longer be a contact. In the
        // case that releases the contact the pointer goes stale, but it is only compared when the
        // user ends up on the blacklist.
        UserRecord* record = host->FindContact(2001);

        if (c.action == Action::Delete)
            friends->DeleteContact(2001);
        else
            friends->ContactToBlacklist(2001);

        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(ListOf(2001), c.listed);
        // The record itself moves, with its remark.
        if (c.listed == "black")
            EXPECT_EQ(FindUserInList(&host->m_listBlack, 2001), record);
    }
}

TEST_F(FriendControllerTest, OnlyARequestedUserBecomesAContactOnTheAcceptance)
{
    // The return value is the one the send gave. The request is remembered as pending, and that is
    // what lets a later acceptance count.
    EXPECT_EQ(friends->AddContact(3001, ADD_KIND_UNKNOWN), 1);
    EXPECT_TRUE(friends->IsContactAddPending(3001));
    // Stranger 3002 was never asked for, so its acceptance must not make it a contact.
    host->m_listStrangers.push_back(HostUser(3002, "s2"));

    friends->OnAddAck("add_qry3002");
    friends->OnAddAck("add_qry3001");
    // The first acceptance ended the pending state, so this repeat only reaches the search and
    // does not add the user or ask for the group again.
    friends->OnAddAck("add_qry3001");

    // One request and three acceptances give six lines: one for the send, one for 3002, three for
    // the first answer about 3001 and one for its repeat.
    const Log expected = {"sent add 3001 0",
                          "search answer add_qry3002 0",
                          "search answer add_qry3001 0",
                          "sent info 3001 " + std::to_string(INFO_KIND_NEW),
                          "add to group 3001",
                          "search answer add_qry3001 0"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(ListOf(3001), "contacts");
    EXPECT_EQ(ListOf(3002), "strangers");
    EXPECT_FALSE(friends->IsContactAddPending(3001));
}

// The start of the tid decides who hears of the refusal. The search hook is told in each case,
// while the notice follows only for "add_bak".
TEST_F(FriendControllerTest, ARefusalReachesTheNoticeOrTheSearchThatAsked)
{
    struct Case {
        const char* name;
        const char* tid;
        int error;
        bool noticeOpen;
        Log expected;
        bool stillPending;
    };
    // In the last case a notice is open, so reaching it would add "notice shows 5 3001" to the
    // log; the missing line shows that an "add_qry" answer stays with the search.
    const Case cases[] = {
        {"a notice is open", "add_bak3001", 5, true, {"search answer add_bak3001 5", "notice shows 5 3001"}, false},
        {"no notice, refused",
         "add_bak3001",
         5,
         false,
         {"search answer add_bak3001 5", "notice opens showing 5 3001"},
         false},
        // A user who wants a verification answers later.
        {"no notice, verification wanted",
         "add_bak3001",
         NOTICE_KIND_AUTH_WANTED,
         false,
         {"search answer add_bak3001 33", "notice opens 3001"},
         true},
        {"the search asked", "add_qry3001", 5, true, {"search answer add_qry3001 5"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is not rebuilt between these cases: 3001 remains a stranger throughout, and
        // asking again makes it pending for the next refusal.
        friends->AddContact(3001, ADD_KIND_UNKNOWN);
        noticeOpen = c.noticeOpen;
        // Drops the "sent add" line as well, leaving only what the refusal itself causes.
        log.clear();

        friends->OnAddNak(c.tid, c.error);

        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(friends->IsContactAddPending(3001), c.stillPending);
        EXPECT_EQ(ListOf(3001), "strangers");
    }
}

// Whatever the answer, it becomes one waiting item and one popup. Only "ok" moves the user to the
// contacts, and "ok" and "no" both end the pending request.
TEST_F(FriendControllerTest, AnAuthenticationAnswerWaitsAndPopsUp)
{
    struct Case {
        const char* name;
        const char* result;
        const char* tid;
        std::uint32_t waitingKind;
        std::string listed;
    };
    const Case cases[] = {
        {"accepted", "ok", "aut_qry3001", WAITING_KIND_REQUEST_ACCEPTED, "contacts"},
        {"refused", "no", "aut_qry3001", WAITING_KIND_REQUEST_REFUSED, "strangers"},
        {"asked of this user", "go", "aut_qry3001", WAITING_KIND_AUTH_ASKED, "strangers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build();
        // The answer has to meet a pending request, since the last check reads whether that
        // request was ended or kept.
        friends->AddContact(3001, ADD_KIND_UNKNOWN);
        AuthRecord record;
        record.src = 3001;
        SetRecordText(record.result, c.result);
        SetRecordText(record.tid, c.tid);
        SetRecordText(record.content, "hello");

        EXPECT_EQ(friends->OnAuth(record), 1);

        // Asserted, not just expected, because the lines below read the first item.
        ASSERT_EQ(waiting.items.size(), 1u);
        EXPECT_EQ(waiting.items[0]->kind, c.waitingKind);
        EXPECT_EQ(waiting.items[0]->uid, 3001u);
        EXPECT_EQ(RecordText(waiting.items[0]->text), "hello");
        ASSERT_EQ(popup.shown.size(), 1u);
        EXPECT_EQ(popup.shown[0].kind, POPUP_KIND_CONTACT_REQUEST);
        EXPECT_EQ(ListOf(3001), c.listed);
        // With "go" the other side wants an answer first, so the request stays pending; 3001 is
        // still a stranger then.
        EXPECT_EQ(friends->IsContactAddPending(3001), c.waitingKind == WAITING_KIND_AUTH_ASKED);
    }
}

} // namespace
