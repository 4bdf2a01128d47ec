/*
 * Drives a ClusterManager and checks what it sends, keeps and answers. The fixture's host window
 * records the events, the prompter records questions and gives the prepared answers, and the clock
 * moves the tick count and the timers by hand. A test calls the manager, then reads host.Sent(),
 * prompter.Questions() or the manager's fields. Start() ties the manager to the host window and
 * comes before a check of sent text; the group walks work without it.
 */
#include "GroupTestSupport.h"

#include "ClusterChatWebPage.h"
#include "CommandMessage.h"
#include "GroupStore.h"
#include "ServerEvents.h"

using namespace grouptest;

namespace {

// Distinct uids show which role a record or message belongs to. kStranger is left out of group
// 7/5, which the role tests share.
constexpr std::uint32_t kOwner = 10001;
constexpr std::uint32_t kVice = 10002;
constexpr std::uint32_t kOtherVice = 10003;
constexpr std::uint32_t kMember = 10004;
constexpr std::uint32_t kStranger = 10009;

std::string TidOf(const std::string& text)
{
    char tid[CMD_MSG_VALUE_BUFFER_SIZE] = {};
    CommandMessageGetField(text.c_str(), "tid", tid, sizeof tid);
    return tid;
}

} // namespace

class SequenceTest : public ManagerTest {};

TEST_F(SequenceTest, RunsFromOneAndWrapsToZeroAfterTheLastEightDigitNumber)
{
    EXPECT_EQ(manager.NextSequence(), 1u);
    EXPECT_EQ(manager.NextSequence(), 2u);
    // Sets the counter just short of its end: the next calls give 99999999, 0 and 1. The wrap
    // keeps a tid's number within eight digits.
    manager.m_sequence = 99999998;
    EXPECT_EQ(manager.NextSequence(), 99999999u);
    EXPECT_EQ(manager.NextSequence(), 0u);
    EXPECT_EQ(manager.NextSequence(), 1u);
}

TEST_F(SequenceTest, RequestsInARowCarryTidsOneApart)
{
    Start();
    manager.m_sequence = 99999998;
    manager.RequestClusterList();
    manager.RequestClusterList();
    manager.RequestClusterList();
    const auto sent = host.Sent();
    ASSERT_EQ(sent.size(), 3u);
    // Comparing the first message whole fixes the field order and the closing newline; for the
    // others the tid is enough.
    EXPECT_EQ(sent[0], "CLT -tid 'CLT_99999999' -cmd 'qry' -cond 'list'\n");
    EXPECT_EQ(TidOf(sent[1]), "CLT_0");
    EXPECT_EQ(TidOf(sent[2]), "CLT_1");
}

class RequestTimerTest : public ManagerTest {};

TEST_F(RequestTimerTest, AnUnansweredRequestGoesSilentlyAtTheFirstTickTwoMinutesAfterItWasSent)
{
    Start();
    // Puts the sending between two ticks: the request passes its 120 s at 122 s, where no tick
    // falls, so the tick at 125 s is the one that drops it.
    clock.Advance(2000);
    ASSERT_EQ(manager.RequestClusterList(), 1);
    const std::string tid = TidOf(host.Sent().at(0));
    // Ticks every 5 s from the initialisation: at 120 s the request is 118 s old, at 125 s 123 s old.
    clock.Advance(118000);
    EXPECT_NE(manager.FindPendingRequest(tid.c_str()), nullptr);
    clock.Advance(5000);
    EXPECT_EQ(manager.FindPendingRequest(tid.c_str()), nullptr);
    EXPECT_EQ(host.events.size(), 1u) << "the host hears nothing of the dropped request";
    EXPECT_TRUE(prompter.Questions().empty());
    ServerReplyRecord late;
    std::strcpy(late.tid, tid.c_str());
    EXPECT_EQ(manager.OnRequestAck(&late), 0) << "a late answer finds nothing";
}

TEST_F(RequestTimerTest, ARequestWithItsOwnTimeoutGoesWhenThatHasPassed)
{
    Start();
    auto request = std::make_unique<ClusterPacket>();
    std::strcpy(request->tid, "CLT_77");
    // The request skips the normal sending, so its time is filled in here. With a limit of 9000 ms
    // it outlives the tick at age 5000 and goes at age 10000.
    request->sentTick = GetTickCount();
    request->timeout = 9000;
    manager.AddPendingRequest(std::move(request));
    clock.Advance(5000);
    EXPECT_NE(manager.FindPendingRequest("CLT_77"), nullptr);
    clock.Advance(5000);
    EXPECT_EQ(manager.FindPendingRequest("CLT_77"), nullptr);
}

