/*
 * Drives one conference window through the inputs it gets in use (meeting records, window
 * messages, menu commands, mouse and keys) and reads the result from its widgets, its counters and
 * the text log of a fake host. Timers move when a case advances them and message boxes take
 * scripted answers, so timeouts and questions run without waiting. The fixtures build on one
 * another: the base opens the room, later ones add members, show the window, and then open video
 * tiles or work on the side page. Several clear the host log at the end of their setup, so log
 * checks cover what the case itself caused. Work the window queues has to be run by hand before
 * its effect can be checked.
 */
#include "BitmapRgnButton.h"
#include "BitmapSliderCtrl.h"
#include "BulletinPage.h"
#include "ChatRichEd.h"
#include "CpuMeterWnd.h"
#include "CustomTabCtrl.h"
#include "FakeMeetingHost.h"
#include "HoverIconButton.h"
#include "MeetFullScreenDlg.h"
#include "MeetVideoZoomDlg.h"
#include "FakeTimerSource.h"
#include "GbkText.h"
#include "PeerConnList.h"
#include "ScriptedPrompter.h"
#include "ServerEvents.h"
#include "TestSupport.h"
#include "TreeCtrlEx.h"
#include "VideoMeetDlg.h"
#include "VideoSubPage.h"
#include "VmtMySubButPage.h"
#include "VmtSidePage.h"
#include "VmtUserPage.h"
#include "WhiteBoardPage.h"
#include "WinRect.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTextBlock>
#include <QImage>
#include <QDir>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItem>

#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace meettest;

namespace {

// Builds the record that tells of a member joining or quitting. OnMeetingRecord is handed the head
// alone but reacts to the fields behind it, so the whole record has to stay alive during the call;
// a temporary passed as BrdRecord(...).head does, since it lasts until the end of the full
// expression. The copy into subcmd is unbounded, so the text must fit that field.
MeetingJoinRecord BrdRecord(std::uint32_t uid, const char* subcmd, bool host)
{
    MeetingJoinRecord record;
    std::strcpy(record.head.cmd, "brd");
    record.head.mtid = kRoom;
    record.uid = uid;
    std::strcpy(record.subcmd, subcmd);
    record.isCompere = host ? 1 : 0;
    return record;
}

class VideoMeetDlgTest : public ::testing::Test {
protected:
    // The whiteboard library path is set before the room opens, because the room brings a
    // whiteboard page with it. A failed assertion here makes the test framework skip the case
    // body, so the cases use room without testing it again, while TearDown still runs.
    void SetUp() override
    {
        SetWhiteBoardLibraryPath(WBDRAW_LIBRARY_PATH);
        room = OpenRoom(host);
        ASSERT_FALSE(room.isNull());
    }
    void TearDown() override
    {
        // Deleting a null pointer does nothing, so this also suits the cases in which the window
        // has already destroyed itself: room is a QPointer and has become null by then.
        delete room.data();
        // Objects handed to deleteLater are destroyed now, while the fake host, timers and
        // prompter they may still use exist. Without a running event loop processEvents leaves
        // such deletions pending, hence the explicit event type.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetWhiteBoardLibraryPath({});
    }

    // Returns the whole text gathered since the window opened or the view was last cleared. A
    // contains check therefore also succeeds on an older line; cases that need to know whether a
    // line is new count its occurrences, clear the view or compare with a copy taken before.
    QString ViewText() const { return room->TextView()->toPlainText(); }
    void RunQueued()
    {
        // Several passes let a queued call that queues another one finish too. Pending deleteLater
        // deletions are not carried out here.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order of declaration, but the window does not rely on that:
    // TearDown deletes it while the fakes below are all still alive.
    vortest::TempHome home;
    CFakeTimerSource timers;
    CScriptedPrompter prompter;
    FakeMeetingHost host;
    // The window can destroy itself when the user leaves, so it is held by a QPointer, which turns
    // null at that moment instead of dangling.
    QPointer<CVideoMeetDlg> room;
};

// The conference link is opened by creating the room, without further input. Both groups of the
// tree start at 0 because members are counted from records, and the local user's own record has
// not come yet.
TEST_F(VideoMeetDlgTest, CreationWelcomesAndOpensTheConferenceLink)
{
    EXPECT_TRUE(ViewText().contains(QStringLiteral("本次的主要内容是：")));
    EXPECT_TRUE(ViewText().contains(QStringLiteral("subject")));
    EXPECT_EQ(host.Count("open link 4000 21 801"), 1);
    EXPECT_EQ(room->HostNode()->text(0), QStringLiteral("主持人(0人)"));
    EXPECT_EQ(room->AttendeeNode()->text(0), QStringLiteral("与会者(0人)"));
}

// The local user arrives as host and 20002 as attendee, so the table starts from one host and one
// attendee. After each row the counters, the tree and the total must agree, which catches an
// update that reaches only some of them. At the end one other member is left, yet the recipient
// box has two entries, so one of them stands for no single member.
TEST_F(VideoMeetDlgTest, JoinsAndQuitsKeepTheTreeCounts)
{
    room->OnMeetingRecord(ListRecord(kOwnUid, true).head);
    room->OnMeetingRecord(ListRecord(20002, false).head);
    // A repeated list and a record of another room change nothing.
    room->OnMeetingRecord(ListRecord(20002, false).head);
    // The third argument puts the record into room 999, so 20009 must not appear in any count.
    room->OnMeetingRecord(ListRecord(20009, false, 999).head);
    EXPECT_EQ(room->localIsHost, 1);
    struct Row {
        std::uint32_t uid;
        const char* subcmd;
        bool host;
        int hosts;
        int attendees;
    };
    // Read in order, each row starts from the state the row before left. A second join of 20003
    // and a quit of the absent 20005 leave 2 and 2. The quit of 20004 carries no host flag, yet
    // the host count drops from 2 to 1: the group comes from what the window stored for the
    // member, not from the quit record.
    const Row rows[] = {
        {20003, "join", false, 1, 2}, {20004, "join", true, 2, 2},  {20003, "join", false, 2, 2},
        {20005, "quit", false, 2, 2}, {20003, "quit", false, 2, 1}, {20004, "quit", false, 1, 1},
        {20002, "noise", false, 1, 1},
    };
    for (const Row& row : rows) {
        room->OnMeetingRecord(BrdRecord(row.uid, row.subcmd, row.host).head);
        EXPECT_EQ(room->hostCount, row.hosts) << row.uid << row.subcmd;
        EXPECT_EQ(room->attendeeCount, row.attendees) << row.uid << row.subcmd;
        EXPECT_EQ(room->HostNode()->childCount(), row.hosts);
        EXPECT_EQ(room->AttendeeNode()->childCount(), row.attendees);
        EXPECT_EQ(room->memberCount, row.hosts + row.attendees);
    }
    EXPECT_EQ(room->HostNode()->text(0), QStringLiteral("主持人(1人)"));
    EXPECT_EQ(room->AttendeeNode()->text(0), QStringLiteral("与会者(1人)"));
    // The recipient box holds everybody but the local user.
    EXPECT_EQ(room->RecipientBox()->count(), 2);
    EXPECT_TRUE(ViewText().contains(QStringLiteral("user20003 进入了教室。")));
    EXPECT_TRUE(ViewText().contains(QStringLiteral("user20003 退出了教室。")));
}

// A removal by the host leads to one box and then to the end of the window: the room is forgotten
// at the host, the link is closed, and the window deletes itself.
TEST_F(VideoMeetDlgTest, RemovalShowsTheTextAndLeaves)
{
    MeetingLeaveRecord dele;
    std::strcpy(dele.head.cmd, "dele");
    dele.head.mtid = kRoom;
    // The answer has to be scripted before the record arrives, since the box takes it at the
    // moment it opens.
    prompter.AnswerMessageBox(IDOK);
    room->OnMeetingRecord(dele.head);
    // The box waits until the handler returned.
    EXPECT_TRUE(prompter.Questions().empty());
    RunQueued();
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].text, QStringLiteral("    您已经被主持人请出了会议室，您不可以继续参加会议了。"));
    EXPECT_EQ(host.Count("forget 801"), 1);
    EXPECT_EQ(host.Count("close link 801"), 1);
    // The window goes through deleteLater, which RunQueued does not carry out, so room turns null
    // only after this call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(room.isNull());
}

// The connected message sends the first hello, and the hellos at 3 and 6 seconds make three. At 9
// seconds there is no fourth; the link is opened again instead, with 33 in place of the 21 used at
// creation.
TEST_F(VideoMeetDlgTest, TheUdpLoginIsTriedThreeTimesThenTheLinkIsOpenedAnew)
{
    room->OnWindowMessage(WM_MCU_LOGIN_RESULT, MCU_LINK_CONNECTED, 0);
    EXPECT_EQ(host.Count("hello 801"), 1);
    timers.Advance(3000);
    timers.Advance(3000);
    EXPECT_EQ(host.Count("hello 801"), 3);
    EXPECT_EQ(host.Count("open link 4000 33 801"), 0);
    timers.Advance(3000);
    EXPECT_EQ(host.Count("hello 801"), 3);
    EXPECT_EQ(host.Count("open link 4000 33 801"), 1);
    EXPECT_TRUE(ViewText().contains(QStringLiteral("UDP登录MCU服务器失败，稍后系统将自动尝试登录。")));
    // The new link has not reported a connection yet, so three more periods bring no hello.
    timers.Advance(9000);
    EXPECT_EQ(host.Count("hello 801"), 3);

    // The new link's login is answered: an answer naming another room counts for nothing.
    room->OnWindowMessage(WM_MCU_LOGIN_RESULT, MCU_LINK_CONNECTED, 0);
    // The last parameter of a login answer names the room. With 999 the attempt stays open and
    // udpLoggedIn stays 0.
    room->OnWindowMessage(WM_MCU_LOGIN_RESULT, MCU_LINK_LOGGED_IN, 999);
    EXPECT_EQ(room->udpLoggedIn, 0);
    room->OnWindowMessage(WM_MCU_LOGIN_RESULT, MCU_LINK_LOGGED_IN, kRoom);
    EXPECT_EQ(room->udpLoggedIn, 1);
    timers.Advance(9000);
    // Three hellos went over the old link and one over the new one. The successful login has
    // stopped the retries, so 9 more seconds add none.
    EXPECT_EQ(host.Count("hello 801"), 4);
    EXPECT_TRUE(ViewText().contains(QStringLiteral("使用UDP登录服务器成功。")));
}

// Creation has logged the first opening, so the first close brings the count to 2. Each later
// close breaks one condition, first the sign-in and then the running room, and the count has to
// stay at 2.
TEST_F(VideoMeetDlgTest, AClosedLinkIsReopenedOnlyWhileTheRoomLivesAndTheUserIsSignedIn)
{
    room->OnWindowMessage(WM_MCU_LOGIN_RESULT, MCU_LINK_CLOSED, 0);
    EXPECT_EQ(host.Count("open link 4000 21 801"), 2);
    host.online = false;
    room->OnWindowMessage(WM_MCU_LOGIN_RESULT, MCU_LINK_CLOSED, 0);
    EXPECT_EQ(host.Count("open link 4000 21 801"), 2);
    host.online = true;
    room->stopping = 1;
    room->OnWindowMessage(WM_MCU_LOGIN_RESULT, MCU_LINK_CLOSED, 0);
    EXPECT_EQ(host.Count("open link 4000 21 801"), 2);
}

