// The main window's own answers to conference records: the host's answers to the user's applications, the
// invitations, the conference server failing while a join waits for it, and records nobody can take. The
// dialogs they run come after the connection's handler returned, and the records of their conference that
// arrive meanwhile wait for them.

#include "MeetingController.h"
#include "MeetingTestSupport.h"

#include "DiscussInviteDlg.h"
#include "GbkText.h"

#include <algorithm>
#include <cstdio>

using namespace meettest;

namespace {

// A second room behind an application to 10005, so that two answers can come for two applications.
constexpr DWORD kSecondApplyRoom = 806;

// Rooms 804 and 806 have an empty member list, so the host 10005 is alone there until an
// application is accepted. Room 801 already has a host and a member, which the member counts in
// the tests build on.
const char kApplyRooms[] = R"({"rooms": [
    {"mtid": 801, "title": "设计室", "note": "本季新款", "hosts": [10005], "members": [10006]},
    {"mtid": 804, "title": "洽谈室", "note": "a", "hosts": [10005], "members": [], "apply": true},
    {"mtid": 806, "title": "样品室", "note": "b", "hosts": [10005], "members": [], "apply": true}]})";

// Two ways lead into the window under test. ApplyFor and the ROOMANSWER and ROOMINVITE commands go
// through the scripted server, while Deliver hands a record straight to the message handler.
// Deliver leaves the test in control of what arrives before the event loop runs again.
class MeetingEventsTest : public MeetingWindowTest {
protected:
    const char* RoomsJson() const override { return kApplyRooms; }

    // The lobby's double click on a room the user may only apply for, and yes to the question.
    void ApplyFor(DWORD roomId)
    {
        // The log prefix names no room, so a second application looks like the first. Comparing
        // with the earlier count keeps the first application's line from satisfying the second
        // wait.
        const std::size_t before = Applications();
        // The answer has to be in place before the double click, because the question is asked
        // while the click is being handled.
        prompter.AnswerMessageBox(IDYES);
        // A second application in the same test finds the lobby list already open and just picks
        // the room there.
        if (dlg().Meetings().List())
            ASSERT_NO_FATAL_FAILURE(PickRoom(roomId));
        else
            ASSERT_NO_FATAL_FAILURE(EnterRoom(roomId));
        ASSERT_TRUE(WaitFor([&] { return Applications() > before; }));
    }
    std::size_t Applications()
    {
        const std::vector<QByteArray>& lines = serverLog->Lines();
        return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const QByteArray& line) {
            return line.startsWith("DELIVER 10005 apply - 10001");
        }));
    }
    // Compares the whole text, so a message that merely starts with the same words is not counted.
    std::size_t Told(const QString& text) const
    {
        const auto& asked = prompter.Questions();
        return static_cast<std::size_t>(
            std::count_if(asked.begin(), asked.end(), [&](const CScriptedPrompter::Question& q) { return q.text == text; }));
    }
    // Returns the handler's own result. The pointer travels as an LPARAM without its type, so the
    // record must start with its MeetingRecordHead. The callers keep their records as locals until
    // the test ends.
    LRESULT Deliver(const void* record)
    {
        return dlg().OnServerMessage(SRVMSG_MEETING, reinterpret_cast<LPARAM>(record));
    }
    // Runs the event loop for a while, answering any invitation dialog with its refusal.
    int RefusedInvitations(int milliseconds)
    {
        int seen = 0;
        // The condition does its work as a side effect and stays false, so the wait lasts the full
        // time. A result of 0 therefore means that no invitation dialog was seen during the whole
        // period.
        WaitFor(
            [&] {
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                    dialog && dialog->objectName() == QStringLiteral("discussInviteDlg")) {
                    ++seen;
                    dialog->reject();
                }
                return false;
            },
            milliseconds);
        return seen;
    }
};

// Fills in just the head that the record types share. Fields that belong to one kind of record,
// such as subcmd or uid, are left to the caller.
template <typename Record>
Record MeetingRecord(const char* cmd, DWORD roomId)
{
    Record record;
    std::snprintf(record.head.cmd, sizeof record.head.cmd, "%s", cmd);
    record.head.mtid = roomId;
    return record;
}

} // namespace