TEST_F(RequestTimerTest, EachManagersTimerDropsItsOwnExpiredRequests)
{
    Start();
    // Both managers hold a request under the same tid, and one 5 s tick is past both limits of
    // 1000 ms. A timer that served just one manager would leave the other's request in place.
    ClusterManager later;
    later.Initialize(kStranger, nullptr, WM_CLUSTER_EVENT, 0, host.hwnd());
    for (ClusterManager* each : {&manager, &later}) {
        auto request = std::make_unique<ClusterPacket>();
        std::strcpy(request->tid, "CLT_5");
        request->sentTick = GetTickCount();
        request->timeout = 1000;
        each->AddPendingRequest(std::move(request));
    }
    clock.Advance(5000);
    EXPECT_EQ(manager.FindPendingRequest("CLT_5"), nullptr) << "the first manager's ticks are its own";
    EXPECT_EQ(later.FindPendingRequest("CLT_5"), nullptr);
}

TEST_F(RequestTimerTest, TheTickCountWrappingDoesNotDropAFreshRequest)
{
    // The count starts 4096 ms before the 32-bit wrap, so after 10000 ms it reads 5904. The
    // unsigned difference is still 10000, far under two minutes. wrapping is declared after
    // nearWrap and so is destroyed while the time source still exists.
    CFakeTimerSource nearWrap(0xFFFFF000);
    ClusterManager wrapping;
    wrapping.Initialize(kOwner, &own, WM_CLUSTER_EVENT, 0, host.hwnd());
    wrapping.RequestClusterList();
    nearWrap.Advance(10000);
    EXPECT_EQ(wrapping.m_pendingRequests.size(), 1u);
}

class InitializeTest : public ManagerTest {};

TEST_F(InitializeTest, AUidOfTwoToTheThirtyFirstKeepsTheValuesOnlyAndStartsNothing)
{
    // The lowest uid with the top bit set, negative as a signed 32-bit number. Initialize answers
    // 0 and keeps the plain values, but the own record stays null though &own was passed, and no
    // timer runs.
    const std::uint32_t uid = 0x80000000u;
    EXPECT_EQ(manager.Initialize(uid, &own, WM_CLUSTER_EVENT, 1, host.hwnd()), 0);
    EXPECT_EQ(manager.m_ownUid, uid);
    EXPECT_EQ(manager.m_hostWindow, host.hwnd());
    EXPECT_EQ(manager.m_hostMessage, WM_CLUSTER_EVENT);
    EXPECT_EQ(manager.m_storeStale, 1u);
    EXPECT_EQ(manager.m_pOwnRecord, nullptr);
    EXPECT_EQ(clock.ActiveTimers(), 0u);
    EXPECT_FALSE(VormmngFlushGroupSettings(uid)) << "no table was opened";
    EXPECT_FALSE(VormmngFlushGroupMessages(uid));
}

TEST_F(InitializeTest, OpensTheFourTablesStartsTheTimerAndTheDestructorUndoesBoth)
{
    {
        // The inner scope ends local's life, so the checks after it see what the destructor did.
        // The count of one timer also shows that the fixture's manager, not started here, runs
        // none.
        ClusterManager local;
        local.Initialize(kOwner, &own, WM_CLUSTER_EVENT, 0, host.hwnd());
        EXPECT_EQ(clock.ActiveTimers(), 1u);
        for (auto flush : {VormmngFlushGroupSettings, VormmngFlushGroupMembers, VormmngFlushGroupInfo,
                           VormmngFlushGroupMessages})
            EXPECT_TRUE(flush(kOwner));
    }
    EXPECT_EQ(clock.ActiveTimers(), 0u);
    for (auto flush : {VormmngFlushGroupSettings, VormmngFlushGroupMembers, VormmngFlushGroupInfo,
                       VormmngFlushGroupMessages})
        EXPECT_FALSE(flush(kOwner));
}