// Closing the window and the leave command both go through a question. Cancel has to put closing
// back to 0, otherwise a later attempt would find the window already on its way out.
TEST_F(VideoMeetDlgTest, LeavingAsksOnceAndCancelStays)
{
    prompter.AnswerMessageBox(IDCANCEL);
    room->close();
    EXPECT_FALSE(room.isNull());
    EXPECT_EQ(room->closing, 0);
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].text, QStringLiteral("    您确实要退出会议吗？    "));
    // Escape does not close the window.
    QTest::keyClick(room, Qt::Key_Escape);
    // The count is still the 1 from the close above, so the key press did not even raise the
    // question.
    EXPECT_EQ(prompter.Questions().size(), 1u);

    // After a lost conference connection, cancelling still leaves, with the fixed text.
    room->netFailed = 1;
    // Two answers are needed: the first cancels the question whether to leave, the second confirms
    // the box about the network failure. With the question from the first part that makes three,
    // and the fixed text is at index 2.
    prompter.AnswerMessageBox(IDCANCEL);
    prompter.AnswerMessageBox(IDOK);
    room->OnCommand(CVideoMeetDlg::ID_LEAVE);
    ASSERT_EQ(prompter.Questions().size(), 3u);
    EXPECT_EQ(prompter.Questions()[2].text, QStringLiteral("网络故障，点确定后退出会议室。"));
    EXPECT_EQ(host.Count("forget 801"), 1);
}

// The handler only records the failure. A modal box runs its own event loop, so opening it inside
// the handler would let the window be left while that handler is still on the stack; the box is
// queued and appears in RunQueued.
TEST_F(VideoMeetDlgTest, ALostConferenceConnectionShowsItsBoxAfterTheHandlerAndLeaves)
{
    prompter.AnswerMessageBox(IDOK);
    room->OnWindowMessage(WM_SERVER_MESSAGE, SRVMSG_MCU_CLOSED, 0);
    EXPECT_EQ(room->netFailed, 1);
    EXPECT_TRUE(prompter.Questions().empty());
    RunQueued();
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].text, QStringLiteral("网络故障，点确定后退出教室。"));
    EXPECT_EQ(host.Count("forget 801"), 1);
}

TEST_F(VideoMeetDlgTest, TheAboutEntrySendsTheMainWindowsCommand)
{
    // The room has no about box of its own: the entry is passed on to the main window through the
    // host.
    room->OnCommand(CVideoMeetDlg::ID_ABOUT);
    EXPECT_EQ(host.Count("main command 40004"), 1);
}

TEST_F(VideoMeetDlgTest, AGreyedCommandIsGreyedInTheMenuBar)
{
    room->EnableMenuCommand(CVideoMeetDlg::ID_SETTINGS, false);
    QAction* settings = nullptr;
    for (QAction* top : room->MenuBar()->actions()) {
        // The entry is looked up by its visible text, so renaming it in the menu needs a change
        // here as well. The loop expects each top-level action of the bar to carry a menu.
        for (QAction* action : top->menu()->actions()) {
            if (action->text() == QStringLiteral("会议设置"))
                settings = action;
        }
    }
    ASSERT_NE(settings, nullptr);
    EXPECT_FALSE(settings->isEnabled());
    room->EnableMenuCommand(CVideoMeetDlg::ID_SETTINGS, true);
    EXPECT_TRUE(settings->isEnabled());
}

// Adds one attendee, 20002, straight through OnMemberList and clears the log, so exact log
// comparisons start with the first stream the case opens.
class MediaSwitchTest : public VideoMeetDlgTest {
protected:
    void SetUp() override
    {
        VideoMeetDlgTest::SetUp();
        room->OnMemberList(ListRecord(20002, false));
        host.log.clear();
    }
    // Valid only while 20002 is in the room: after the member has quit, FindMember returns null
    // and must be asked directly, as the leaving case does.
    ConferenceMember& Member() { return *room->FindMember(20002); }
};

// Sending video to a member also opens the local camera, which is the second log entry. The call
// for both media returns 0 because video already runs, and the one for the absent 20003 returns 0
// too, so the log still holds exactly two entries, in this order.
TEST_F(MediaSwitchTest, SendingOpensTheCameraOnceAndStoppingRemovesTheStreams)
{
    EXPECT_EQ(room->StartSendMedia(20002, "b", MEDIA_SEND_VIDEO), 1);
    // Video alone is sent: kind 0 counts as active and does nothing.
    EXPECT_EQ(room->StartSendMedia(20002, "b", MEDIA_SEND_AV), 0);
    EXPECT_EQ(room->StartSendMedia(20003, "x", MEDIA_SEND_AV), 0);
    EXPECT_EQ(host.log, (std::vector<std::string>{"add video 801 20002 110", "add video 801 10001 101"}));
    EXPECT_EQ(room->localAvOpen, 1);
    EXPECT_EQ(Member().sendVideo, 1);
    host.log.clear();
    // Stopping both media counts as done although only video ran. The single log entry also shows
    // that the local camera is left open when the last sending ends.
    EXPECT_EQ(room->StopSendMedia(20002, MEDIA_SEND_AV), 1);
    // Only what runs is stopped: the audio was never sent.
    EXPECT_EQ(host.log, (std::vector<std::string>{"remove video 801 20002 1"}));
    EXPECT_EQ(Member().sendVideo, 0);
    EXPECT_EQ(room->StopSendMedia(20003, MEDIA_SEND_AV), 0);
}

// A broadcast and a direct exchange with the same member share one stream per medium. The second
// start returns 1 but adds nothing; stopping the exchange clears its flag and leaves the log
// empty, because the broadcast still needs the streams; stopping the broadcast removes both.
TEST_F(MediaSwitchTest, AStreamServingBothAnExchangeAndABroadcastClosesWhenNeitherNeedsIt)
{
    EXPECT_EQ(room->StartReceiveMedia(20002, "b", MEDIA_ROOM_AV), 1);
    EXPECT_EQ(room->StartReceiveMedia(20002, "b", MEDIA_RECV_VIDEO), 1);
    EXPECT_EQ(host.log, (std::vector<std::string>{"add video 801 20002 000", "add audio 801 20002 0"}));
    host.log.clear();
    EXPECT_EQ(room->StopReceiveMedia(20002, MEDIA_RECV_AV), 1);
    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ(Member().recvVideo, 0);
    EXPECT_EQ(room->StopReceiveMedia(20002, MEDIA_ROOM_AV), 1);
    EXPECT_EQ(host.log, (std::vector<std::string>{"remove video 801 20002 0", "remove audio 801 20002 0"}));
}

TEST_F(MediaSwitchTest, TheRoomBroadcastRegistersOnceAndTheTeardownRemovesIt)
{
    // Member 0 stands for the whole room. Starting the same broadcast twice succeeds both times,
    // but the host sees one registration.
    EXPECT_EQ(room->StartSendMedia(0, "", MEDIA_ROOM_AUDIO), 1);
    EXPECT_EQ(room->StartSendMedia(0, "", MEDIA_ROOM_AUDIO), 1);
    EXPECT_EQ(host.Count("add audio 801 0 1"), 1);
    EXPECT_EQ(room->audioBroadcasting, 1);
    EXPECT_EQ(room->StartSendMedia(20002, "b", MEDIA_SEND_AUDIO), 1);
    host.log.clear();
    // Called directly instead of through the leave question, so the log shows just the teardown:
    // the room's audio, the audio still sent to 20002 and the local video are each removed once.
    room->CloseMeetingWindow();
    EXPECT_EQ(host.Count("remove audio 801 0 1"), 1);
    // A member that still receives the local audio loses it before its record goes.
    EXPECT_EQ(host.Count("remove audio 801 20002 1"), 1);
    EXPECT_EQ(host.Count("remove video 801 10001 1"), 1);
}

// The quit record alone must end the streams in both directions, without a stop call from the
// case. In the log the last number tells the direction: 1 for what goes to the member, 0 for what
// comes from it.
TEST_F(MediaSwitchTest, AMemberWhoLeavesLosesEveryStream)
{
    room->StartSendMedia(20002, "b", MEDIA_SEND_AV);
    room->StartReceiveMedia(20002, "b", MEDIA_RECV_AV);
    host.log.clear();
    room->OnMemberJoinQuit(BrdRecord(20002, "quit", false));
    EXPECT_EQ(host.Count("remove audio 801 20002 1"), 1);
    EXPECT_EQ(host.Count("remove video 801 20002 1"), 1);
    // The broadcast kinds are stopped too; removing a stream that is gone does nothing at the hub.
    EXPECT_GE(host.Count("remove video 801 20002 0"), 1);
    EXPECT_GE(host.Count("remove audio 801 20002 0"), 1);
    EXPECT_EQ(room->FindMember(20002), nullptr);
}

TEST_F(MediaSwitchTest, AFailingCameraIsToldInTheTextView)
{
    // The failure has to reach the user as a line in the text view, since OpenLocalVideo reports
    // nothing here that a caller would check.
    host.cameraWorks = 0;
    room->OpenLocalVideo();
    EXPECT_TRUE(ViewText().contains(QStringLiteral("打开视频设备失败。")));
}

} // namespace

namespace {

// A room whose own "list" record came: as host or as attendee.
class RoomTextTest : public VideoMeetDlgTest {
protected:
    // The local user's own record goes first, because it settles whether this window acts as host
    // or attendee. 20002 follows as an attendee, so there is one other member to talk to.
    void Enter(bool asHost)
    {
        room->OnMeetingRecord(ListRecord(kOwnUid, asHost).head);
        room->OnMeetingRecord(ListRecord(20002, false).head);
    }
    // Builds one chat line. Target 0 addresses everybody, and isPrivate changes the wording only
    // together with a single target in these cases. The markup is copied without a length check
    // and must fit into data.
    MeetingDataRecord Line(std::uint32_t src, std::uint32_t target, bool isPrivate, const char* markup)
    {
        MeetingDataRecord record;
        std::strcpy(record.head.cmd, "swh");
        record.head.mtid = kRoom;
        std::strcpy(record.subcmd, "msg");
        record.src = src;
        record.targetid = target;
        record.isPrivate = isPrivate ? 1 : 0;
        std::strcpy(record.data, markup);
        return record;
    }
};

// The picker is passed as a plain function without a context argument, so its result is set
// through this global. A case that changes it puts it back to 0 at its end.
int g_pickResult = 0;

// Fills in the same index and file whatever the result is, so the window can tell a custom
// emoticon from a built-in one by the return value alone. The path takes 13 bytes with its
// terminating zero.
int FakePickFace(HWND, std::int32_t* index, char* file, std::uint32_t, ParaRect)
{
    *index = 0;
    std::strcpy(file, "/tmp/own.gif");
    return g_pickResult;
}

} // namespace

// The role is taken from the first list record about the local user and then kept. An attendee's
// publish button is disabled and shrunk to 1 by 1, and the invite button turns into the
// application for the right to speak. An address exchange starts with 20002 but not with the local
// user itself.
TEST_F(RoomTextTest, TheOwnRecordAloneMakesTheHostAndEveryOtherMemberGetsAnAddressExchange)
{
    Enter(false);
    EXPECT_EQ(room->localIsHost, 0);
    EXPECT_FALSE(room->PublishButton()->isEnabled());
    EXPECT_EQ(room->PublishButton()->size(), QSize(1, 1));
    EXPECT_EQ(room->InviteButton()->toolTip(), QStringLiteral("申请发言权"));
    // A join that names the local user a host changes nothing; a repeated own record neither.
    room->OnMeetingRecord(BrdRecord(kOwnUid, "join", true).head);
    room->OnMeetingRecord(ListRecord(kOwnUid, true).head);
    EXPECT_EQ(room->localIsHost, 0);
    EXPECT_EQ(host.Count("peer exchange 20002"), 1);
    EXPECT_EQ(host.Count("peer exchange 10001"), 0);
}

// Shows the order of the checks: an empty line and one that is too long end in a box, and only a
// line that passes both reaches the network. Whatever the outcome, the typed text must still be in
// the input afterwards, so the user can correct or repeat it.
TEST_F(RoomTextTest, ALineMustHoldSomethingAndStayUnderSixHundredTwentyBytes)
{
    Enter(true);
    ASSERT_EQ(room->localIsHost, 1);
    EXPECT_TRUE(room->PublishButton()->isEnabled());
    struct Row {
        int length;
        const char* box;
    };
    // Nothing is connected here, so a line that may go finds the network busy and stays in the input. A
    // line of 619 bytes is refused too: its markup, with the font, passes the limit.
    const Row rows[] = {{0, "不能发送空字符"}, {620, "对不起，您输入的内容太长。"}, {619, "对不起，您输入的内容太长。"}, {500, nullptr}};
    for (const Row& row : rows) {
        // The prompter keeps the questions of earlier rows, so each row compares with the number
        // asked before it.
        const std::size_t asked = prompter.Questions().size();
        room->InputBox()->setPlainText(QString(row.length, QLatin1Char('a')));
        QTest::mouseClick(room->SendButton(), Qt::LeftButton);
        if (row.box) {
            ASSERT_EQ(prompter.Questions().size(), asked + 1) << row.length;
            EXPECT_EQ(prompter.Questions().back().text, QString::fromUtf8(row.box));
        } else {
            EXPECT_EQ(prompter.Questions().size(), asked);
            EXPECT_TRUE(ViewText().contains(QStringLiteral("系统提示：网络繁忙，请稍后在进行此操作。")));
        }
        EXPECT_EQ(room->InputBox()->toPlainText().size(), row.length);
    }
}

