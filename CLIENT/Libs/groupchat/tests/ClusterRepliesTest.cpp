/*
 * Feeds a group manager with server answers and pushed packets and checks what it changes, sends,
 * stores and tells its host. A test typically sends a request, reads its tid with LastTid and
 * answers under that tid through Ack, Nak or Packet, because the tid ties an answer to its pending
 * request. ReplyTest begins with one loaded group, while StartUpTest begins without any, to follow
 * the login. Delays are driven by clock.Advance, which steps up to the edge of a delay and then
 * over it. The worker runs beside the test, so its requests have to be waited for.
 */
#include "GroupTestSupport.h"

#include "FixtureLog.h"
#include "GroupStore.h"

#include <QTest>

#include <algorithm>

using namespace grouptest;

namespace {

constexpr std::uint32_t kOwn = 10001;
constexpr std::uint32_t kOwner = 20002;
constexpr std::uint32_t kMember = 20003;
constexpr std::uint32_t kNewcomer = 20004;

// The user is a plain member of group 7/5 (owner 20002) and the group data is loaded.
class ReplyTest : public ManagerTest {
protected:
    void SetUp() override
    {
        Start(kOwn);
        manager.AddCluster(Group(7, 5, kOwner, {}, {kOwn, kMember}));
        // No member list is fetched here, so ready is set by hand. Left at 0, it would make the
        // manager hold pushed packets back instead of acting on them.
        manager.m_pRuntime->ready = 1;
    }

    std::string Line(const std::string& fields) { return "CLT " + fields + "\n"; }

    // Returns the tid of the message just sent, which a test needs to acknowledge or refuse it.
    // Read it before anything else is sent, since LastTid follows the latest request.
    std::string SendMessage(const char* content)
    {
        manager.SendGroupMessage(7, 5, 0, "2026-12-14 18:00:00", content, 0, "", 0, nullptr, nullptr, content);
        return LastTid();
    }

    std::vector<std::string> StoredContents()
    {
        // A fresh record with nothing but the group's ids makes sure that the contents come from
        // the store and not from the manager's own history. The ids have to be set before the
        // load, as they name the group to read.
        ClusterRecord scratch;
        scratch.majorid = 7;
        scratch.minorid = 5;
        GroupStore::LoadHistory(scratch);
        std::vector<std::string> contents;
        for (const auto& message : scratch.history)
            contents.push_back(message->content);
        return contents;
    }