TEST_F(InitializeTest, WithoutAHostWindowANotificationAnswersMinusOneAndTheRequestStillWaits)
{
    // Start() has not run, so the manager has no host window yet. The request answers 1 and stays
    // in the list even though the notification fails.
    EXPECT_EQ(manager.NotifyHost(CLUSTER_EVT_TOOLBAR, nullptr), -1);
    EXPECT_EQ(manager.RequestClusterList(), 1);
    EXPECT_EQ(manager.m_pendingRequests.size(), 1u);
    Start();
    EXPECT_EQ(manager.NotifyHost(CLUSTER_EVT_TOOLBAR, nullptr), 7) << "the host's answer comes back";
}

TEST_F(InitializeTest, PictureServerAndWebPageKeepWhatFits)
{
    // Overlong text is cut and not refused: 200 characters leave 127, and 400 leave 299.
    const std::string longAddress(200, 'a');
    manager.SetPictureServer(longAddress.c_str(), 8080);
    EXPECT_EQ(std::strlen(manager.m_pictureServer), 127u);
    EXPECT_EQ(manager.m_pictureServerPort, 8080u);
    const std::string longPage(400, 'p');
    SetClusterChatWebPage(1, longPage.c_str());
    EXPECT_EQ(GetClusterChatWebPage().flag, 1u);
    EXPECT_EQ(std::strlen(GetClusterChatWebPage().address), 299u);
    // The web page is set through free functions and outlives the fixture, so the flag is put back
    // for the tests that follow.
    SetClusterChatWebPage(0, "");
}

TEST_F(InitializeTest, ConstructionSetsTheSpecifiedStartValues)
{
    EXPECT_EQ(manager.m_sendKeyMode, 1u);
    EXPECT_EQ(manager.m_sequence, 0u);
    ASSERT_NE(manager.m_pRuntime, nullptr);
    EXPECT_EQ(manager.m_pRuntime->frameColour, RGB(57, 142, 206));
    EXPECT_EQ(manager.m_pRuntime->bandColour, RGB(181, 199, 239));
    EXPECT_EQ(manager.m_pRuntime->backgroundColour, RGB(222, 231, 255));
    EXPECT_EQ(manager.m_pRuntime->boxColour, RGB(239, 243, 255));
    EXPECT_EQ(manager.m_pRuntime->defaultReceiveType, 1u);
    EXPECT_EQ(manager.m_pRuntime->ready, 0u);
}

class RequestRoadTest : public ManagerTest {};

TEST_F(RequestRoadTest, ARequestIsPendingBeforeTheHostSeesIt)
{
    Start();
    int answered = -1;
    // The reply is given inside the host's own call, before RequestClusterList has returned, so it
    // finds its request only if that was listed ahead of the notification.
    host.onEvent = [&](const HostWindow::Event& event) {
        ServerReplyRecord reply;
        std::strcpy(reply.tid, TidOf(event.text).c_str());
        answered = manager.OnRequestAck(&reply);
    };
    ASSERT_EQ(manager.RequestClusterList(), 1);
    EXPECT_EQ(answered, 1) << "an answer within the host's call finds its request";
    EXPECT_TRUE(manager.m_pendingRequests.empty());
}

TEST_F(RequestRoadTest, AFieldThatDoesNotFitSendsNothingAndLeavesNothingPending)
{
    Start();
    manager.AddCluster(Group(7, 5, kOwner));
    // 700 characters are more than the invitation's text may hold, so nothing is sent. A pending
    // entry left behind would wait for an answer to a message that never went out.
    const std::string longText(700, 'x');
    EXPECT_EQ(manager.SendInvite(7, 5, kStranger, longText.c_str(), nullptr, 0), 0);
    EXPECT_TRUE(host.events.empty());
    EXPECT_TRUE(manager.m_pendingRequests.empty());
}

TEST_F(RequestRoadTest, RefusalAndUnknownTidsEndAsTheyShould)
{
    Start();
    manager.RequestClusterList();
    const std::string tid = TidOf(host.Sent().at(0));
    // The unknown tids come while a real request waits: the count of 1 afterwards shows that
    // neither call removed the wrong one.
    ServerReplyRecord other;
    std::strcpy(other.tid, "CLT_999");
    EXPECT_EQ(manager.OnRequestNak(&other), 0);
    EXPECT_EQ(manager.RemovePendingRequest("CLT_999"), 0);
    EXPECT_EQ(manager.m_pendingRequests.size(), 1u);
    ServerReplyRecord refusal;
    std::strcpy(refusal.tid, tid.c_str());
    refusal.value = 1;
    EXPECT_EQ(manager.OnRequestNak(&refusal), 1);
    EXPECT_TRUE(manager.m_pendingRequests.empty());
    EXPECT_EQ(manager.OnRequestAck(nullptr), 0);
}