// A line is shown only if its sender is a member and its target is a member, the local user or
// everybody. 20003 is added so that a line between two other members can be tested.
TEST_F(RoomTextTest, IncomingLinesNeedMembersOnBothEnds)
{
    Enter(false);
    room->OnMeetingRecord(ListRecord(20003, false).head);
    // The row with the broken font tag shows its heading with no text after it: damaged markup
    // costs the content, not the line. For the last two rows one end is unknown, and the view must
    // stay exactly as it was.
    const struct {
        std::uint32_t src;
        std::uint32_t target;
        bool isPrivate;
        const char* markup;
        const char* shown;
    } rows[] = {
        {20002, 0, false, "one", "user20002 向 所有人 说：one"},
        {20002, kOwnUid, true, "two", "user20002 私下向 您 说：two"},
        {20002, kOwnUid, false, "three", "user20002 向 您 说：three"},
        {20003, 20002, false, "four", "user20003 向 user20002 说：four"},
        {20002, 0, false, "<font face=\"x", "user20002 向 所有人 说："},
        {29999, 0, false, "five", nullptr},
        {20002, 29999, false, "six", nullptr},
    };
    for (const auto& row : rows) {
        const QString before = ViewText();
        room->OnMeetingRecord(Line(row.src, row.target, row.isPrivate, row.markup).head);
        if (row.shown)
            EXPECT_TRUE(ViewText().contains(QString::fromUtf8(row.shown))) << row.markup << ViewText().toStdString();
        else
            EXPECT_EQ(ViewText(), before) << row.markup;
    }
}

// A custom emoticon brings a system line and leaves the input empty. The built-in pick that
// follows must not bring the line again, which is why the end checks a count of 1 and not just
// that the text is there.
TEST_F(RoomTextTest, TheEmoticonPickerRefusesOwnEmoticons)
{
    Enter(true);
    room->SetFacePicker(FakePickFace);
    g_pickResult = kPickFaceCustom;
    QTest::mouseClick(room->FaceButton(), Qt::LeftButton);
    EXPECT_TRUE(ViewText().contains(QStringLiteral("系统提示：教室不支持自定义表情的发送，请选择系统表情!")));
    EXPECT_TRUE(room->InputBox()->GetMessageText().empty());
    g_pickResult = kPickFaceBuiltin;
    QTest::mouseClick(room->FaceButton(), Qt::LeftButton);
    EXPECT_EQ(ViewText().count(QStringLiteral("不支持自定义表情")), 1);
    // The global outlives the fixture, so it is put back for the cases that follow.
    g_pickResult = 0;
}

// An attendee gets a line of refusal and no dialog. The role is then switched by setting
// localIsHost directly, which skips the own record and its effects on the buttons.
TEST_F(RoomTextTest, InvitationsSkipMembersAndStopAtTheFirstFailedSend)
{
    Enter(false);
    room->OnCommand(CVideoMeetDlg::ID_INVITE);
    RunQueued();
    EXPECT_TRUE(ViewText().contains(QStringLiteral("您不是主持人，不能邀请他人加入。")));
    EXPECT_EQ(host.Count("invite dialog 100"), 0);

    room->localIsHost = 1;
    // 20002 is already in the room and is skipped, the invitation to 20005 fails, and 20006 is not
    // tried. One busy line instead of two shows that the loop stopped.
    host.invitees = {20002, 20005, 20006};
    QTest::mouseClick(room->InviteButton(), Qt::LeftButton);
    EXPECT_EQ(host.Count("invite dialog 100"), 1);
    // Nothing is connected: the first invitation that is sent fails, and the loop ends there.
    EXPECT_EQ(ViewText().count(QStringLiteral("网络繁忙")), 1);
    EXPECT_FALSE(ViewText().contains(QStringLiteral("您已经邀请了用户")));
}

// The first record has no content, and the page must still show its title. The second fills the
// field to its limit, so a text cut anywhere on its way to the page fails the check.
TEST_F(RoomTextTest, AnEmptyBulletinLeavesTheTitleAndALongOneArrivesWhole)
{
    Enter(true);
    MeetingBulletinRecord bulletin;
    std::strcpy(bulletin.head.cmd, "bulletin");
    bulletin.head.mtid = kRoom;
    std::strcpy(bulletin.subcmd, "brd");
    room->OnMeetingRecord(bulletin.head);
    EXPECT_EQ(room->BulletinPage()->View()->toPlainText().trimmed(), QStringLiteral("公告栏"));
    // Fills everything but the last byte, which has to stay zero to end the string.
    std::memset(bulletin.content, 'b', sizeof bulletin.content - 1);
    room->OnMeetingRecord(bulletin.head);
    EXPECT_TRUE(room->BulletinPage()->View()->toPlainText().contains(QString(sizeof bulletin.content - 1, QLatin1Char('b'))));
}

// One update has to reach three places: the tree, the recipient box and the name in front of later
// lines. In the tree the member keeps its place before user20003, while in the recipient box it
// moves behind it. The update for the unknown 29999 must leave no trace in either.
TEST_F(RoomTextTest, NewDetailsRenameTheMemberInTheTreeTheRecipientsAndItsLines)
{
    Enter(true);
    room->OnMeetingRecord(ListRecord(20003, false).head);
    room->UpdateMemberInfo(20002, 1, "ann", "Ann Lee");
    room->UpdateMemberInfo(29999, 1, "nobody", "Nobody");
    QStringList tree;
    for (int i = 0; i < room->AttendeeNode()->childCount(); ++i)
        tree << room->AttendeeNode()->child(i)->text(0);
    EXPECT_EQ(tree, (QStringList{QStringLiteral("Ann Lee"), QStringLiteral("user20003")}));
    // The renamed entry moves to the end of the recipient box.
    ASSERT_EQ(room->RecipientBox()->count(), 3);
    EXPECT_EQ(room->RecipientBox()->itemText(2), QStringLiteral("Ann Lee"));
    // The entry still carries the member's number, so choosing a recipient does not depend on the
    // name shown.
    EXPECT_EQ(room->RecipientBox()->itemData(2).toUInt(), 20002u);
    room->OnMeetingRecord(Line(20002, 0, false, "hi").head);
    EXPECT_TRUE(ViewText().contains(QStringLiteral("Ann Lee 向 所有人 说：hi")));
    EXPECT_EQ(room->FindMember(20002)->user.gender, 1);
}

namespace {

// Requests and host decisions that reach an attendee of a room hosted by 20004, with 20002 and 20003 in it.
// Nothing is connected, so answers are not sent: these cases are about what arrives.
class MemberRequestTest : public VideoMeetDlgTest {
protected:
    // The own record comes first and makes the local user an attendee. Each further member starts
    // an address exchange that the host logs, so the log is cleared after the last one.
    void SetUp() override
    {
        VideoMeetDlgTest::SetUp();
        for (const auto& [uid, isHost] : {std::pair{kOwnUid, false}, {20004u, true}, {20002u, false}, {20003u, false}})
            room->OnMeetingRecord(ListRecord(uid, isHost).head);
        host.log.clear();
    }
    // Builds a request, an answer or a notice. A null object clears hasObject and leaves the text
    // empty, as the records about the right to speak need it. resultYes carries the decision when
    // request is 0.
    MeetingControlRecord Control(std::uint32_t src, const char* subcmd, const char* object, int request, int yes)
    {
        MeetingControlRecord record;
        std::strcpy(record.head.cmd, "control");
        record.head.mtid = kRoom;
        std::strcpy(record.subcmd, subcmd);
        record.hasObject = object ? 1 : 0;
        std::strcpy(record.object, object ? object : "");
        record.src = src;
        record.isRequest = request;
        record.resultYes = yes;
        return record;
    }
    // The defaults describe a request. An answer passes 0 for request and then 1 for agreement or
    // 0 for refusal.
    void Receive(std::uint32_t src, const char* subcmd, const char* object, int request = 1, int yes = 0)
    {
        room->OnMeetingRecord(Control(src, subcmd, object, request, yes).head);
    }
    // Lists the link targets in the order they appear in the view. They begin with "app:", the
    // four characters a case skips before it hands a target to OnChatLink.
    std::vector<std::string> Targets() const
    {
        std::vector<std::string> targets;
        for (const auto& link : room->TextView()->Links())
            targets.push_back(link.target);
        return targets;
    }
};

// Each request has to give the wording of its medium and two links that differ in one field: 0
// accepts and 1 refuses. The member's number is padded to ten digits, so 20002 becomes 0000020002.
TEST_F(MemberRequestTest, EachRequestGetsThePromptOfItsMediumAndAnswerLinks)
{
    struct Row {
        const char* subcmd;
        const char* object;
        const char* text;
        const char* code;
    };
    // The subcommand names what the local user is asked to do: "send" asks this window to send,
    // "recv" asks it to receive.
    const Row rows[] = {
        {"send", "video", "user20002请求您发送视频给对方 ,您是要 接收还是谢绝该请求。", "TVIDEO"},
        {"recv", "audio", "user20002请求您接收对方的 音频 ,您是要 接收还是谢绝该请求。", "FAUDIO"},
        {"recv", "all", "user20002请求您接收对方的 视频和音频 ,您是要 接收还是谢绝该请求。", "FAVALL"},
        {"send", "scrnshr", "user20002 请求您发送 屏幕 给对方,您是要 接收还是谢绝该请求。", "TSSCRN"},
        {"share", "wbd", "user20002 请求您与对方共享 白板 ,您是要 接收还是谢绝该请求。", "FWBSHR"},
    };
    for (const Row& row : rows) {
        // Clearing drops the links along with the text; otherwise the targets of earlier rows
        // would still be in the list compared below.
        room->TextView()->ClearContent();
        Receive(20002, row.subcmd, row.object);
        EXPECT_TRUE(ViewText().contains(QString::fromUtf8(row.text))) << ViewText().toStdString();
        const std::string code = row.code;
        EXPECT_EQ(Targets(), (std::vector<std::string>{"app:" + code + ":000000:0000020002:0:000",
                                                       "app:" + code + ":000000:0000020002:1:000"}));
    }
}

TEST_F(MemberRequestTest, NoticesLeadWithTheTipPicture)
{
    // The picture is looked for below the home folder, so it is placed in the temporary one before
    // the first notice is written.
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("MeetBack")));
    QImage tip(16, 16, QImage::Format_RGB32);
    tip.fill(Qt::blue);
    ASSERT_TRUE(tip.save(home.file(QStringLiteral("MeetBack/Tips.bmp"))));
    // Counts the pictures in the view by walking through the text fragments of each block, since
    // plain text does not show them reliably.
    const auto images = [&] {
        int count = 0;
        for (QTextBlock block = room->TextView()->document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it)
                count += it.fragment().charFormat().isImageFormat() ? 1 : 0;
        }
        return count;
    };
    room->ShowPendingNotice(1, 20002, "video");
    const int before = images();
    EXPECT_EQ(before, 0) << "a prompt's system text has no tip between its parts";
    ASSERT_EQ(room->TextView()->Links().size(), 1u);
    // Copied, because handling the link can drop it from the list that front() refers to.
    const std::string cancel = room->TextView()->Links().front().target;
    room->OnChatLink(cancel.c_str() + 4);
    EXPECT_TRUE(ViewText().contains(QStringLiteral("您取消了接收对方视频的请求。")));
    EXPECT_EQ(images(), before + 1);
}