    std::vector<QString> Boxes() const
    {
        std::vector<QString> texts;
        for (const auto& question : prompter.Questions())
            texts.push_back(question.text);
        return texts;
    }
};

TEST_F(ReplyTest, AcknowledgementsInReverseOrderStoreBothMessagesInSendOrder)
{
    const std::string first = SendMessage("first");
    const std::string second = SendMessage("second");
    ClusterRecord* group = manager.FindCluster(7, 5);
    // The acknowledgement is accepted and noted on the message, but the message stays in
    // sentMessages because an older one is still unanswered. History and store keep the order of
    // sending, not that of the answers.
    EXPECT_EQ(Ack(second), 1);
    EXPECT_TRUE(group->history.empty()) << "the older message still waits";
    EXPECT_EQ(group->sentMessages.back()->acknowledged, 1);
    // Answering the oldest message releases the whole run behind it: first goes to the history,
    // then second, which was already marked, and sentMessages ends up empty.
    EXPECT_EQ(Ack(first), 1);
    ASSERT_EQ(group->history.size(), 2u);
    EXPECT_STREQ(group->history.front()->content, "first");
    EXPECT_STREQ(group->history.back()->content, "second");
    EXPECT_GE(group->history.back()->storeRecordNumber, 0);
    EXPECT_TRUE(group->sentMessages.empty());
    EXPECT_EQ(StoredContents(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(Ack(first), 0) << "an answered tid is not pending any more";
}

TEST_F(ReplyTest, RefusalsEndByCommandAndError)
{
    // One refused request: send issues it, error is the code the server answers with, and the rest
    // is what must follow. The same code can mean different things by command: 804 reports too
    // many joined groups for join, but too many created groups for create.
    struct Case {
        const char* name;
        std::function<void()> send;
        std::int32_t error;
        // Compared as a whole, so an empty list means that no box may appear.
        std::vector<QString> boxes;
        // Stands for two things that must agree: the group is no longer found, and the host was
        // told so.
        bool gone;
        const char* followUp; // the command of the request the refusal sends, or ""
    } cases[] = {
        {"msg 801 of a member", [&] { SendMessage("x"); }, 801, {}, true, "quit"},
        {"msg 1", [&] { SendMessage("x"); }, 1, {}, false, ""},
        {"join 804 without a window", [&] { manager.SendJoin(9, 1, 0); }, 804,
         {QStringLiteral("不能加入群，您加入的群数已达上限")}, false, ""},
        {"create 802", [&] { manager.SendCreate("t", "", "", 10, 0, 0, ""); }, 802,
         {QStringLiteral("您没有创建群的权限，请返回。")}, false, ""},
        {"create 804", [&] { manager.SendCreate("t", "", "", 10, 0, 0, ""); }, 804,
         {QStringLiteral("您创建的群数量已满, 不能再创建新的群，请返回。")}, false, ""},
        {"apply 803", [&] { manager.SendApply(9, 1, 0, "me"); }, 803,
         {QStringLiteral("此群中人数已满, 加入群失败！")}, false, ""},
        {"modify 1", [&] { manager.SendModify(7, 5, "t", "", "", 1, 0, 0, ""); }, 1,
         {QStringLiteral("服务器正忙,请稍后再操作！")}, false, ""},
        {"online 801", [&] { manager.SendOnlineQuery(7, 5); }, 801, {}, true, "quit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so the boxes of one case don't count in the next.
        CScriptedPrompter boxes;
        // A case with error 801 removes group 7/5, so it is put back for the cases that follow.
        if (!manager.FindCluster(7, 5))
            manager.AddCluster(Group(7, 5, kOwner, {}, {kOwn, kMember}));
        c.send();
        // Taken before the refusal, because the refusal may send a quit of its own and LastTid
        // would then name that one.
        const std::string tid = LastTid();
        // Cleared after the request has gone out, so that what is read from the host below comes
        // from the refusal alone.
        host.events.clear();
        EXPECT_EQ(Nak(tid, c.error), 1);
        std::vector<QString> shown;
        for (const auto& question : boxes.Questions())
            shown.push_back(question.text);
        EXPECT_EQ(shown, c.boxes);
        EXPECT_EQ(manager.FindCluster(7, 5) == nullptr, c.gone);
        EXPECT_EQ(host.Heard(CLUSTER_EVT_CLUSTER_GONE), c.gone);
        const auto sent = host.Sent();
        // With nothing sent the command reads as "", which matches a case without a follow-up.
        EXPECT_EQ(sent.empty() ? std::string() : FieldOf(sent.back(), "cmd"), c.followUp);
        if (!sent.empty()) {
            EXPECT_EQ(FieldOf(sent.back(), "src"), "10001");
        }
        EXPECT_EQ(manager.FindPendingRequest(tid.c_str()), nullptr);
    }
}

TEST_F(ReplyTest, AGroupGoneForItsOwnerIsDestroyedAndKeepsItsConversation)
{
    // Here the user owns the group, so the same error 801 that makes a plain member send quit
    // makes the manager send destroy.
    manager.AddCluster(Group(8, 1, kOwn, {}, {kMember}));
    Packet(Line("-tid 'm1' -cmd 'msg' -src '20003' -majorid '8' -minorid '1' -type 'txt' -timenow 't' -content 'kept'"));
    manager.SendOnlineQuery(8, 1);
    EXPECT_EQ(Nak(LastTid(), 801), 1);
    EXPECT_EQ(FieldOf(host.Sent().back(), "cmd"), "destroy");
    EXPECT_EQ(manager.FindCluster(8, 1), nullptr);
    // The group is gone from the manager by now, so the one message found can only come from the
    // store: losing a group does not erase its conversation.
    ClusterRecord scratch;
    scratch.majorid = 8;
    scratch.minorid = 1;
    GroupStore::LoadHistory(scratch);
    EXPECT_EQ(scratch.history.size(), 1u);
}

TEST_F(ReplyTest, AccessAnswersJoinAtOnceOnlyWhenAnyoneMayJoin)
{
    for (int security : {0, 1, 2}) {
        SCOPED_TRACE(security);
        manager.SendAccess(9, 1, host.hwnd());
        const std::string tid = LastTid();
        // Counted after the access request has gone, so security 0 must add exactly one request,
        // the join, and 1 and 2 must add none.
        const std::size_t before = host.Sent().size();
        EXPECT_EQ(Packet(Line("-tid '" + tid + "' -cmd 'access' -majorid '9' -minorid '1' -security '"
                              + std::to_string(security) + "'")),
                  1);
        const auto sent = host.Sent();
        EXPECT_EQ(sent.size(), before + (security == 0 ? 1 : 0));
        if (security == 0) {
            EXPECT_EQ(FieldOf(sent.back(), "cmd"), "join");
        }
    }
}

TEST_F(ReplyTest, BroadcastsChangeTheMembersOnlyOfKnownGroups)
{
    // The join adds the newcomer with the status from the packet and makes the manager ask for the
    // newcomer's details with an INF request.
    EXPECT_EQ(Packet(Line("-tid 'b' -cmd 'brd' -subcmd 'join' -majorid '7' -minorid '5' -uid '20004' -status 'online'")), 1);
    ASSERT_NE(manager.FindMember(7, 5, kNewcomer), nullptr);
    EXPECT_STREQ(manager.FindMember(7, 5, kNewcomer)->status, "online");
    EXPECT_TRUE(host.Heard(CLUSTER_EVT_MEMBER_JOINED));
    EXPECT_EQ(host.Sent().back(), "INF -tid '" + LastTid() + "' -uid '20004'\n");

    Packet(Line("-tid 'b' -cmd 'brd' -subcmd 'quit' -majorid '7' -minorid '5' -uid '20004'"));
    EXPECT_EQ(manager.FindMember(7, 5, kNewcomer), nullptr);
    EXPECT_TRUE(host.Heard(CLUSTER_EVT_MEMBER_QUIT));

    host.events.clear();
    // The owner has to be among the members for a destroy to count. 30000 is not, so the packet
    // changes nothing and raises no event; with 20002 restored, the same packet removes the group.
    manager.FindCluster(7, 5)->ownerUid = 30000;
    Packet(Line("-tid 'b' -cmd 'brd' -subcmd 'destroy' -majorid '7' -minorid '5'"));
    EXPECT_NE(manager.FindCluster(7, 5), nullptr) << "an owner who is no member destroys nothing";
    EXPECT_TRUE(host.events.empty());
    manager.FindCluster(7, 5)->ownerUid = kOwner;
    Packet(Line("-tid 'b' -cmd 'brd' -subcmd 'destroy' -majorid '7' -minorid '5'"));
    EXPECT_EQ(manager.FindCluster(7, 5), nullptr);
    EXPECT_TRUE(host.Heard(CLUSTER_EVT_CLUSTER_DESTROYED));
}

TEST_F(ReplyTest, DetailsTheServerSendsOfItsOwnAccordChangeOnlyAKnownGroup)
{
    // A tid such as push belongs to no request of the user. Details under it are taken only with
    // the condition cltid and for a group the manager already has.
    const struct {
        const char* tid;
        const char* cond;
        std::uint32_t majorid;
        int handled;
    } cases[] = {
        {"push", "cltid", 7, 1},
        {"push", "cltid", 8, 0},    // not one of the user's groups
        {"push", "keyword", 7, 0},  // a search result nobody asked for
        {"CLT_999", "cltid", 7, 0}, // the late answer to a request given up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tid) + " " + c.cond + " " + std::to_string(c.majorid));
        // Reset in each round, because the first case leaves "new" behind and the later ones must
        // show that the text stays as it was.
        GbkSafeCopy(manager.FindCluster(7, 5)->bulletin, sizeof manager.FindCluster(7, 5)->bulletin, "old");
        host.events.clear();
        EXPECT_EQ(Packet(Line(std::string("-tid '") + c.tid + "' -cmd 'qry' -cond '" + c.cond + "' -majorid '"
                              + std::to_string(c.majorid) + "' -minorid '5' -title 'Weavers' -bulletin 'new' "
                              + "-ownerid '20002' -nmember '2'")),
                  c.handled);
        EXPECT_STREQ(manager.FindCluster(7, 5)->bulletin, c.handled ? "new" : "old");
        EXPECT_EQ(host.Heard(CLUSTER_EVT_CLUSTER_CHANGED), c.handled == 1);
    }
}

TEST_F(ReplyTest, ApplicationsReachOnlyManagersAndInvitationsOnlyOutsiders)
{
    const std::string apply = Line("-tid 'a' -cmd 'apply' -majorid '7' -minorid '5' -uid '20009' -request 'go' "
                                   "-type 'txt' -content 'please'");
    EXPECT_EQ(Packet(apply), 0) << "a plain member ignores it";
    EXPECT_FALSE(host.Heard(CLUSTER_EVT_APPLY_RECEIVED));
    // Owning the group is enough to count as a manager, so the packet ignored a moment ago is now
    // handled.
    manager.FindCluster(7, 5)->ownerUid = kOwn;
    EXPECT_EQ(Packet(apply), 1);
    ASSERT_TRUE(host.Heard(CLUSTER_EVT_APPLY_RECEIVED));
    EXPECT_STREQ(host.events.back().notice.text, "please");
    // The notice carries the group's address as an integer, so it identifies the group only as
    // long as that record lives.
    EXPECT_EQ(host.events.back().notice.textGroup, reinterpret_cast<std::uintptr_t>(manager.FindCluster(7, 5)));

    const std::string longText(400, 'i');
    // The user is already in 7/5, so this invitation is turned down, while the one to the unknown
    // group 9/1 is heard. Its 400 characters arrive as 303.
    EXPECT_EQ(Packet(Line("-tid 'i' -cmd 'invite' -majorid '7' -minorid '5' -uid '20009' -content 'x'")), 0);
    EXPECT_EQ(Packet(Line("-tid 'i' -cmd 'invite' -majorid '9' -minorid '1' -uid '20009' -content '" + longText + "'")), 1);
    EXPECT_EQ(host.events.back().code, CLUSTER_EVT_INVITE_RECEIVED);
    EXPECT_EQ(std::strlen(host.events.back().notice.text), 303u) << "cut to what the notice holds";
    EXPECT_EQ(host.events.back().notice.subject, 20009u);
}

TEST_F(ReplyTest, ReceivedMessagesFollowTheGroupsReceiveType)
{
    ClusterRecord* group = manager.FindCluster(7, 5);
    const auto message = [&](const char* tid) {
        return Packet(Line(std::string("-tid '") + tid
                           + "' -cmd 'msg' -src '20003' -majorid '7' -minorid '5' -type 'txt' -timenow 't' -content 'c'"));
    };
    // Type 3 drops the message: it reaches neither the history nor the host.
    SetReceiveTypeOf(*group, 3);
    message("t3");
    EXPECT_TRUE(group->history.empty());
    EXPECT_FALSE(host.Heard(CLUSTER_EVT_GROUP_ACTIVE));

    // Type 2 keeps the message quietly. It waits in waitingMessages and already has its record
    // number in the store, and the host learns that the group is active but not that a message
    // came.
    SetReceiveTypeOf(*group, 2);
    message("t2");
    EXPECT_EQ(group->waitingMessages.size(), 1u);
    EXPECT_FALSE(host.Heard(CLUSTER_EVT_MESSAGE_RECEIVED));
    EXPECT_TRUE(host.Heard(CLUSTER_EVT_GROUP_ACTIVE));
    EXPECT_GE(group->waitingMessages.back()->storeRecordNumber, 0);

    SetReceiveTypeOf(*group, 0);
    message("t0");
    EXPECT_TRUE(host.Heard(CLUSTER_EVT_MESSAGE_RECEIVED));
    // These are t2 and t0; t3 left nothing behind.
    EXPECT_EQ(group->history.size(), 2u);

    host.events.clear();
    Packet(Line("-tid 'x' -cmd 'msg' -src '20099' -majorid '7' -minorid '5' -type 'txt' -timenow 't' -content 'c'"));
    EXPECT_TRUE(host.events.empty()) << "a sender who is no member is not heard";
}

TEST_F(ReplyTest, HeldPacketsWaitUntilTwoSecondsAfterTheLastMemberList)
{
    // Puts the manager back to the state of a login whose member lists are still to come.
    manager.m_pRuntime->ready = 0;
    manager.FindCluster(7, 5)->membersLoaded = 0;
    Packet(Line("-tid 'b' -cmd 'brd' -subcmd 'join' -majorid '7' -minorid '5' -uid '20004'"));
    EXPECT_EQ(manager.FindMember(7, 5, kNewcomer), nullptr);
    EXPECT_EQ(manager.m_pRuntime->heldPackets.size(), 1u);
    clock.Advance(5000);
    EXPECT_EQ(manager.FindMember(7, 5, kNewcomer), nullptr) << "nothing before the members are loaded";

    manager.SendMemberQuery(7, 5);
    // The end of the member list sets ready at once, but the held packets follow only 2000 ms
    // later: at 1999 the newcomer is still unknown, and one millisecond more lets the join
    // through.
    Ack(LastTid());
    EXPECT_EQ(manager.m_pRuntime->ready, 1u);
    clock.Advance(1999);
    EXPECT_EQ(manager.FindMember(7, 5, kNewcomer), nullptr);
    clock.Advance(1);
    EXPECT_NE(manager.FindMember(7, 5, kNewcomer), nullptr);
    EXPECT_TRUE(manager.m_pRuntime->heldPackets.empty());
}

// At the login a group whose member list never comes counts as loaded once its query goes, as a refused
// one does, so the held packets of every group come through.
TEST_F(ReplyTest, AnUnansweredMemberListAtTheLoginHoldsPacketsBackOnlyUntilItsRequestGoes)
{
    manager.m_pRuntime->ready = 0;
    manager.FindCluster(7, 5)->membersLoaded = 0;
    manager.SendMemberQuery(7, 5);
    Packet(Line("-tid 'b' -cmd 'brd' -subcmd 'join' -majorid '7' -minorid '5' -uid '20004'"));
    EXPECT_EQ(manager.m_pRuntime->heldPackets.size(), 1u);
    // The request outlives 115 seconds and is given up by 125. Only then does ready turn 1, and
    // the usual two seconds pass before the held join is heard.
    clock.Advance(115000);
    EXPECT_EQ(manager.m_pRuntime->ready, 0u) << "the request is still pending";
    clock.Advance(10000);
    EXPECT_EQ(manager.m_pRuntime->ready, 1u);
    clock.Advance(2000);
    EXPECT_NE(manager.FindMember(7, 5, kNewcomer), nullptr);
    EXPECT_TRUE(manager.m_pRuntime->heldPackets.empty());
}

// The server tells the others of a join at once, so their first words can come before the newcomer's
// member list names them: what names a member not known yet waits for the list, then is heard in the order
// it came; a join needs no list and is heard at once, though the list names the newcomer too.
TEST_F(ReplyTest, WhatComesForAJoinedGroupBeforeItsMemberListWaitsForTheList)
{
    // The packet bodies lack tid and group ids. The loop adds them, since each case has a group of
    // its own.
    const std::string message = "-cmd 'msg' -src '20009' -type 'txt' -timenow 't' -content 'hello all'";
    const std::string quit = "-cmd 'brd' -subcmd 'quit' -uid '20009'";
    const std::string destroy = "-cmd 'brd' -subcmd 'destroy' -uid '20009'";
    const std::string join = "-cmd 'brd' -subcmd 'join' -uid '20004' -status 'online'";
    struct Case {
        const char* name;
        std::vector<std::string> packets;
        // The expected events in the order they must come. Events with other codes are left out of
        // the comparison.
        std::vector<UINT> heard;
    } cases[] = {
        {"a message", {message}, {CLUSTER_EVT_MESSAGE_RECEIVED}},
        {"a message, then its sender leaves", {message, quit}, {CLUSTER_EVT_MESSAGE_RECEIVED, CLUSTER_EVT_MEMBER_QUIT}},
        {"the group is dissolved", {destroy}, {CLUSTER_EVT_CLUSTER_DESTROYED}},
        {"a newcomer", {join}, {CLUSTER_EVT_MEMBER_JOINED}},
    };
    std::uint32_t majorid = 900;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The number is raised first, so the cases run on groups 901 to 904 and none finds what an
        // earlier one left.
        const std::string ids = " -majorid '" + std::to_string(++majorid) + "' -minorid '1'";
        manager.SendJoin(majorid, 1, 0);
        Ack(LastTid());
        ASSERT_NE(manager.FindCluster(majorid, 1), nullptr);
        const auto sent = host.Sent();
        ASSERT_GE(sent.size(), 2u);
        // The accepted join sends two requests, the details and then the member list, so their
        // tids are read from the last two texts. The pushed packets have to arrive between the
        // answers to the two.
        const std::string details = FieldOf(sent[sent.size() - 2], "tid");
        const std::string members = FieldOf(sent.back(), "tid");
        ASSERT_EQ(FieldOf(sent.back(), "cmd"), "member");
        // Names 20009 as owner before the list does. A destroy counts only if the owner is a known
        // member, which is why the dissolved group has to wait for the list as well.
        Packet(Line("-tid '" + details + "' -cmd 'qry' -cond 'cltid'" + ids + " -title 'Yarn' -ownerid '20009'"));
        host.events.clear();
        for (const std::string& packet : c.packets)
            Packet(Line("-tid 'push' " + packet + ids));
        // The list also names 20004, whom the join case has already announced. A second
        // announcement would put the code into heard twice and fail the comparison.
        for (std::uint32_t uid : {20009u, kOwn, kNewcomer})
            Packet(Line("-tid '" + members + "' -cmd 'member'" + ids + " -uid '" + std::to_string(uid)
                        + "' -status 'online'"));
        Ack(members);
        std::vector<UINT> heard;
        for (const auto& event : host.events) {
            if (std::find(c.heard.begin(), c.heard.end(), event.code) != c.heard.end())
                heard.push_back(event.code);
        }
        EXPECT_EQ(heard, c.heard);
        // The clock has not moved in this test: for a joined group the packets come through with
        // the end of its list, without the two seconds of the login.
        EXPECT_TRUE(manager.m_pRuntime->heldPackets.empty());
    }
}

TEST_F(ReplyTest, AMemberListThatNeverComesHoldsTheJoinedGroupBackOnlyUntilItsRequestGoes)
{
    manager.SendJoin(9, 1, 0);
    Ack(LastTid());
    ASSERT_EQ(FieldOf(host.Sent().back(), "cmd"), "member");
    const std::string message =
        Line("-tid 'push' -cmd 'msg' -src '20009' -majorid '9' -minorid '1' -type 'txt' -timenow 't' -content 'c'");
    Packet(message);
    // The manager itself is ready here, so the packet is held on account of this one group, whose
    // list is still pending.
    EXPECT_EQ(manager.m_pRuntime->heldPackets.size(), 1u);
    clock.Advance(115000);
    EXPECT_EQ(manager.m_pRuntime->heldPackets.size(), 1u) << "the request is still pending";
    clock.Advance(10000);
    // Giving the request up releases the packet, yet the message is not heard: without the list,
    // 20009 is no member, and messages from strangers are dropped.
    EXPECT_TRUE(manager.m_pRuntime->heldPackets.empty());
    EXPECT_FALSE(host.Heard(CLUSTER_EVT_MESSAGE_RECEIVED)) << "its sender is still no known member";
    Packet(message);
    EXPECT_TRUE(manager.m_pRuntime->heldPackets.empty()) << "later packets are not held";
}

// Sets up no group and leaves ready alone, so each test goes through the start itself.
class StartUpTest : public ManagerTest {};

TEST_F(StartUpTest, AUserWithoutGroupsIsReadyTwoSecondsAfterTheListIsAccepted)
{
    Start(kOwn);
    manager.RequestClusterList();
    // An invitation concerns no group of the user, but it too is held until the start is over.
    // With no group listed there is no member list to wait for, so the two seconds run from the
    // accepted list request.
    Packet("CLT -tid 'i' -cmd 'invite' -majorid '9' -minorid '1' -uid '20009' -content 'x'\n");
    EXPECT_FALSE(host.Heard(CLUSTER_EVT_INVITE_RECEIVED));
    Ack(LastTid());
    clock.Advance(1999);
    EXPECT_FALSE(host.Heard(CLUSTER_EVT_INVITE_RECEIVED));
    clock.Advance(1);
    EXPECT_TRUE(host.Heard(CLUSTER_EVT_INVITE_RECEIVED));
}

TEST_F(StartUpTest, ListedGroupsAreAddedAskedAboutAndTheirMembersDetailsFetched)
{
    Start(kOwn);
    manager.RequestClusterList();
    const std::string list = LastTid();
    Packet("CLT -tid '" + list + "' -cmd 'qry' -cond 'list' -majorid '7' -minorid '5'\n");
    ASSERT_NE(manager.FindCluster(7, 5), nullptr);
    EXPECT_TRUE(host.Heard(CLUSTER_EVT_CLUSTER_FOUND));
    const auto sent = host.Sent();
    // The list request itself, then the details query and the member query for the one group
    // listed.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(FieldOf(sent[1], "cond"), "cltid");
    EXPECT_EQ(FieldOf(sent[2], "cmd"), "member");
    const std::string query = FieldOf(sent[1], "tid");
    const std::string members = FieldOf(sent[2], "tid");
    Packet("CLT -tid '" + query + "' -cmd 'qry' -cond 'cltid' -majorid '7' -minorid '5' -title 'Weavers' "
           "-ownerid '20002' -max '50' -nmember '2'\n");
    EXPECT_STREQ(manager.FindCluster(7, 5)->title, "Weavers");
    EXPECT_EQ(manager.FindCluster(7, 5)->ownerUid, kOwner);
    for (std::uint32_t uid : {kOwner, kOwn})
        Packet("CLT -tid '" + members + "' -cmd 'member' -majorid '7' -minorid '5' -uid '" + std::to_string(uid)
               + "' -status 'online'\n");
    EXPECT_EQ(manager.FindCluster(7, 5)->members.size(), 2u);
    Ack(members);
    // The worker asks for each member's details, then for the online states and the vice-managers.
    ASSERT_TRUE(vortest::WaitFor([&] {
        // The query for the vice-managers is the worker's last request, so once it shows up
        // everything before it has been sent and the tail can be compared.
        const auto texts = host.Sent();
        return !texts.empty() && FieldOf(texts.back(), "subcmd") == "list";
    }));
    std::vector<std::string> tail;
    // INF requests are labelled by the uid they ask about, to tell the members apart; the others
    // go by their command.
    for (const std::string& text : host.Sent())
        tail.push_back(text.substr(0, 3) == "INF" ? "INF " + FieldOf(text, "uid") : FieldOf(text, "cmd"));
    EXPECT_EQ(std::vector<std::string>(tail.end() - 4, tail.end()),
              (std::vector<std::string>{"INF 20002", "INF 10001", "online", "vicemanager"}));
    EXPECT_EQ(manager.m_pRuntime->ready, 1u);

    UserInfoRecord details;
    details.user.uid = kOwner;
    SetRecordText(details.user.nick, "weaver");
    // Fourth from the end is the INF for 20002, as the comparison above has shown. Its tid ties
    // the details to that request.
    const std::string inf = FieldOf(*(host.Sent().end() - 4), "tid");
    GbkSafeCopy(details.tid, sizeof details.tid, inf.c_str());
    GbkSafeCopy(details.message, sizeof details.message, "INF -tid 't' -uid '20002' -nick 'weaver'\n");
    EXPECT_EQ(manager.OnMemberDetails(&details), 1);
    EXPECT_STREQ(manager.FindMember(7, 5, kOwner)->nick, "weaver");
    EXPECT_TRUE(host.Heard(CLUSTER_EVT_MEMBER_DETAILS));
}

TEST_F(StartUpTest, AManagerGoingAwayWaitsForItsWorkerWhileServingIt)
{
    // This test does not call Start, so it fills in the user's record itself. The manager is
    // handed its address.
    own.uid = kOwn;
    auto other = std::make_unique<ClusterManager>();
    other->Initialize(kOwn, &own, WM_CLUSTER_EVENT, 0, host.hwnd());
    auto group = Group(7, 5, kOwner);
    // Forty members besides the owner give the worker a long row of requests, so that it is likely
    // still busy when the manager goes.
    for (std::uint32_t uid = 30000; uid < 30040; ++uid)
        group->members.Append(Member(uid));
    other->AddCluster(std::move(group));
    other->SendMemberQuery(7, 5);
    // Built by hand because the acknowledgement has to go to this second manager.
    ServerReplyRecord reply;
    GbkSafeCopy(reply.tid, sizeof reply.tid, LastTid().c_str());
    ASSERT_EQ(other->OnRequestAck(&reply), 1);
    // The worker waits on this thread for each request it hands the host; going away serves it to its end.
    other.reset();
    EXPECT_FALSE(host.Sent().empty());
}

} // namespace