TEST_F(RequestRoadTest, UnknownAndEarlyPacketsAnswerOneAndLeaveTheGroupsAlone)
{
    Start();
    // The block is zeroed, so apart from cmd its fields are empty. A bare "brd", an unknown
    // command and a null packet must make no group.
    auto block = std::make_unique<ClusterPacketBlock>();
    *block = ClusterPacketBlock{};
    std::strcpy(block->packet.cmd, "brd");
    EXPECT_EQ(manager.OnClusterPacket(&block->packet), 1);
    std::strcpy(block->packet.cmd, "nonsense");
    EXPECT_EQ(manager.OnClusterPacket(&block->packet), 1);
    EXPECT_EQ(manager.OnClusterPacket(nullptr), 1);
    EXPECT_TRUE(manager.m_clusters.empty());
}

// The walks of the host over the groups and of exports 17/20 and 18/21.
class WalkTest : public ManagerTest {};

TEST_F(WalkTest, TheHostsWalkVisitsEveryGroupOnceInListOrder)
{
    EXPECT_EQ(manager.GetFirstCluster(nullptr), nullptr);
    for (std::uint32_t minor : {1, 2, 3})
        manager.AddCluster(Group(7, minor, kOwner));
    std::vector<std::uint32_t> seen;
    // GetFirstCluster starts the walk and GetClusterAt hands out the next group. The place is kept
    // in the manager, not by the caller, so after the end another call still gives null.
    for (ClusterRecord* group = manager.GetFirstCluster(nullptr); group; group = manager.GetClusterAt(nullptr))
        seen.push_back(group->minorid);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(manager.GetClusterAt(nullptr), nullptr);
}

TEST_F(WalkTest, AGroupRemovedUnderTheWalkIsNeverHandedOut)
{
    for (std::uint32_t minor : {1, 2, 3})
        manager.AddCluster(Group(7, minor, kOwner));
    ASSERT_EQ(manager.GetFirstCluster(nullptr)->minorid, 1u);
    // The walk stands on group 2, which goes.
    EXPECT_EQ(manager.RemoveCluster(7, 2), 1);
    // The place had moved on to group 2 when group 1 was handed out, so the removal must push it
    // to group 3 or the walk would follow a removed record.
    ClusterRecord* next = manager.GetClusterAt(nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->minorid, 3u);
    EXPECT_EQ(manager.GetClusterAt(nullptr), nullptr);
}

TEST_F(WalkTest, MemberAndPendingMessageWalksKeepTheirOwnPlaces)
{
    manager.AddCluster(Group(7, 1, kOwner, {kVice}, {kMember}));
    auto sent = std::make_unique<ClusterMessageRecord>();
    std::strcpy(sent->tid, "CLT_5");
    manager.FindCluster(7, 1)->sentMessages.Append(std::move(sent));

    // The calls of the two walks are interleaved: the message walk starts and ends while the
    // member walk is under way, and the members still come as owner, vice, member.
    EXPECT_EQ(manager.GetFirstMember(7, 1, nullptr)->uid, kOwner);
    EXPECT_STREQ(manager.GetFirstPendingMessage(7, 1, nullptr)->tid, "CLT_5");
    EXPECT_EQ(manager.GetMemberAt(7, 1, nullptr)->uid, kVice);
    EXPECT_EQ(manager.GetPendingMessageAt(7, 1, nullptr), nullptr);
    EXPECT_EQ(manager.GetMemberAt(7, 1, nullptr)->uid, kMember);
    EXPECT_EQ(manager.GetMemberAt(7, 1, nullptr), nullptr);
    EXPECT_EQ(manager.GetFirstMember(7, 9, nullptr), nullptr) << "unknown group";
    EXPECT_EQ(manager.GetMemberAt(7, 9, nullptr), nullptr);
}

TEST_F(WalkTest, LookupsTellGroupsOfOneMajorIdApartAndFindOwnersAndMembers)
{
    EXPECT_EQ(manager.FindCluster(7, 1), nullptr);
    manager.AddCluster(Group(7, 1, kOwner, {}, {kMember}));
    manager.AddCluster(Group(7, 2, kVice));
    EXPECT_EQ(manager.FindCluster(7, 2)->ownerUid, kVice);
    EXPECT_EQ(manager.LookupCluster(7, 1), manager.FindClusterLocked(7, 1));
    EXPECT_EQ(manager.GetOwner(7, 1)->uid, kOwner);
    EXPECT_EQ(manager.FindMember(7, 1, kMember)->uid, kMember);
    EXPECT_EQ(manager.FindMember(7, 2, kMember), nullptr);
    EXPECT_EQ(manager.GetOwner(8, 1), nullptr);
}