// Every record here lacks something it needs: a known sender, a known object, a known subcommand,
// a running stream or a request that could be cancelled. None may write a line, add a link or
// reach the host.
TEST_F(MemberRequestTest, StrangersUnknownObjectsAndUnknownSubcommandsChangeNothing)
{
    const QString before = ViewText();
    Receive(29999, "send", "video");
    Receive(20002, "send", "hologram");
    Receive(20002, "juggle", "video");
    Receive(20002, "stoprecv", "video", 0, 1);
    Receive(29999, "CRsend", "video");
    Receive(20002, "CRrecv", "wbd");
    EXPECT_TRUE(room->TextView()->Links().empty());
    EXPECT_EQ(ViewText(), before);
    EXPECT_TRUE(host.log.empty());
}

// A live prompt with two links is in the view while the bad links come in. If one were taken for
// an answer, the prompt would close and the count would no longer be 2.
TEST_F(MemberRequestTest, MalformedLinksAreIgnoredAndThePromptStaysLive)
{
    Receive(20002, "send", "video");
    ASSERT_EQ(room->TextView()->Links().size(), 2u);
    const std::string longExtra(1000, 'x');
    // The entries differ from an accepted link such as TVIDEO:000000:0000020002:0:000 by a short
    // or different last field, a letter in the member number, an answer other than 0 or 1, a wrong
    // separator or a long tail. The last two have the right form but name an absent member and an
    // unknown code.
    const std::string bad[] = {
        "",
        "TVIDEO:000000:0000020002:0:00",
        "TVIDEO:000000:0000020002:0:001",
        "TVIDEO:000000:000002000x:0:000",
        "TVIDEO:000000:0000020002:7:000",
        "TVIDEO-000000:0000020002:0:000",
        "TVIDEO:000000:0000020002:0:999" + longExtra,
        // Well formed, but for a member who is not in the room and of a code nobody knows.
        "TVIDEO:000000:0000029999:0:000",
        "QQQQQQ:000000:0000020002:0:000",
    };
    for (const std::string& link : bad)
        room->OnChatLink(link.c_str());
    room->OnChatLink(nullptr);
    EXPECT_EQ(room->TextView()->Links().size(), 2u);
    EXPECT_TRUE(host.log.empty());
}

// An agreement opens a stream only if this window has asked that very member for that medium and
// the request is still open. The case goes through the ways to miss: nothing asked, another member
// asked, already answered.
TEST_F(MemberRequestTest, AnAnswerStartsMediaOnlyForAnOwnPendingRequestOfThatMember)
{
    // Unasked: nothing opens.
    Receive(20002, "send", "video", 0, 1);
    Receive(20002, "recv", "all", 0, 1);
    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ(room->FindMember(20002)->recvVideo, 0);
    EXPECT_FALSE(ViewText().contains(QStringLiteral("同意")));

    // Asked of 20003: the same answer from 20002 still starts nothing.
    room->ShowPendingNotice(1, 20003, "video");
    // The agreement comes from 20002, but 20003 was asked. The cancel link staying in place shows
    // that the request is still open.
    Receive(20002, "send", "video", 0, 1);
    EXPECT_TRUE(host.log.empty());
    ASSERT_EQ(room->TextView()->Links().size(), 1u);

    // Now member and medium match: the stream opens, the count of received streams becomes 1 and
    // the cancel link goes, because there is nothing left to cancel.
    Receive(20003, "send", "video", 0, 1);
    EXPECT_EQ(host.Count("add video 801 20003 000"), 1);
    EXPECT_EQ(room->recvStreamCount, 1);
    EXPECT_TRUE(ViewText().contains(QStringLiteral("user20003 同意了您的 视频 请求，正准备接收 视频 .")));
    EXPECT_TRUE(room->TextView()->Links().empty());
    // Answered once: a repeated "yes" is unasked again.
    Receive(20003, "send", "video", 0, 1);
    EXPECT_EQ(host.Count("add video 801 20003 000"), 1);

    // A stop notice counts only for its sender's streams.
    Receive(20002, "stopsend", "video");
    // The notice came from 20002, which sends nothing, so the video of 20003 must go on.
    EXPECT_EQ(room->FindMember(20003)->recvVideo, 1);
    Receive(20003, "stopsend", "video");
    EXPECT_EQ(room->FindMember(20003)->recvVideo, 0);
    EXPECT_EQ(room->recvStreamCount, 0);
    EXPECT_TRUE(ViewText().contains(QStringLiteral("user20003 停止向您发送 视频 .")));
}

// The first argument of ShowPendingNotice gives the direction: 0 asks the member to receive and is
// answered with "recv", 1 asks the member to send and is answered with "send". A refusal removes
// the cancel link and opens nothing.
TEST_F(MemberRequestTest, ARefusalClosesTheCancelLinkAndAPeersCancellationThePrompt)
{
    room->ShowPendingNotice(0, 20002, "all");
    EXPECT_TRUE(ViewText().contains(QStringLiteral("请等待回应或者 取消 该请求。")));
    EXPECT_EQ(Targets(), (std::vector<std::string>{"app:CRSALL:000000:0000020002:0:000"}));
    Receive(20002, "recv", "all", 0, 0);
    EXPECT_TRUE(ViewText().contains(QStringLiteral("user20002 拒绝了您的 视频和音频 请求。")));
    EXPECT_TRUE(room->TextView()->Links().empty());
    EXPECT_TRUE(host.log.empty());

    Receive(20003, "recv", "audio");
    ASSERT_EQ(room->TextView()->Links().size(), 2u);
    // Here the other side withdraws its own request. The subcommand is worded from that side, so
    // "CRsend" cancels the request that arrived as "recv".
    Receive(20003, "CRsend", "audio");
    EXPECT_TRUE(ViewText().contains(QStringLiteral("对方取消了向您发送音频的请求。")));
    EXPECT_TRUE(room->TextView()->Links().empty());
}

// The rows build on one another through hasSpeakRight. The grant by 20002 is ignored (0), the one
// by host 20004 counts (1), the withdrawal by 20003 is ignored (still 1), the one by 20004 counts
// (0). Approvals follow the same rule. The text counts of 1 show that the ignored records wrote no
// line either.
TEST_F(MemberRequestTest, HostDecisionsCountOnlyFromAHost)
{
    const struct {
        std::uint32_t src;
        const char* subcmd;
        int yes;
        int speaks;
    } rows[] = {
        {20002, "givespk", 1, 0}, {20004, "givespk", 1, 1}, {20003, "cancelspk", 1, 1},
        {20004, "cancelspk", 1, 0}, {20002, "applyspk", 1, 0}, {20004, "applyspk", 1, 1},
    };
    for (const auto& row : rows) {
        room->OnMeetingRecord(Control(row.src, row.subcmd, nullptr, 0, row.yes).head);
        EXPECT_EQ(room->hasSpeakRight, row.speaks) << row.src << row.subcmd;
    }
    EXPECT_EQ(ViewText().count(QStringLiteral("主持人向您授予了发言权.")), 1);
    EXPECT_EQ(ViewText().count(QStringLiteral("主持人取消了您的发言权.")), 1);
    EXPECT_EQ(ViewText().count(QStringLiteral("主持人批准了您的发言权申请")), 1);
    // An application reaches only a host; an attendee's window ignores it.
    room->OnMeetingRecord(Control(20002, "applyspk", nullptr, 1, 0).head);
    EXPECT_TRUE(room->TextView()->Links().empty());
    room->OnMeetingRecord(Control(20002, "noSuchThing", nullptr, 1, 0).head);
}

// With the local user as host, an application from the other host 20004 brings no prompt, while
// that of attendee 20002 does.
TEST_F(MemberRequestTest, AHostGetsAnAttendeesApplicationButNotAnotherHosts)
{
    room->localIsHost = 1;
    room->OnMeetingRecord(Control(20004, "applyspk", nullptr, 1, 0).head);
    EXPECT_TRUE(room->TextView()->Links().empty());
    room->OnMeetingRecord(Control(20002, "applyspk", nullptr, 1, 0).head);
    EXPECT_TRUE(ViewText().contains(QStringLiteral("user20002 向您申请发言权,您是要 接收还是谢绝该请求。")));
    EXPECT_EQ(Targets(), (std::vector<std::string>{"app:FSBSAY:000000:0000020002:0:000", "app:FSBSAY:000000:0000020002:1:000"}));
    room->OnMeetingRecord(Control(20002, "shrvideo", nullptr, 1, 0).head);
    EXPECT_TRUE(ViewText().contains(QStringLiteral("user20002 向您申请广播视频,您是要 ")));
    // Two prompts of the same member are open, for speaking and for broadcasting video. The
    // cancellation names "say", so the two links of the speaking prompt go and those of the video
    // prompt stay.
    room->OnMeetingRecord(Control(20002, "CRspeak", "say", 1, 0).head);
    EXPECT_TRUE(ViewText().contains(QStringLiteral("对方取消了向您申请发言权的请求。")));
    EXPECT_EQ(Targets(), (std::vector<std::string>{"app:FBDVID:000000:0000020002:0:000", "app:FBDVID:000000:0000020002:1:000"}));
}

TEST_F(MemberRequestTest, TheStreamLimitsRefuseFurtherRequests)
{
    // The counters are set directly instead of opening that many streams. Both are filled because
    // "recv" is held against the receive limit and "send" against the send limit.
    room->recvStreamCount = CVideoMeetDlg::MAX_RECV_STREAMS;
    room->sendStreamCount = CVideoMeetDlg::MAX_SEND_STREAMS;
    Receive(20002, "recv", "video");
    Receive(20002, "send", "audio");
    EXPECT_TRUE(room->TextView()->Links().empty()) << "full: no prompt, a refusal instead";
    // Screen and whiteboard are no streams of the hub.
    Receive(20002, "share", "wbd");
    EXPECT_EQ(room->TextView()->Links().size(), 2u);
}

// Opening the same sending screen twice must count once, otherwise a single close would leave the
// counter at 1 and block any further screen. The refusal is also told in the text view.
TEST_F(MemberRequestTest, OneScreenSendAtATime)
{
    room->OpenMediaView(CVideoMeetDlg::VIEW_SCREEN, 20002, "a", 1);
    room->OpenMediaView(CVideoMeetDlg::VIEW_SCREEN, 20002, "a", 1);
    EXPECT_EQ(room->screenSendCount, 1);
    EXPECT_EQ(room->CanStartScreenSend(), 0);
    EXPECT_TRUE(ViewText().contains(QStringLiteral("您同时只能向一个用户发送屏幕。")));
    // A second member's send keeps its record without running; closing it leaves the first one's count.
    room->OpenMediaView(CVideoMeetDlg::VIEW_SCREEN, 20003, "b", 1);
    room->CloseView(CVideoMeetDlg::VIEW_SCREEN, 20003, 1);
    EXPECT_EQ(room->screenSendCount, 1);
    room->CloseView(CVideoMeetDlg::VIEW_SCREEN, 20002, 1);
    EXPECT_EQ(room->screenSendCount, 0);
    EXPECT_EQ(room->CanStartScreenSend(), 1);
}

} // namespace