TEST_F(MeetingEventsTest, AnAcceptedApplicationOpensTheRoomOnceAndASecondAcceptanceIsToldItCannot)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_NO_FATAL_FAILURE(ApplyFor(kApplyRoom));
    ASSERT_NO_FATAL_FAILURE(ApplyFor(kSecondApplyRoom));

    serverLog->Control("ROOMANSWER 804 10001 ok");
    // Two members are the host 10005 and the accepted user 10001.
    ASSERT_TRUE(WaitFor([&] { return Room(kApplyRoom) && Room(kApplyRoom)->memberCount == 2; }));
    EXPECT_EQ(Room(kApplyRoom)->windowTitle(), QStringLiteral("洽谈室"));

    // The host answers again although nothing was asked since: dropped.
    serverLog->Control("ROOMANSWER 804 10001 ok");
    serverLog->Control("ROOMANSWER 806 10001 ok");
    const QString refused = QStringLiteral("主持人同意了您进入 教室 的请求，但是您不能同时进入多个教室。");
    // The repeated answer for 804 was sent before the one for 806. The message has the same
    // wording for either room, so if the repeat were taken as a new acceptance, the count would
    // reach 2.
    ASSERT_TRUE(WaitFor([&] { return Told(refused) == 1; }));
    RunQueued();
    EXPECT_EQ(dlg().Meetings().EnteredRoomCount(), 1);
    EXPECT_EQ(Room(kSecondApplyRoom), nullptr);
    EXPECT_EQ(Told(refused), 1u);
}

TEST_F(MeetingEventsTest, AnInvitationToTheOpenRoomOnlyRaisesIt)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterAndLogIn(kRoom);
    ASSERT_NE(room, nullptr);
    // Hidden first, so that being visible later can come from nothing but the invitation.
    room->hide();
    Control("ROOMINVITE 801 10001 10005", "ROOMINVITE");
    EXPECT_EQ(RefusedInvitations(300), 0);
    EXPECT_TRUE(room->isVisible());
    // The same pointer shows that the open window was used again and not replaced by a new one.
    EXPECT_EQ(Room(kRoom), room);
    EXPECT_EQ(dlg().Meetings().EnteredRoomCount(), 1);
}

TEST_F(MeetingEventsTest, RecordsOfTheRoomThatComeWhileItsInvitationWaitsFollowItInOrder)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    auto invite = MeetingRecord<MeetingInviteRecord>("invite", kRoom);
    invite.compere = 10005;
    // The title travels in GBK and is compared as Unicode text further down, so the conversion is
    // covered too.
    GbkSafeCopy(invite.title, sizeof invite.title, Utf8ToGbk("设计室"));
    // The invitation carries the conference server's address itself. It points at the test's
    // server, because accepting must lead to a join that really connects.
    std::snprintf(invite.mcuip, sizeof invite.mcuip, "127.0.0.1");
    invite.mcuport = server->port();
    invite.vport = MCU_SHORT_ID;
    auto join = MeetingRecord<MeetingJoinRecord>("brd", kRoom);
    join.uid = 10009;
    std::snprintf(join.subcmd, sizeof join.subcmd, "join");

    EXPECT_EQ(Deliver(&invite), 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no dialog inside the connection's handler";
    // The event loop has not run since the invitation, so its dialog is still to come and room 801
    // has no window that could take this join.
    EXPECT_EQ(Deliver(&join), 1);
    QString text;
    // Set up before the wait, since the dialog opens while WaitFor runs the event loop. The
    // label's text is copied here because the dialog is gone once the wait ends.
    ModalAnswer accept(QStringLiteral("discussInviteDlg"), [&](QDialog& dialog) {
        text = static_cast<CDiscussInviteDlg&>(dialog).TextLabel()->text();
        QTest::mouseClick(ButtonOf(dialog, "button1"), Qt::LeftButton);
    });
    ASSERT_TRUE(WaitFor([&] { return Room(kRoom) != nullptr; }));
    EXPECT_EQ(text, QStringLiteral("  邀请您进入教室:  设计室"));
    EXPECT_NE(Room(kRoom)->FindMember(10009), nullptr) << "the join waited for the room window";
    // Four members are 10005 and 10006 from the room list, the user 10001, and 10009 from the join
    // that waited.
    EXPECT_TRUE(WaitFor([&] { return Room(kRoom)->memberCount == 4; }));
}