// Exports 30, 11, 12 and 48 by the role of the signed-in user.
class RoleTest : public ManagerTest {
protected:
    void SetUp() override
    {
        // One owner, two vices and a plain member cover the roles; the second vice lets a test set
        // vice against vice.
        Start(kOwner);
        manager.AddCluster(Group(7, 5, kOwner, {kVice, kOtherVice}, {kMember}));
    }
    // Changes the uid and nothing else, so the tests rely on the manager judging the role from
    // m_ownUid at each call.
    void SignInAs(std::uint32_t uid) { manager.m_ownUid = uid; }
};

TEST_F(RoleTest, InviteAnswersByRoleAndMembership)
{
    struct Case {
        std::uint32_t signedIn;
        std::uint32_t majorid;
        std::uint32_t invited;
        int sendFlag;
        int result;
        bool sends;
    };
    // Unknown group 8 gives -1 and a plain member's invitation -2. Inviting someone already in the
    // group gives 0 without a message when sendFlag is 0, and -3 when it is 1. A stranger's
    // invitation also gives 0 but is sent, so the result alone does not tell the two apart.
    const Case cases[] = {
        {kOwner, 8, kStranger, 1, -1, false},  {kMember, 7, kStranger, 1, -2, false},
        {kOwner, 7, kMember, 0, 0, false},     {kVice, 7, kMember, 0, 0, false},
        {kOwner, 7, kMember, 1, -3, false},    {kVice, 7, kStranger, 1, 0, true},
        {kOwner, 7, kStranger, 1, 0, true},
    };
    for (const Case& c : cases) {
        SignInAs(c.signedIn);
        host.events.clear();
        EXPECT_EQ(manager.InviteUser(c.majorid, 5, c.invited, "come", c.sendFlag), c.result)
            << c.signedIn << " invites " << c.invited;
        EXPECT_EQ(host.Sent().size(), c.sends ? 1u : 0u) << c.signedIn << " invites " << c.invited;
    }
    // The events were cleared for each case, so this is the message of the last one. The text is
    // cut at " -cmd" to leave out the tid, whose number depends on the requests before it.
    const std::string sent = host.Sent().at(0);
    EXPECT_EQ(sent.substr(sent.find(" -cmd")),
              " -cmd 'invite' -majorid '7' -minorid '5' -dst '10009' -content 'come'\n");
}