namespace {

// Fills the room with 37 attendees, one more than the 36 tiles the page can hold, so that the last
// video finds no room.
class VideoTilesTest : public VideoMeetDlgTest {
protected:
    void SetUp() override
    {
        VideoMeetDlgTest::SetUp();
        room->OnMeetingRecord(ListRecord(kOwnUid, true).head);
        for (std::uint32_t uid = 20001; uid <= 20037; ++uid)
            room->OnMeetingRecord(ListRecord(uid, false).head);
        host.log.clear();
    }
    CVideoSubPage& Page() { return *room->TilesPage(); }
};

// A tile is needed before the stream is opened. When none is free the request returns 0, and
// neither the member's flag nor the host may show a trace of it.
TEST_F(VideoTilesTest, ThirtySixVideosGetTilesAndTheThirtySeventhNone)
{
    for (std::uint32_t uid = 20001; uid <= 20036; ++uid)
        ASSERT_EQ(room->StartReceiveMedia(uid, "", MEDIA_RECV_VIDEO), 1) << uid;
    EXPECT_EQ(Page().TileCount(), 36);
    EXPECT_EQ(room->recvStreamCount, 36);
    EXPECT_EQ(room->StartReceiveMedia(20037, "", MEDIA_RECV_VIDEO), 0);
    EXPECT_EQ(Page().SlotOf(20037), -1);
    EXPECT_EQ(host.Count("add video 801 20037 000"), 0) << "no tile, no display stream";
    EXPECT_EQ(room->FindMember(20037)->recvVideo, 0);
}

// Six videos take slots 0 to 5. When 20003 leaves slot 2, the video in the highest used slot,
// 20006 in slot 5, moves there, so the used slots stay without a gap. The host must be told the
// new position, or the picture would stay at the old one.
TEST_F(VideoTilesTest, AFreedTileTakesTheHighestUsedOneAndCaptionsShowTheBitRate)
{
    room->UpdateMemberInfo(20006, 1, "ann", "Ann");
    Page().resize(600, 400);
    Page().SetLayout(CVideoSubPage::NINE);
    for (std::uint32_t uid = 20001; uid <= 20006; ++uid)
        room->StartReceiveMedia(uid, "", MEDIA_RECV_VIDEO);
    EXPECT_EQ(Page().Caption(6), QStringLiteral("暂无视频"));
    host.log.clear();
    room->StopReceiveMedia(20003, MEDIA_RECV_VIDEO);
    EXPECT_EQ(Page().SlotOf(20006), 2);
    const RECT slot2 = Page().TileRect(2);
    EXPECT_EQ(host.Count("move video 801 20006 0 " + std::to_string(slot2.left) + "," + std::to_string(slot2.top)), 1);
    EXPECT_EQ(host.Count("remove video 801 20003 0"), 1);
    EXPECT_EQ(Page().Caption(5), QStringLiteral("暂无视频"));
    const QString nick = QString::fromUtf8(room->FindMember(20006)->user.nick);
    EXPECT_EQ(Page().Caption(2), nick + QStringLiteral(" 视频带宽:0.0kb/s"));

    // 1280 bytes in one measuring interval are 1280 * 8 = 10240 bits, and the caption divides by
    // 1024 and shows 10.0kb/s.
    host.videoBytes[20006] = 1280;
    timers.Advance(CVideoSubPage::BIT_RATE_MS);
    EXPECT_EQ(Page().BitRateOf(20006), 10240u);
    EXPECT_EQ(Page().Caption(2), nick + QStringLiteral(" 视频带宽:10.0kb/s"));
}

TEST_F(VideoTilesTest, TheLayoutsPlaceTheirTiles)
{
    Page().resize(600, 420);
    struct Row {
        int mode;
        int tiles;
        RECT first;
        RECT last;
    };
    // In the three grid modes each tile starts 2 behind the right edge and 19 below the bottom
    // edge of its neighbour. For nine tiles the step is 201 across and 140 down, so the last one
    // starts at 2 * 201 = 402 and 20 + 2 * 140 = 300. Rounding lets the last column and row end
    // slightly outside a page of 600 by 420.
    const Row rows[] = {
        {CVideoSubPage::FOUR, 4, {0, 20, 299, 211}, {301, 230, 600, 421}},
        {CVideoSubPage::NINE, 9, {0, 20, 199, 141}, {402, 300, 601, 421}},
        {CVideoSubPage::THIRTY_SIX, 36, {0, 20, 99, 71}, {505, 370, 604, 421}},
        {CVideoSubPage::ONE_AND_FIVE, 6, {0, 20, 399, 280}, {201, 301, 399, 420}},
        {CVideoSubPage::LIST, 3, {0, 20, 600, 140}, {0, 300, 600, 420}},
    };
    for (const Row& row : rows) {
        Page().SetLayout(row.mode);
        EXPECT_EQ(Page().RowCount(), row.tiles) << row.mode;
        const RECT first = Page().TileRect(0);
        const RECT last = Page().TileRect(row.tiles - 1);
        // RECT has no comparison operator, so the four edges are compared as vectors, which also
        // prints them on failure.
        EXPECT_EQ(std::vector<long>({first.left, first.top, first.right, first.bottom}),
                  std::vector<long>({row.first.left, row.first.top, row.first.right, row.first.bottom}))
            << row.mode;
        EXPECT_EQ(std::vector<long>({last.left, last.top, last.right, last.bottom}),
                  std::vector<long>({row.last.left, row.last.top, row.last.right, row.last.bottom}))
            << row.mode;
    }
    // A page shorter than a row has no tile in the list.
    Page().resize(600, 100);
    // A list row is 120 high and starts at 20. On a page 100 high only 80 are left, so not one row
    // fits and the count is 0.
    Page().SetLayout(CVideoSubPage::LIST);
    EXPECT_EQ(Page().RowCount(), 0);
}

} // namespace

namespace {

TEST_F(VideoMeetDlgTest, TheStatusRowCarriesTheCpuMeterBesideItsLabel)
{
    ASSERT_NE(room->CpuMeter(), nullptr);
    EXPECT_EQ(room->CpuMeter()->Id(), 1314);
    EXPECT_EQ(room->CpuMeter()->Extent(), 164);
    // The width the meter asks for and the width the layout gives it are checked separately, so a
    // status row that squeezes the meter is noticed.
    EXPECT_EQ(room->CpuMeter()->width(), 164);
    EXPECT_NE(room->findChild<QLabel*>(QStringLiteral("label1312")), nullptr);
}

} // namespace

namespace {

// The window as a user sees it: shown, with members, the view tabs under the large area.
class MeetViewsTest : public MemberRequestTest {
protected:
    // The window must really be on the screen here: isVisible is false for children of a hidden
    // window, and clicks are aimed by the positions the layout has given. The fixtures before this
    // one leave the window hidden.
    void SetUp() override
    {
        MemberRequestTest::SetUp();
        room->resize(780, 560);
        room->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(room));
    }
    // An open popup takes the mouse and keyboard input of the whole application, so one left
    // behind by a case is closed before the window is deleted.
    void TearDown() override
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        MemberRequestTest::TearDown();
    }
    CCustomTabCtrl& Tabs() { return *room->ViewTabs(); }
    std::vector<QString> TabTexts()
    {
        std::vector<QString> texts;
        for (int i = 0; i < Tabs().GetItemCount(); ++i)
            texts.push_back(Tabs().GetItemText(i));
        return texts;
    }
    void ClickTab(int index)
    {
        // Tabs opened just before may still wait for their layout; running the events first makes
        // the rectangle that is clicked the current one.
        QApplication::processEvents();
        QTest::mouseClick(&Tabs(), Qt::LeftButton, {}, Tabs().GetItemRect(index).center());
    }
    // The answer "接收" of the newest prompt, as a click on it reports it.
    void Accept()
    {
        const auto& links = room->TextView()->Links();
        ASSERT_FALSE(links.empty());
        const std::string target = links[links.size() - 2].target;
        room->OnChatLink(target.c_str() + 4);
    }
    // Chooses an entry of the popup menu that is up now.
    static void Choose(QMenu* menu, const QString& text)
    {
        // These assertions leave this helper only, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop the case as well. A null menu means that no popup was open.
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        for (QAction* action : menu->actions()) {
            if (action->text() != text)
                continue;
            // The entry is made active and confirmed with Return, so the choice does not depend on
            // where it is drawn. The function returns right after, as the menu closes with the
            // choice.
            menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
            return;
        }
        FAIL() << "no entry " << text.toStdString();
    }
};

// Tab 0 is the text, 1 the room's whiteboard and 2 the room's screen. The whiteboard page exists
// from the start but is shown only while its tab is current. Member number 0 asks for the page of
// the room as a whole.
TEST_F(MeetViewsTest, TheWindowOpensInTextModeWithTheRoomsViewTabs)
{
    EXPECT_EQ(TabTexts(), (std::vector<QString>{QStringLiteral("文字模式"), QStringLiteral("白板"), QStringLiteral("屏幕")}));
    EXPECT_EQ(Tabs().GetItemTip(1), QStringLiteral("白板，显示共同的白板。"));
    EXPECT_EQ(Tabs().GetItemTip(2), QStringLiteral("屏幕，显示共同的屏幕。"));
    EXPECT_EQ(room->textMode, 1);
    EXPECT_EQ(room->currentView, 0);
    EXPECT_FALSE(room->MediaArea()->isVisible());
    EXPECT_TRUE(room->TextView()->isVisible());

    // The room whiteboard's tab leaves text mode and gives its page the large area.
    QWidget* page = room->WhiteboardPage(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->parentWidget(), room->MediaArea());
    EXPECT_FALSE(page->isVisible());
    ClickTab(1);
    EXPECT_EQ(room->textMode, 0);
    EXPECT_EQ(room->currentView, 1);
    EXPECT_TRUE(room->MediaArea()->isVisible());
    EXPECT_TRUE(page->isVisible());
    // Measured while the large area takes part of the height, for the comparison at the end.
    const int textHeight = room->TextView()->height();
    ClickTab(2);
    EXPECT_EQ(room->currentView, 2);
    EXPECT_FALSE(page->isVisible());
    ClickTab(0);
    EXPECT_EQ(room->textMode, 1);
    EXPECT_EQ(room->currentView, 0);
    EXPECT_FALSE(room->MediaArea()->isVisible());
    // The new height is set by the layout, which runs with the pending events.
    QApplication::processEvents();
    EXPECT_GT(room->TextView()->height(), textHeight) << "the text takes the media area's height";
}

// A room window made narrow for a small screen cuts the room's name where it does not fit with "…" and shows
// the whole name as its tool tip; widened again, the name stands whole.
TEST_F(VideoMeetDlgTest, ANarrowWindowCutsTheRoomNameVisiblyAndKeepsItWholeInTheToolTip)
{
    const QString whole = QStringLiteral("二〇二七年春季新款面料与辅料订货会");
    // The fixture has opened a room with its usual name. That one is replaced, and since room
    // points to the new window, TearDown deletes the right one.
    delete room.data();
    room = OpenRoom(host, QStringToGbk(whole));
    ASSERT_FALSE(room.isNull());
    room->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(room));
    auto* name = room->findChild<QLabel*>(QStringLiteral("meet_name"));
    ASSERT_NE(name, nullptr);
    room->resize(room->minimumSizeHint().width(), 560);
    QApplication::processEvents();
    // Guards the case itself: if the full name fitted at the smallest width, nothing would have to
    // be cut and the checks below would prove nothing.
    ASSERT_LT(name->width(), name->fontMetrics().horizontalAdvance(whole)) << "the window leaves the name no room";
    EXPECT_TRUE(name->text().endsWith(u'…')) << name->text().toStdString();
    EXPECT_EQ(name->toolTip(), whole);

    room->resize(1300, 560);
    QApplication::processEvents();
    EXPECT_EQ(name->text(), whole);
    EXPECT_TRUE(name->toolTip().isEmpty());
}