TEST_F(MeetingEventsTest, AConferenceServerFailureDuringAJoinIsToldOnce)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_NO_FATAL_FAILURE(ApplyFor(kApplyRoom));
    // Stopped only after the sign-in and the application, which need the server. What fails is the
    // connection that the acceptance starts.
    Control("STOPLISTEN", "STOPLISTEN");
    serverLog->Control("ROOMANSWER 804 10001 ok");
    ASSERT_TRUE(WaitFor([&] { return Told(QStringLiteral("MCU网络连接失败。")) == 1; }));
    // Lets queued work finish before the counts, so that a repeated message would show up in them.
    RunQueued();
    EXPECT_EQ(Told(QStringLiteral("MCU网络连接失败,请检查MCU端口配置是否正确。")), 1u);
    EXPECT_EQ(Room(kApplyRoom), nullptr);
    EXPECT_FALSE(dlg().Meetings().IsJoinUnderWay());
    // No popup may speak of the host's consent (同意) when the join it announces has failed.
    EXPECT_TRUE(std::none_of(popup.shown.begin(), popup.shown.end(), [](const PopupContent& shown) {
        return shown.text.contains(QStringLiteral("同意"));
    }));
}

TEST_F(MeetingEventsTest, RecordsNobodyTakesAreDroppedAndTheWindowGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    // Each record fails to find a taker for its own reason: an unknown command, an unknown
    // subcommand, a room without a window, an acceptance without an application, a control for a
    // room that is not open, and whiteboard data from a user without a chat window.
    auto unknown = MeetingRecord<MeetingLeaveRecord>("nonsense", kRoom);
    auto strangeSwitch = MeetingRecord<MeetingDataRecord>("swh", kRoom);
    std::snprintf(strangeSwitch.subcmd, sizeof strangeSwitch.subcmd, "zzz");
    auto noWindow = MeetingRecord<MeetingMemberRecord>("list", 999);
    noWindow.uid = 10005;
    auto notApplied = MeetingRecord<MeetingApplyRecord>("apply", kApplyRoom);
    notApplied.resultOk = 1;
    auto control = MeetingRecord<MeetingControlRecord>("control", 999);
    auto whiteboard = MeetingRecord<MeetingDataRecord>("swh", 0);
    std::snprintf(whiteboard.subcmd, sizeof whiteboard.subcmd, "wbd");
    whiteboard.src = 10005;
    const void* records[] = {&unknown, &strangeSwitch, &noWindow, &notApplied, &control, &whiteboard};
    // Dropped records return 1 as well, so the result says that the message was handled, not that
    // anything came of it.
    for (const void* record : records)
        EXPECT_EQ(Deliver(record), 1) << static_cast<const MeetingRecordHead*>(record)->cmd;
    RunQueued();
    EXPECT_EQ(dlg().Meetings().EnteredRoomCount(), 0);
    EXPECT_TRUE(popup.shown.empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The one-to-one whiteboard data reaches the sender's chat window, which has no whiteboard to show it on.
    UserRecord* sender = AddOnlineContact(dlg(), 10005, "bob");
    ASSERT_NE(dlg().OpenChatWindow(sender, nullptr), nullptr);
    EXPECT_EQ(Deliver(&whiteboard), 1);
}

TEST_F(MeetingEventsTest, TheJoinAnnouncesTheLocalPeerChannelPort)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    // Checked first, because the comparison below would also hold if both ports were 0.
    ASSERT_GT(CMeetingController::DisplayPort(), 0);
    EXPECT_EQ(CMeetingController::DisplayPort(), UdpChannelLocalPort());
    ASSERT_NE(EnterAndLogIn(kRoom), nullptr);
    EXPECT_TRUE(Reported("JOIN 801 10001 disport " + QByteArray::number(UdpChannelLocalPort())));
}