TEST_F(RoleTest, RemoveMemberAsksOnlyWhereTheRoleAllowsAndSendsUnlessNo)
{
    struct Case {
        std::uint32_t signedIn;
        std::uint32_t removed;
        int answer;
        bool asks;
        bool sends;
    };
    // The first six cases end without a question: the owner as target, vice against vice, a plain
    // member acting, and a uid outside the group. The last three are asked, and IDNO is the answer
    // that sends nothing.
    const Case cases[] = {
        {kOwner, kOwner, IDYES, false, false},     {kVice, kOwner, IDYES, false, false},
        {kVice, kOtherVice, IDYES, false, false},  {kMember, kStranger, IDYES, false, false},
        {kMember, kVice, IDYES, false, false},     {kOwner, kStranger, IDYES, false, false},
        {kOwner, kVice, IDYES, true, true},        {kVice, kMember, IDNO, true, false},
        {kVice, kMember, IDYES, true, true},
    };
    for (const Case& c : cases) {
        SignInAs(c.signedIn);
        host.events.clear();
        // Questions pile up over the cases while events are cleared, hence the difference. An
        // answer is prepared just where a question is expected.
        const std::size_t asked = prompter.Questions().size();
        if (c.asks)
            prompter.AnswerMessageBox(c.answer);
        manager.RemoveMember(7, 5, c.removed, nullptr);
        EXPECT_EQ(prompter.Questions().size() - asked, c.asks ? 1u : 0u) << c.signedIn << " removes " << c.removed;
        EXPECT_EQ(host.Sent().size(), c.sends ? 1u : 0u) << c.signedIn << " removes " << c.removed;
    }
    // Belongs to the last case, vice removes member. Group 7/5 is shown as 705, the minorid with
    // two digits, and MB_DEFBUTTON2 puts the default on No.
    const auto& question = prompter.Questions().back();
    EXPECT_EQ(question.text, QStringLiteral("确认要从群 705 中删除 nick10004 吗？"));
    EXPECT_EQ(question.caption, QStringLiteral("删除成员"));
    EXPECT_EQ(question.type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    const std::string sent = host.Sent().at(0);
    EXPECT_EQ(sent.substr(sent.find(" -cmd")), " -cmd 'delete' -uid '10004' -majorid '7' -minorid '5'\n");
}

TEST_F(RoleTest, DestroyIsTheOwnersAndQuitEveryoneElses)
{
    struct Case {
        std::uint32_t signedIn;
        bool destroy;
        const char* sentTail; // nullptr: nothing asked, nothing sent
    };
    // A vice cannot destroy and the owner cannot quit; both end without a question.
    const Case cases[] = {
        {kVice, true, nullptr},
        {kOwner, false, nullptr},
        {kOwner, true, " -cmd 'destroy' -majorid '7' -minorid '5'\n"},
        {kMember, false, " -cmd 'quit' -src '10004' -majorid '7' -minorid '5'\n"},
    };
    for (const Case& c : cases) {
        SignInAs(c.signedIn);
        host.events.clear();
        const std::size_t asked = prompter.Questions().size();
        if (c.sentTail)
            prompter.AnswerMessageBox(IDYES);
        if (c.destroy)
            manager.DestroyCluster(7, 5, nullptr);
        else
            manager.QuitCluster(7, 5, nullptr);
        EXPECT_EQ(prompter.Questions().size() - asked, c.sentTail ? 1u : 0u);
        if (!c.sentTail) {
            EXPECT_TRUE(host.Sent().empty());
            continue;
        }
        ASSERT_EQ(host.Sent().size(), 1u);
        const std::string sent = host.Sent().at(0);
        EXPECT_EQ(sent.substr(sent.find(" -cmd")), c.sentTail);
    }
    EXPECT_EQ(prompter.Questions()[prompter.Questions().size() - 2].text, QStringLiteral("确认要注销群 705 吗？"));
    EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("确认要退出群 705 吗？"));
    EXPECT_EQ(prompter.Questions().back().caption, QStringLiteral("退出群"));
}

TEST_F(RoleTest, WhileTheHostSendsAFileToTheGroupEachActionIsRefusedWithItsText)
{
    QWidget fileSend;
    // The open window alone causes the refusals, for the tests above allow these roles the same
    // actions. The owner may not quit, hence the change of user before the third call.
    manager.FindCluster(7, 5)->fileSendWindow = &fileSend;
    manager.RemoveMember(7, 5, kMember, nullptr);
    manager.DestroyCluster(7, 5, nullptr);
    SignInAs(kMember);
    manager.QuitCluster(7, 5, nullptr);
    EXPECT_TRUE(host.Sent().empty());
    ASSERT_EQ(prompter.Questions().size(), 3u);
    EXPECT_EQ(prompter.Questions()[0].text,
              QStringLiteral("您正在向群中在线好友群发文件，请等待发送完成并关闭群发文件窗口后再删除此人。"));
    EXPECT_EQ(prompter.Questions()[1].caption, QStringLiteral("注销群"));
    EXPECT_EQ(prompter.Questions()[2].text,
              QStringLiteral("您正在向群中在线好友群发文件，请等待发送完成并关闭群发文件窗口后再退出此群。"));
    for (const auto& question : prompter.Questions())
        EXPECT_EQ(question.type, MB_OK | MB_ICONQUESTION);
}

TEST_F(RoleTest, OnlineRefreshMarksEveryMemberLoggedOutAndNotesTheTime)
{
    // Moves the tick away from its value at set-up, so that an old time stamp could not pass the
    // check below.
    clock.Advance(3000);
    EXPECT_EQ(manager.RefreshOnlineStates(8, 5), 0);
    EXPECT_EQ(manager.RefreshOnlineStates(7, 5), 1);
    ClusterRecord* group = manager.FindCluster(7, 5);
    for (const auto& member : group->members)
        EXPECT_STREQ(member->status, "logout");
    EXPECT_EQ(group->onlineRefreshTick, GetTickCount());
    const std::string sent = host.Sent().at(0);
    EXPECT_EQ(sent.substr(sent.find(" -cmd")), " -cmd 'online' -majorid '7' -minorid '5'\n");
}