// The room's three tabs are 0 to 2, so the received screens get 3, 4 and 5. Closing the first must
// move the others to 3 and 4 in the view records as well as in the tab control, because the shown
// view is found by its tab index. The sending screen of 20002 shares member and kind with the
// closed one and must survive.
TEST_F(MeetViewsTest, ClosingAViewRenumbersTheTabsAfterIt)
{
    for (std::uint32_t uid : {20002u, 20003u, 20004u})
        room->OpenMediaView(CVideoMeetDlg::VIEW_SCREEN, uid, "m" + std::to_string(uid), 0);
    // A sending screen has no tab and no tab index.
    room->OpenMediaView(CVideoMeetDlg::VIEW_SCREEN, 20002, "m20002", 1);
    ASSERT_EQ(room->tabCount, 6);
    EXPECT_EQ(room->FindViewByIndex(5)->uid, 20004u);
    EXPECT_FALSE(room->FindView(CVideoMeetDlg::VIEW_SCREEN, 20002, 1)->tabIndex > 0);

    room->CloseView(CVideoMeetDlg::VIEW_SCREEN, 20002, 0);
    EXPECT_EQ(room->tabCount, 5);
    EXPECT_EQ(Tabs().GetItemCount(), 5);
    EXPECT_EQ(room->FindViewByIndex(3)->uid, 20003u);
    EXPECT_EQ(room->FindViewByIndex(4)->uid, 20004u);
    EXPECT_EQ(room->FindViewByIndex(5), nullptr);
    EXPECT_EQ(Tabs().GetItemText(4), QStringLiteral("屏幕-m20004"));
    EXPECT_EQ(Tabs().GetCurSel(), 0);
    EXPECT_NE(room->FindView(CVideoMeetDlg::VIEW_SCREEN, 20002, 1), nullptr);

    // An edited tab text must not be empty.
    TabNotifyRecord record{};
    // A result of 1 rejects the edited text and 0 accepts it. The record starts zeroed, so its
    // text is empty on the first call.
    EXPECT_EQ(room->OnTabNotify(TABNOTIFY_LABEL_UPDATE, record), 1);
    std::strcpy(record.szText, "x");
    EXPECT_EQ(room->OnTabNotify(TABNOTIFY_LABEL_UPDATE, record), 0);
}

// In text mode there is no view to enlarge, so the button only writes a line and changes no state.
TEST_F(MeetViewsTest, TheFullScreenButtonFillsTheScreenWithTheShownViewOnly)
{
    QTest::mouseClick(room->FullScreenButton(), Qt::LeftButton);
    EXPECT_TRUE(ViewText().endsWith(QStringLiteral("文字模式下，不能全屏显示。\n")) ||
                ViewText().contains(QStringLiteral("文字模式下，不能全屏显示。")));
    EXPECT_EQ(room->viewFullScreen, 0);
    EXPECT_FALSE(room->isFullScreen());

    // Kept to check that leaving the full screen brings back the same position and size.
    const QRect before = room->geometry();
    ClickTab(1);
    QTest::mouseClick(room->FullScreenButton(), Qt::LeftButton);
    EXPECT_EQ(room->viewFullScreen, 1);
    // viewFullScreen and fullView are set together here and must also be cleared together, when
    // the text tab is chosen below.
    EXPECT_EQ(room->fullView, 1);
    EXPECT_TRUE(room->isFullScreen());
    EXPECT_EQ(room->FullScreenButton()->text(), QStringLiteral("恢复"));
    EXPECT_FALSE(room->MembersTree()->isVisible());
    EXPECT_FALSE(room->TextView()->isVisible());
    EXPECT_TRUE(room->MediaArea()->isVisible());
    EXPECT_TRUE(Tabs().isVisible());

    // The text tab restores the window first, then shows the text.
    ClickTab(0);
    EXPECT_EQ(room->viewFullScreen, 0);
    EXPECT_EQ(room->fullView, 0);
    EXPECT_FALSE(room->isFullScreen());
    EXPECT_EQ(room->geometry(), before);
    EXPECT_EQ(room->FullScreenButton()->text(), QStringLiteral("全屏"));
    EXPECT_TRUE(room->MembersTree()->isVisible());
    EXPECT_EQ(room->textMode, 1);
    EXPECT_TRUE(room->TextView()->isVisible());
}

// Choosing a tile mode hides the text and the tabs, and the normal mode brings the tabs back. The
// mode number is 0 for normal and 5 for nine tiles.
TEST_F(MeetViewsTest, TheWindowModeButtonOffersTheModesWithTheCurrentOneChecked)
{
    QTest::mouseClick(room->WindowModeButton(), Qt::LeftButton);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    // Comparing the check mark with the name match covers both directions: the current mode is
    // checked and the others are not. Separators pass as well, being unchecked and without text.
    for (QAction* action : menu->actions())
        EXPECT_EQ(action->isChecked(), action->text() == QStringLiteral("普通窗口模式")) << action->text().toStdString();
    ASSERT_NO_FATAL_FAILURE(Choose(menu, QStringLiteral("九分屏幕")));
    RunQueued();
    EXPECT_EQ(room->windowMode, 5);
    EXPECT_FALSE(room->TextView()->isVisible());
    EXPECT_FALSE(Tabs().isVisible());
    // 32884 leaves a tile mode as it is.
    room->OnCommand(CVideoMeetDlg::ID_MODE_VIDEO);
    EXPECT_EQ(room->windowMode, 5);
    room->OnCommand(CVideoMeetDlg::ID_MODE_NORMAL);
    EXPECT_EQ(room->windowMode, 0);
    EXPECT_TRUE(Tabs().isVisible());
}

// The texts of the open member menu with their check marks ("*" before a checked one).
std::vector<QString> MenuEntries(const QMenu* menu)
{
    // A separator has no text and therefore appears as an empty string, which keeps its place
    // visible in a full comparison.
    std::vector<QString> entries;
    for (const QAction* action : menu->actions())
        entries.push_back((action->isChecked() ? QStringLiteral("*") : QString()) + action->text());
    return entries;
}

// Compares the whole string with its mark, so a search for a name without "*" finds the entry only
// while it is unchecked.
bool HasEntry(const std::vector<QString>& entries, const QString& entry)
{
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

TEST_F(MeetViewsTest, TheMemberMenuFitsBothRolesAndChecksWhatRunsWithTheMember)
{
    // Opens the menu over the leaf of the given member and returns its entries. The popup of the
    // call before is closed first, and the leaf is found by the member number stored in the item,
    // not by its text.
    const auto menuOn = [&](std::uint32_t uid) {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        QTreeWidgetItem* leaf = nullptr;
        for (QTreeWidgetItem* node : {room->HostNode(), room->AttendeeNode()}) {
            for (int i = 0; i < node->childCount(); ++i) {
                if (node->child(i)->data(0, Qt::UserRole).toUInt() == uid)
                    leaf = node->child(i);
            }
        }
        EXPECT_NE(leaf, nullptr);
        room->ShowMemberMenu(room->MembersTree()->visualItemRect(leaf).center());
        return room->MemberMenu() ? MenuEntries(room->MemberMenu()) : std::vector<QString>{};
    };
    // An attendee asks a host for the right to speak, and has no host commands.
    std::vector<QString> entries = menuOn(20004);
    EXPECT_TRUE(HasEntry(entries, QStringLiteral("申请发言权")));
    EXPECT_FALSE(HasEntry(entries, QStringLiteral("把对方请出会议室")));
    entries = menuOn(20002);
    EXPECT_FALSE(HasEntry(entries, QStringLiteral("申请发言权")));
    EXPECT_TRUE(HasEntry(entries, QStringLiteral("接收对方的视频")));

    // With only video running, the entry for video and the one for video with audio are both
    // checked, so the combined entry marks that at least one of the two runs. The sending entry
    // stays unchecked.
    room->StartReceiveMedia(20002, {}, MEDIA_RECV_VIDEO);
    entries = menuOn(20002);
    EXPECT_TRUE(HasEntry(entries, QStringLiteral("*接收对方的视频")));
    EXPECT_TRUE(HasEntry(entries, QStringLiteral("*接收对方的视频音频")));
    EXPECT_TRUE(HasEntry(entries, QStringLiteral("向对方发送视频")));

    // A host removes attendees, but not another host.
    room->localIsHost = 1;
    EXPECT_TRUE(HasEntry(menuOn(20002), QStringLiteral("把对方请出会议室")));
    entries = menuOn(20004);
    EXPECT_FALSE(HasEntry(entries, QStringLiteral("把对方请出会议室")));
    EXPECT_TRUE(HasEntry(entries, QStringLiteral("与对方共享白板")));
}

// Follows one member through the places that refer to it: the recipient box, the member page, the
// tree and the open prompts. The leaf found at the start still holds after the rename, so the item
// is changed in place and not replaced.
TEST_F(MeetViewsTest, ADoubleClickOpensTheProfileARemarkRenamesAndALeavingMemberTakesItsPrompts)
{
    QTreeWidgetItem* leaf = nullptr;
    for (int i = 0; i < room->AttendeeNode()->childCount(); ++i) {
        if (room->AttendeeNode()->child(i)->data(0, Qt::UserRole).toUInt() == 20002)
            leaf = room->AttendeeNode()->child(i);
    }
    ASSERT_NE(leaf, nullptr);
    room->MembersTree()->scrollToItem(leaf);
    QApplication::processEvents();
    QWidget* viewport = room->MembersTree()->viewport();
    const QRect rect = room->MembersTree()->visualItemRect(leaf);
    // A click outside the viewport would hit nothing and make the checks below fail for the wrong
    // reason.
    ASSERT_TRUE(viewport->rect().contains(rect.center())) << rect.y() << " in " << viewport->height();
    // As the mouse makes it: a click, then the second press that is the double click.
    QTest::mousePress(viewport, Qt::LeftButton, {}, rect.center());
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, rect.center());
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(host.Count("details 20002"), 1);
    EXPECT_EQ(room->RecipientBox()->currentData().toUInt(), 20002u);
    EXPECT_EQ(room->pageMemberUid, 20002u);

    room->UpdateMemberRemark(20002, Utf8ToGbk("老王").c_str());
    EXPECT_EQ(leaf->text(0), QStringLiteral("老王"));
    EXPECT_EQ(room->RecipientBox()->findText(QStringLiteral("老王")), room->RecipientBox()->findData(20002u));

    Receive(20002, "send", "video");
    room->ShowPendingNotice(1, 20002, "audio");
    // The request of 20002 gives two links and the own question to 20002 one, which makes 3. The
    // request of 20003 adds two more; when 20002 quits, its three go and 2 remain.
    ASSERT_EQ(room->TextView()->Links().size(), 3u);
    Receive(20003, "send", "audio");
    room->OnMeetingRecord(BrdRecord(20002, "quit", false).head);
    // Only the prompts of the one who left are gone.
    EXPECT_EQ(room->TextView()->Links().size(), 2u);
    EXPECT_FALSE(room->SidePage()->MemberPage().isVisible());
}

// The button and the label beside it open the same menu. "Open" and "close" work as a pair of
// which the current state is checked, so "close" carries the mark while the camera is off.
TEST_F(MeetViewsTest, TheLocalVideoButtonAndItsLabelOpenAndCloseTheOwnCamera)
{
    ASSERT_NE(room->LocalVideoButton(), nullptr);
    EXPECT_EQ(room->LocalVideoButton()->toolTip(), QStringLiteral("本地视频音频控制"));
    QTest::mouseClick(room->LocalVideoButton(), Qt::LeftButton);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MenuEntries(menu), (std::vector<QString>{QStringLiteral("打开本地视频"), QStringLiteral("*关闭本地视频"),
                                                       QStringLiteral("广播我的视频和音频"), QString(),
                                                       QStringLiteral("音视频调节")}));
    ASSERT_NO_FATAL_FAILURE(Choose(menu, QStringLiteral("打开本地视频")));
    RunQueued();
    EXPECT_EQ(room->localAvOpen, 1);
    EXPECT_EQ(host.Count("add video 801 10001 101"), 1);
    EXPECT_TRUE(ViewText().contains(QStringLiteral("您打开了本地视频。")));

    QTest::mouseClick(room->LocalVideoLabel(), Qt::LeftButton);
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(HasEntry(MenuEntries(menu), QStringLiteral("*打开本地视频")));
    ASSERT_NO_FATAL_FAILURE(Choose(menu, QStringLiteral("关闭本地视频")));
    RunQueued();
    EXPECT_EQ(room->localAvOpen, 0);
    EXPECT_EQ(host.Count("remove video 801 10001 1"), 1);
    EXPECT_TRUE(ViewText().contains(QStringLiteral("您关闭了本地视频和音频。")));
}

// The audio and video setup wizard is reached from the conference window as a user reaches it: the
// local video button's menu.
TEST_F(MeetViewsTest, TheLocalVideoMenuOpensTheSetupWizard)
{
    QTest::mouseClick(room->LocalVideoButton(), Qt::LeftButton);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_NO_FATAL_FAILURE(Choose(menu, QStringLiteral("音视频调节")));
    RunQueued();
    EXPECT_EQ(host.Count("wizard"), 1);
}

TEST_F(MeetViewsTest, TheWindowMenusVideoModeShowsTheTilesUnlessATileModeRuns)
{
    // Opens the window menu by a click in the menu bar and chooses an entry. It returns after the
    // matching menu, so the failure at the end is reached only when the bar has none with that
    // name.
    const auto choose = [&](const QString& entry) {
        QMenuBar* bar = room->MenuBar();
        for (QAction* top : bar->actions()) {
            if (top->text() != QStringLiteral("窗口(&W)"))
                continue;
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
            Choose(top->menu(), entry);
            RunQueued();
            return;
        }
        FAIL() << "no window menu";
    };
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("视频窗口模式")));
    EXPECT_EQ(room->windowMode, 3);
    EXPECT_EQ(room->tilesWide, 0);
    EXPECT_FALSE(room->TextView()->isVisible());
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("九分屏幕")));
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("视频窗口模式")));
    // The video mode is 3 when entered from the normal mode, but a running nine-tile mode (5) is
    // kept.
    EXPECT_EQ(room->windowMode, 5);
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("普通窗口模式")));
    EXPECT_EQ(room->windowMode, 0);
}

TEST_F(MeetViewsTest, EachPageKeepsTheRecordOfItsRoomKindMemberAndName)
{
    // 40 two-byte characters: the record keeps 31 of them, never half of one.
    std::string name;
    for (int i = 0; i < 40; ++i)
        name += Utf8ToGbk("张");
    room->OpenPrivateWhiteboard(20002, name, 0);
    const CVideoMeetDlg::MeetView* view = room->FindView(CVideoMeetDlg::VIEW_WHITEBOARD, 20002, 1);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->member.meetId, kRoom);
    EXPECT_EQ(view->member.pageKind, static_cast<std::uint32_t>(MEET_PAGE_WHITEBOARD));
    EXPECT_EQ(view->member.uid, 20002u);
    EXPECT_EQ(std::string(view->member.name), name.substr(0, 62));
    ASSERT_NE(room->WhiteboardPage(20002), nullptr);
    // The title is made from the shortened name, 31 * 2 = 62 bytes, so the tab and the record name
    // the member alike.
    EXPECT_EQ(room->WhiteboardPage(20002)->Title(), QStringLiteral("白板-") + GbkToQString(name.substr(0, 62)));
}

TEST_F(MeetViewsTest, TheImageButtonsGiveTheRoomsCommands)
{
    // Broadcasting is a host's command, so the role is set before the button is used. The image
    // buttons are found by object names made from their command numbers.
    room->localIsHost = 1;
    auto* whiteboard = room->findChild<QPushButton*>(QStringLiteral("button1401"));
    ASSERT_NE(whiteboard, nullptr);
    EXPECT_EQ(whiteboard->toolTip(), QStringLiteral("广播白板"));
    QTest::mouseClick(whiteboard, Qt::LeftButton);
    EXPECT_EQ(room->wbBroadcasting, 1);
    for (const char* name : {"button1264", "button1400", "button1265"})
        EXPECT_NE(room->findChild<QPushButton*>(QString::fromLatin1(name)), nullptr) << name;
}

// The microphone reports a range of its own, 255, with the volume at 120. Putting the start values
// into the sliders must not be taken for a change by the user, or opening the window would write
// to the mixer. One arrow key then moves by one step: 120 to 121 and 30 to 29.
TEST_F(MeetViewsTest, TheVolumeSlidersStartAtTheMixersVolumesAndSetThem)
{
    CBitmapSliderCtrl* mic = room->MicSlider();
    CBitmapSliderCtrl* speaker = room->SpeakerSlider();
    EXPECT_EQ(mic->maximum(), 255);
    EXPECT_EQ(mic->value(), 120);
    EXPECT_EQ(speaker->maximum(), 100) << "a mixer without a range gives 0..100";
    EXPECT_EQ(speaker->value(), 30);
    EXPECT_TRUE(host.log.empty()) << "opening the window changes no volume";
    mic->setFocus();
    QTest::keyClick(mic, Qt::Key_Right);
    EXPECT_EQ(host.Count("mic 121"), 1);
    speaker->setFocus();
    QTest::keyClick(speaker, Qt::Key_Left);
    EXPECT_EQ(host.Count("speaker 29"), 1);
}

} // namespace

namespace {

class MeetSidePageTest : public MeetViewsTest {
protected:
    // Searches both groups of the tree and returns null for somebody who is not in the room;
    // ClickItem turns that into a failure instead of using the null item.
    QTreeWidgetItem* MemberItem(std::uint32_t uid)
    {
        for (QTreeWidgetItem* node : {room->HostNode(), room->AttendeeNode()}) {
            for (int i = 0; i < node->childCount(); ++i) {
                if (node->child(i)->data(0, Qt::UserRole).toUInt() == uid)
                    return node->child(i);
            }
        }
        return nullptr;
    }
    void ClickItem(QTreeWidgetItem* item)
    {
        ASSERT_NE(item, nullptr);
        QWidget* viewport = room->MembersTree()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, room->MembersTree()->visualItemRect(item).center());
    }
    std::set<int> ShownMemberButtons()
    {
        std::set<int> shown;
        for (CHoverIconButton* b : room->SidePage()->MemberPage().findChildren<CHoverIconButton*>()) {
            // isHidden asks for the button's own state, while isVisible would also be false
            // whenever the page around it is not shown.
            if (!b->isHidden())
                shown.insert(b->objectName().toInt());
        }
        return shown;
    }
    bool Marked(int control) { return room->SidePage()->MemberPage().Button(control)->IsSelected(); }
};

// The mode tells who looks at whom: an attendee gets 3 for another attendee and 2 for a host.
// Button 1350 follows received video, 1349 received audio and 1351 a private whiteboard, and they
// follow them only for the member the page shows.
TEST_F(MeetSidePageTest, ATreeClickShowsTheMembersCommandsWithTheMarksOfWhatRuns)
{
    EXPECT_TRUE(room->SidePage()->ShowingOwn());
    EXPECT_EQ(room->SidePage()->OwnPage().Button(1413)->text(), QStringLiteral("申请发言权")) << "an attendee applies";

    room->StartReceiveMedia(20002, "", MEDIA_RECV_VIDEO);
    ASSERT_NO_FATAL_FAILURE(ClickItem(MemberItem(20002)));
    EXPECT_FALSE(room->SidePage()->ShowingOwn());
    EXPECT_EQ(room->SidePage()->MemberPage().Mode(), 3);
    EXPECT_EQ(ShownMemberButtons(), (std::set<int>{1346, 1347, 1349, 1350, 1351, 1352, 1353, 1378}));
    EXPECT_TRUE(Marked(1350));
    EXPECT_FALSE(Marked(1347));
    // Marks follow the streams while the page shows the member.
    room->StopReceiveMedia(20002, MEDIA_RECV_VIDEO);
    EXPECT_FALSE(Marked(1350));
    room->StartReceiveMedia(20002, "", MEDIA_RECV_AUDIO);
    EXPECT_TRUE(Marked(1349));
    room->StartReceiveMedia(20003, "", MEDIA_RECV_VIDEO);
    EXPECT_FALSE(Marked(1350)) << "another member's stream";

    // A host member offers the attendee the applications.
    ASSERT_NO_FATAL_FAILURE(ClickItem(MemberItem(20004)));
    EXPECT_EQ(room->SidePage()->MemberPage().Mode(), 2);
    EXPECT_FALSE(Marked(1350));
    // A whiteboard opened meanwhile marks only the page of its member.
    room->OpenMediaView(CVideoMeetDlg::VIEW_WHITEBOARD, 20002, "m", 1);
    // The whiteboard belongs to 20002 while the page shows 20004, so its button stays unmarked
    // until 20004 gets one as well.
    EXPECT_FALSE(Marked(1351));
    room->OpenMediaView(CVideoMeetDlg::VIEW_WHITEBOARD, 20004, "h", 1);
    EXPECT_TRUE(Marked(1351));
    room->CloseView(CVideoMeetDlg::VIEW_WHITEBOARD, 20004, 1);
    EXPECT_FALSE(Marked(1351));

    // A root node brings the own page back.
    ASSERT_NO_FATAL_FAILURE(ClickItem(room->AttendeeNode()));
    EXPECT_TRUE(room->SidePage()->ShowingOwn());
}

// The click only asks; the view and its tab appear with the agreement. The new tab comes after the
// room's three, at index 3, and is selected at once, which ends text mode. When the other side
// stops sharing, the tab goes and the window falls back to the text.
TEST_F(MeetSidePageTest, AnAgreedPrivateWhiteboardGetsATabThatGoesWithIt)
{
    ASSERT_NO_FATAL_FAILURE(ClickItem(MemberItem(20002)));
    QTest::mouseClick(room->SidePage()->MemberPage().Button(1351), Qt::LeftButton);
    RunQueued();
    ASSERT_TRUE(ViewText().contains(QStringLiteral("您正请求与 user20002 共享白板，"))) << ViewText().toStdString();
    EXPECT_EQ(Tabs().GetItemCount(), 3) << "no tab before the answer";
    Receive(20002, "share", "wbd", 0, 1);
    ASSERT_EQ(Tabs().GetItemCount(), 4);
    EXPECT_EQ(Tabs().GetItemText(3), QStringLiteral("白板-user20002"));
    EXPECT_EQ(Tabs().GetItemTip(3), QStringLiteral("与 user20002 通过此白板私下交流。"));
    EXPECT_EQ(Tabs().GetCurSel(), 3);
    EXPECT_EQ(room->currentView, 3);
    EXPECT_EQ(room->textMode, 0);
    EXPECT_TRUE(Marked(1351));

    Receive(20002, "stopshr", "wbd");
    EXPECT_EQ(room->FindView(CVideoMeetDlg::VIEW_WHITEBOARD, 20002, 1), nullptr);
    EXPECT_EQ(Tabs().GetItemCount(), 3);
    EXPECT_EQ(Tabs().GetCurSel(), 0);
    EXPECT_EQ(room->textMode, 1);
    EXPECT_FALSE(Marked(1351));
}

TEST_F(MeetSidePageTest, TheBroadcastButtonsFollowTheBroadcastState)
{
    // This button is on the own page, which is hidden while a member's page is up. Its mark must
    // follow the broadcast even then.
    CHoverIconButton* own = room->SidePage()->OwnPage().Button(1403);
    ASSERT_NO_FATAL_FAILURE(ClickItem(MemberItem(20004)));
    Receive(20004, "givewdb", nullptr, 0, 1);
    ASSERT_EQ(room->wbBroadcasting, 1);
    EXPECT_TRUE(Marked(1355));
    EXPECT_TRUE(own->IsSelected());
    // The host's page shown again keeps the mark.
    ASSERT_NO_FATAL_FAILURE(ClickItem(MemberItem(20002)));
    ASSERT_NO_FATAL_FAILURE(ClickItem(MemberItem(20004)));
    // Filling the page again sets the marks anew from the room's state, so the mark has to come
    // from wbBroadcasting and not from the button's earlier look.
    EXPECT_TRUE(Marked(1355));
    EXPECT_FALSE(Marked(1356));
    Receive(20004, "cancelwdb", nullptr, 0, 0);
    EXPECT_EQ(room->wbBroadcasting, 0);
    EXPECT_FALSE(Marked(1355));
    EXPECT_FALSE(own->IsSelected());
}

TEST_F(MeetSidePageTest, Screenshot)
{
    // Writes a picture for a person to look at, and only when the variable names a folder. The
    // check covers the saving, not the look, and fails if the folder does not exist.
    const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    room->StartReceiveMedia(20002, "", MEDIA_RECV_VIDEO);
    ASSERT_NO_FATAL_FAILURE(ClickItem(MemberItem(20002)));
    ClickTab(1);
    QApplication::processEvents();
    EXPECT_TRUE(room->grab().save(folder + "/conference-side-pages.png"));
}