TEST_F(RoleTest, MemberUpdatesReachEveryGroupOfTheUserWithOneNoticeEach)
{
    // kMember is now in 7/5 and 9/1, so each update makes two notices: two for the profile, none
    // for null, two for the signature, four in all.
    manager.AddCluster(Group(9, 1, kStranger, {}, {kMember}));
    UserRecord profile;
    profile.uid = kMember;
    SetRecordText(profile.nick, "renamed");
    SetRecordText(profile.extraText, "password");
    profile.presenceClass = kPresenceAvailable;
    manager.UpdateMemberRecord(&profile);
    manager.UpdateMemberRecord(nullptr);
    manager.UpdateMemberSignature(kMember, "sig", "signature text");
    ASSERT_EQ(host.events.size(), 4u);
    EXPECT_EQ(host.events[0].code, CLUSTER_EVT_MEMBER_UPDATED);
    EXPECT_EQ(host.events[0].notice.majorid, 7u);
    EXPECT_EQ(host.events[1].notice.majorid, 9u);
    const UserRecord* member = manager.FindMember(9, 1, kMember);
    // The notice carries the address of that group's own member record, not of the profile passed
    // in.
    EXPECT_EQ(host.events[1].notice.subject, reinterpret_cast<std::uintptr_t>(member));
    EXPECT_STREQ(member->nick, "renamed");
    EXPECT_STREQ(member->extraText, "") << "the host's secret stays with the host";
    // The profile said available, yet the record stays logged out: presence is not taken over from
    // a profile update.
    EXPECT_EQ(member->presenceClass, kPresenceLoggedOut);
    EXPECT_STREQ(member->signName, "sig");
    EXPECT_STREQ(manager.FindMember(7, 5, kMember)->signContent, "signature text");
}

// Each export keeps its one window of a kind and a second call raises it; a group the user is not in gets
// no chat window and no invite dialog.
TEST_F(RoleTest, WindowExportsKeepOneWindowOfAKindAndRefuseUnknownGroups)
{
    EXPECT_EQ(windows.OpenChatWindow(8, 5), 0);
    EXPECT_EQ(windows.ShowInviteDlg(8, 5, kStranger), -1);
    EXPECT_TRUE(windows.m_inviteDlg.isNull());
    EXPECT_EQ(windows.ShowInviteDlg(7, 5, kStranger), 0);
    const QWidget* invite = windows.m_inviteDlg.data();
    EXPECT_EQ(windows.ShowInviteDlg(7, 5, 0), 0);
    EXPECT_EQ(windows.m_inviteDlg.data(), invite);
    windows.ShowCreateDlg();
    const QWidget* create = windows.m_createDlg.data();
    windows.ShowCreateDlg();
    EXPECT_EQ(windows.m_createDlg.data(), create);
    windows.ShowFindDlg();
    const QWidget* find = windows.m_findDlg.data();
    windows.ShowFindDlg();
    EXPECT_EQ(windows.m_findDlg.data(), find);
    windows.ShowInfoSheet(7, 5);
    const QWidget* sheet = manager.FindCluster(7, 5)->infoSheet.data();
    ASSERT_NE(sheet, nullptr);
    windows.ShowInfoSheet(7, 5);
    EXPECT_EQ(manager.FindCluster(7, 5)->infoSheet.data(), sheet);
    windows.ShowInfoSheet(8, 5);
    windows.CreateInfoSheet();
    ASSERT_FALSE(windows.m_hiddenInfoSheet.isNull());
    EXPECT_FALSE(windows.m_hiddenInfoSheet->isVisible());
    // None of the calls above may have opened a chat window, and a group the user is already in is
    // not opened as an unlisted one.
    EXPECT_TRUE(windows.m_windows.empty());
    EXPECT_EQ(manager.OpenUnlistedCluster(7, 5, "x"), 0);
}

TEST_F(RoleTest, AnOpenChatWindowIsRaisedInsteadOfMadeAgain)
{
    // A new widget starts hidden, so being visible afterwards proves that the call showed this
    // very one.
    QWidget window;
    manager.FindCluster(7, 5)->chatWindow = &window;
    EXPECT_EQ(windows.OpenChatWindow(7, 5), 1);
    EXPECT_TRUE(window.isVisible());
}