TEST_F(MeetSidePageTest, TheDetailsButtonOpensTheMembersDetails)
{
    ASSERT_NO_FATAL_FAILURE(ClickItem(MemberItem(20003)));
    QTest::mouseClick(room->SidePage()->MemberPage().Button(1378), Qt::LeftButton);
    RunQueued();
    EXPECT_EQ(host.Count("details 20003"), 1);
}

// The same button 1413 that lets an attendee apply to speak invites when the local user is a host.
// ShowMemberCommands is called directly because this fixture does not show the window, so there is
// no tree to click. A host looking at an attendee gets mode 0.
TEST_F(VideoMeetDlgTest, AHostsOwnPageInvitesAndItsMemberPageCarriesTheHostCommands)
{
    room->OnMeetingRecord(ListRecord(kOwnUid, true).head);
    room->OnMeetingRecord(ListRecord(20003, false).head);
    EXPECT_EQ(room->SidePage()->OwnPage().Button(1413)->text(), QStringLiteral("邀请"));
    room->ShowMemberCommands(false, 20003);
    EXPECT_EQ(room->SidePage()->MemberPage().Mode(), 0);
    EXPECT_FALSE(room->SidePage()->MemberPage().Button(1360)->isHidden());
    // The own page's invite button invites.
    QTest::mouseClick(room->SidePage()->OwnPage().Button(1413), Qt::LeftButton);
    RunQueued();
    EXPECT_EQ(host.Count("invite dialog 100"), 1) << host.log.size();
}

} // namespace

namespace {

// Starts in the four-tile layout with 20002 in slot 0 and 20003 in slot 1, so slots 2 and 3 are
// empty. Each video also gets an entry at the host, a rectangle of 160 by 120 at 0,20, which the
// zoom and full screen windows need.
class TileMenuTest : public MeetViewsTest {
protected:
    void SetUp() override
    {
        MeetViewsTest::SetUp();
        for (std::uint32_t uid : {20002u, 20003u}) {
            room->StartReceiveMedia(uid, "", MEDIA_RECV_VIDEO);
            host.videoEntries[uid] = RECT{0, 20, 160, 140};
        }
        room->OnCommand(CVideoMeetDlg::ID_MODE_FOUR);
        QApplication::processEvents();
        host.log.clear();
    }
    CVideoSubPage& Page() { return *room->TilesPage(); }
    QPoint TileCentre(int slot) { return FromWinRect(Page().TileRect(slot)).center(); }
    QMenu* RightClick(const QPoint& at)
    {
        // The press alone opens the menu. The result must be checked for null before use; Choose
        // does that itself.
        QTest::mousePress(&Page(), Qt::RightButton, {}, at);
        return Page().ContextMenu();
    }
    void ChooseOnTile(int slot, const QString& text)
    {
        ASSERT_NO_FATAL_FAILURE(Choose(RightClick(TileCentre(slot)), text));
        RunQueued();
    }
};

// A right click on an empty tile still opens the menu for the sake of its layout commands, but
// selects nobody (-1). The commands that need a member are therefore disabled.
TEST_F(TileMenuTest, TheMenuOverAnEmptyTileGreysTheMemberCommands)
{
    QMenu* menu = RightClick(TileCentre(3));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Page().SelectedIndex(), -1);
    for (QAction* action : menu->actions()) {
        const QString text = action->text();
        if (text == QStringLiteral("停止接收对方的视音频") || text == QStringLiteral("停止接收对方的视频") ||
            text == QStringLiteral("调节视频大小") || text == QStringLiteral("全屏显示视频"))
            EXPECT_FALSE(action->isEnabled()) << text.toStdString();
        EXPECT_EQ(action->isChecked(), text == QStringLiteral("四分屏幕")) << text.toStdString();
    }
    menu->close();
    QApplication::processEvents();
    // The mode commands of the menu are the window's.
    ASSERT_NO_FATAL_FAILURE(ChooseOnTile(3, QStringLiteral("九分屏幕")));
    EXPECT_EQ(room->windowMode, 5);
}

// Stopping slot 0 moves 20003 from slot 1 to 0. The video of 20004 then takes slot 1, but it is
// there through the room's broadcast, which an attendee cannot end for itself; the command writes
// a line and the tile stays.
TEST_F(TileMenuTest, StoppingAMembersVideoFromItsTileFreesTheTile)
{
    ASSERT_NO_FATAL_FAILURE(ChooseOnTile(0, QStringLiteral("停止接收对方的视频")));
    EXPECT_EQ(Page().SlotOf(20002), -1);
    EXPECT_EQ(Page().SlotOf(20003), 0) << "the highest tile moves into the hole";
    EXPECT_EQ(room->FindMember(20002)->recvVideo, 0);
    EXPECT_TRUE(ViewText().contains(QString::fromUtf8(room->FindMember(20002)->user.nick) + QStringLiteral(" 的视频。")) ||
                ViewText().contains(QStringLiteral("您取消了接收来自")));

    // The whole stop of a member received by broadcast only is refused.
    room->StartReceiveMedia(20004, "", MEDIA_ROOM_VIDEO);
    ASSERT_EQ(Page().SlotOf(20004), 1);
    ASSERT_NO_FATAL_FAILURE(ChooseOnTile(1, QStringLiteral("停止接收对方的视音频")));
    EXPECT_TRUE(ViewText().contains(QStringLiteral("对方在广播状态，您不能停止接收对方的视频。")));
    EXPECT_EQ(Page().SlotOf(20004), 1);
}

// The page remembers the selected member beyond the closing of the menu, and the member can quit
// before the command comes. The commands then have to look the member up anew and do nothing when
// it is gone.
TEST_F(TileMenuTest, ATileCommandForAMemberWhoLeftIsIgnored)
{
    QMenu* menu = RightClick(TileCentre(0));
    ASSERT_EQ(Page().SelectedUid(), 20002u);
    menu->close();
    room->OnMeetingRecord(BrdRecord(20002, "quit", false).head);
    host.log.clear();
    room->OnCommand(CVideoMeetDlg::ID_TILE_ZOOM);
    room->OnCommand(CVideoMeetDlg::ID_TILE_STOP_AV);
    EXPECT_EQ(room->ZoomWindow(), nullptr);
    EXPECT_TRUE(host.log.empty());
}

// While the zoom window holds the video, the tile is only a reserved place: when the stop of 20002
// moves 20003 from slot 1 to 0, the host must not be told to move the picture, or it would be
// pulled out of the zoom window.
TEST_F(TileMenuTest, TheZoomWindowTakesTheVideoAndGivesItBackOnClose)
{
    ASSERT_NO_FATAL_FAILURE(ChooseOnTile(1, QStringLiteral("调节视频大小")));
    CMeetVideoZoomDlg* zoom = room->ZoomWindow();
    ASSERT_NE(zoom, nullptr);
    EXPECT_TRUE(zoom->isVisible());
    EXPECT_TRUE(zoom->IsShowing(kRoom, 20003));
    EXPECT_EQ(zoom->size(), QSize(179, 175));
    EXPECT_EQ(host.Count("find video 801 20003"), 1);

    // While enlarged, a move of the member's tile goes to the zoom window, not to the hub.
    host.log.clear();
    room->StopReceiveMedia(20002, MEDIA_RECV_VIDEO);
    ASSERT_EQ(Page().SlotOf(20003), 0);
    EXPECT_EQ(host.Count("move video 801 20003 0 " + std::to_string(Page().TileRect(0).left) + "," +
                         std::to_string(Page().TileRect(0).top)),
              0);

    // Closing gives the tile its video back at the new place.
    QTest::mouseClick(zoom->findChild<QPushButton*>(QStringLiteral("zoomCloseButton")), Qt::LeftButton);
    EXPECT_EQ(host.Count("move video 801 20003 0 " + std::to_string(Page().TileRect(0).left) + "," +
                         std::to_string(Page().TileRect(0).top)),
              1);
    // A member without a video entry gets no window.
    host.videoEntries.erase(20003);
    ASSERT_NO_FATAL_FAILURE(ChooseOnTile(0, QStringLiteral("调节视频大小")));
    EXPECT_FALSE(zoom->isVisible());
}

// The video's aspect is kept for as long as it is full screen, and the setting is taken back on
// closing. The picture returns to 0,20, the corner of the entry set up by the fixture. The second
// close finds nothing to give back, so the counts stay at 1.
TEST_F(TileMenuTest, TheFullScreenWindowHoldsTheVideoUntilADoubleClick)
{
    ASSERT_NO_FATAL_FAILURE(ChooseOnTile(0, QStringLiteral("全屏显示视频")));
    CMeetFullScreenDlg* full = room->FullScreenWindow();
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(full->isVisible());
    EXPECT_EQ(host.Count("keep aspect 801 20002 1"), 1);
    host.log.clear();
    QTest::mouseDClick(full, Qt::LeftButton);
    EXPECT_FALSE(full->isVisible());
    EXPECT_EQ(host.Count("keep aspect 801 20002 0"), 1);
    EXPECT_EQ(host.Count("move video 801 20002 0 0,20"), 1) << "back at the remembered rectangle";
    // Given back once only.
    full->close();
    EXPECT_EQ(host.Count("keep aspect 801 20002 0"), 1);
}

// Slot 0 is the large tile of the one-and-five layout. Filling the screen also hides the members'
// tree and sets fullView, the state the full screen button uses too, so Escape has to undo the
// page's part and the window's part together.
TEST_F(TileMenuTest, TheLargeTileFillsTheScreenUntilEscape)
{
    room->OnCommand(CVideoMeetDlg::ID_MODE_ONE_AND_FIVE);
    QApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(ChooseOnTile(0, QStringLiteral("铺满屏幕")));
    EXPECT_EQ(room->fullView, 1);
    EXPECT_TRUE(Page().IsFullTile());
    EXPECT_TRUE(room->isFullScreen());
    EXPECT_FALSE(room->MembersTree()->isVisible());
    const RECT full = Page().TileRect(0);
    // The full tile reaches beyond the page, by 1 on the left and 3 on the right.
    EXPECT_EQ(full.left, -1);
    EXPECT_EQ(full.right, Page().width() + 3);
    // On the full tile the menu offers only the way back.
    QMenu* menu = RightClick(QPoint(10, 10));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("恢复原始大小"));
    menu->close();

    QTest::keyClick(&Page(), Qt::Key_Escape);
    RunQueued();
    EXPECT_EQ(room->fullView, 0);
    EXPECT_FALSE(Page().IsFullTile());
    EXPECT_FALSE(room->isFullScreen());
    EXPECT_EQ(room->windowMode, 3);
    EXPECT_TRUE(room->isVisible()) << "Escape never closes the window";
}

// The bar appears through timers in a fixed order: one period until it is created, one until it is
// ready, and one after the mouse has come to rest over a tile. Each is advanced by hand, and
// leaving one out means that the bar is not shown.
TEST_F(TileMenuTest, TheHoverBarOverAUsedTileStopsTheMember)
{
    timers.Advance(CVideoSubPage::HOVER_BAR_MS);
    CPromptPopupWnd* bar = Page().HoverBar();
    ASSERT_NE(bar, nullptr);
    timers.Advance(CPromptPopupWnd::kReadyDelayMs);
    QTest::mouseMove(&Page(), TileCentre(1));
    timers.Advance(CPromptPopupWnd::kShowDelayMs);
    ASSERT_TRUE(bar->IsShown());
    // The bar is a window of its own with screen coordinates, so the tile's rectangle is moved
    // from page to screen coordinates before the two are compared.
    EXPECT_TRUE(FromWinRect(Page().TileRect(1)).translated(Page().mapToGlobal(QPoint())).contains(bar->geometry().center()));
    QTest::mouseClick(bar->Button(CPromptPopupWnd::IDC_STOP), Qt::LeftButton);
    RunQueued();
    EXPECT_EQ(room->FindMember(20003)->recvVideo, 0);
    EXPECT_TRUE(ViewText().contains(QStringLiteral("的视频和音频。")));
    // Over an empty tile the bar goes.
    QTest::mouseMove(&Page(), TileCentre(3));
    timers.Advance(CPromptPopupWnd::kShowDelayMs);
    EXPECT_FALSE(bar->IsShown());
}

} // namespace
