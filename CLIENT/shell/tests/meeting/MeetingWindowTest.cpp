// A client signed in to the scripted server enters a fixture room the way a user does: the main menu's
// conference entry, the lobby, a double click on the room. The server's conference side answers over
// the same port, by TCP and by its UDP conference link.

#include "ContactListController.h"
#include "MeetingController.h"
#include "MeetingTestSupport.h"

#include "PrivateProfile.h"
#include "RoomPlacement.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>

using namespace shelltest;
using namespace meettest;

namespace {

TEST_F(MeetingWindowTest, ARoomOpensWithItsMembersLogsInOverUdpAndFollowsJoinsAndQuits)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_NO_FATAL_FAILURE(EnterRoom(kRoom));
    ASSERT_TRUE(WaitFor([&] { return Room(kRoom) && Room(kRoom)->memberCount == 3; }));
    CVideoMeetDlg* room = Room(kRoom);
    EXPECT_TRUE(room->isVisible());
    EXPECT_EQ(room->windowTitle(), QStringLiteral("设计室"));
    EXPECT_EQ(room->hostCount, 1);
    EXPECT_EQ(room->attendeeCount, 2);
    EXPECT_EQ(room->localIsHost, 0);
    EXPECT_TRUE(WaitFor([&] { return room->udpLoggedIn == 1; }));
    EXPECT_FALSE(serverLog->WaitLine("MCUHELLO 10001 801 answered").isEmpty());
    EXPECT_TRUE(room->TextView()->toPlainText().contains(QStringLiteral("使用UDP登录服务器成功。")));

    struct Row {
        const char* command;
        int hosts;
        int attendees;
    };
    const Row rows[] = {
        {"ROOMJOIN 801 10007", 1, 3}, {"ROOMJOIN 801 10008 host", 2, 3}, {"ROOMQUIT 801 10007", 2, 2},
        {"ROOMQUIT 801 10005", 1, 2}, {"ROOMQUIT 801 10009", 1, 2},
    };
    for (const Row& row : rows) {
        serverLog->Control(row.command);
        ASSERT_FALSE(serverLog->WaitLine("DONE ROOM").isEmpty());
        EXPECT_TRUE(WaitFor([&] { return room->hostCount == row.hosts && room->attendeeCount == row.attendees; }))
            << row.command << ": " << room->hostCount << " " << room->attendeeCount;
        EXPECT_EQ(room->HostNode()->childCount(), row.hosts);
        EXPECT_EQ(room->AttendeeNode()->childCount(), row.attendees);
    }
    EXPECT_EQ(dlg().Meetings().EnteredRoomCount(), 1);

    // The server's new details of a member (its user-details event) rename it in the room.
    const std::uint32_t hostUid = room->HostNode()->child(0)->data(0, Qt::UserRole).toUInt();
    UserRecord changed;
    changed.uid = hostUid;
    changed.gender = 1;
    SetRecordText(changed.nick, "renamed");
    ASSERT_EQ(room->FindMember(hostUid)->user.gender, 0);
    EXPECT_EQ(dlg().ContactLists().ApplyUserInfoUpdate(&changed), 1);
    EXPECT_EQ(room->FindMember(hostUid)->user.gender, 1);
}

// A room entered the moment the login is done, before the main window's delayed start of the peer channel,
// still gets its conference link and logs in over it.
TEST_F(MeetingWindowTest, ARoomEnteredBeforeThePeerChannelsStartLogsIn)
{
    ASSERT_NO_FATAL_FAILURE(SignIn(server->port(), "10001", false));
    ASSERT_FALSE(UdpChannelStarted());
    ASSERT_NO_FATAL_FAILURE(EnterRoom(kRoom));
    EXPECT_TRUE(WaitFor([&] { return Room(kRoom) && Room(kRoom)->udpLoggedIn == 1; }));
    EXPECT_FALSE(serverLog->WaitLine("MCUHELLO 10001 801 answered").isEmpty());
}

// The main window stays on top of other windows. The test screen is narrower than the room's least width,
// so no side of it holds the room: the room takes the screen and the main window stops staying on top of
// it until the user leaves the room. (Where a side holds it, the table below places it there.)
TEST_F(MeetingWindowTest, TheRoomIsNeverHiddenUnderTheMainWindow)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    dlg().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg()));
    const bool onTop = dlg().IsTopMost();
    ASSERT_NO_FATAL_FAILURE(EnterRoom(kRoom));
    ASSERT_TRUE(WaitFor([&] { return Room(kRoom) && Room(kRoom)->isVisible(); }));
    EXPECT_TRUE(Room(kRoom)->isMaximized());
    EXPECT_FALSE(dlg().IsTopMost()) << "the main window would cover the room's member tree and bulletin";
    // The room fits the screen whole, the input box and the send button at its bottom too.
    QCoreApplication::processEvents();
    const QRect area = Room(kRoom)->screen()->availableGeometry();
    const QRect frame = Room(kRoom)->frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << frame.width() << "x" << frame.height() << " on " << area.width() << "x"
                                      << area.height();
    for (QWidget* bottom : std::initializer_list<QWidget*>{Room(kRoom)->InputBox(), Room(kRoom)->SendButton()})
        EXPECT_TRUE(area.contains(QRect(bottom->mapToGlobal(QPoint()), bottom->size())))
            << bottom->objectName().toStdString();

    prompter.AnswerMessageBox(IDOK);
    ASSERT_NO_FATAL_FAILURE(ChooseFromRoomMenu(*Room(kRoom), QStringLiteral("会议(&M)"), QStringLiteral("退出会议(&Q)")));
    ASSERT_TRUE(WaitFor([&] { return Room(kRoom) == nullptr; }));
    EXPECT_EQ(dlg().IsTopMost(), onTop) << "as it was once the room is gone";
}

TEST(RoomPlacementTest, TheWindowIsSizedFromAFrameThatHoldsItOnly)
{
    const QRect place(0, 640, 1600, 360);
    const struct {
        const char* what;
        QRect frame;
        QRect inner;
        std::optional<QSize> expected;
    } cases[] = {
        {"no frame yet", QRect(278, 314, 1025, 293), QRect(278, 314, 1025, 293), QSize(1600, 360)},
        {"framed", QRect(-1, 620, 1602, 385), QRect(0, 640, 1600, 360), QSize(1598, 335)},
        {"the frame from before a resize", QRect(277, 294, 1027, 318), QRect(0, 640, 1600, 360), std::nullopt},
        {"the frame from before a move", QRect(-1, 0, 1602, 385), QRect(0, 640, 1600, 360), std::nullopt},
        {"a frame as large as the place", QRect(0, 0, 1600, 1000), QRect(10, 10, 100, 100), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoomSizeInPlace(place, c.frame, c.inner), c.expected) << c.what;
}

TEST(RoomPlacementTest, TheRoomTakesTheLargestSideThatHoldsIt)
{
    const QRect work(0, 0, 1280, 800);
    const QSize least(480, 360);
    const struct {
        const char* what;
        QRect main;
        QRect expected;
    } cases[] = {
        {"main window at the right edge", QRect(1018, 40, 262, 600), QRect(0, 0, 1018, 800)},
        {"at the left edge", QRect(0, 100, 262, 600), QRect(262, 0, 1018, 800)},
        {"docked away at the top, a strip showing", QRect(500, -597, 262, 600), QRect(0, 3, 1280, 797)},
        {"off the screen", QRect(2000, 0, 262, 600), work},
        {"in the middle, no side wide enough", QRect(400, 0, 480, 800), work},
        {"hidden (no frame)", QRect(), work},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoomWindowPlace(work, c.main, least), c.expected) << c.what;
}

TEST_F(MeetingWindowTest, SendingToAMemberPutsTheCamerasSlicesOnTheConferenceLinkUntilStopped)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterAndLogIn(kRoom);
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(room->StartSendMedia(10006, "", MEDIA_SEND_VIDEO), 1);
    EXPECT_FALSE(serverLog->WaitLine("MCUMEDIA 10001 32").isEmpty());
    room->StopSendMedia(10006, MEDIA_SEND_VIDEO);
    room->CloseLocalVideo();
    const auto slices = [&] {
        const std::vector<QByteArray>& lines = serverLog->Lines();
        return std::count_if(lines.begin(), lines.end(), [](const QByteArray& line) {
            return line.startsWith("MCUMEDIA 10001 32");
        });
    };
    // What was under way arrives; then nothing more comes.
    QTest::qWait(300);
    const auto stopped = slices();
    QTest::qWait(500);
    EXPECT_EQ(slices(), stopped);
}

TEST_F(MeetingWindowTest, AnUnansweredLoginIsTriedThreeTimesThenTheLinkIsOpenedAnew)
{
    serverLog->Control("MCUSILENT on");
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_NO_FATAL_FAILURE(EnterRoom(kRoom));
    ASSERT_FALSE(serverLog->WaitLine("MCULINK CONNECT").isEmpty());
    ASSERT_FALSE(serverLog->WaitLine("MCUHELLO 10001 801 silent").isEmpty());
    CVideoMeetDlg* room = Room(kRoom);
    ASSERT_NE(room, nullptr);
    for (int i = 0; i < 2; ++i) {
        timers.Advance(3000);
        EXPECT_FALSE(serverLog->WaitLine("MCUHELLO 10001 801 silent").isEmpty()) << i;
    }
    // The server answers again from now on; the third try gives up and opens a fresh link.
    serverLog->Control("MCUSILENT off");
    ASSERT_FALSE(serverLog->WaitLine("DONE MCUSILENT").isEmpty());
    timers.Advance(3000);
    EXPECT_TRUE(room->TextView()->toPlainText().contains(QStringLiteral("UDP登录MCU服务器失败，稍后系统将自动尝试登录。")));
    EXPECT_FALSE(serverLog->WaitLine("MCULINK CONNECT").isEmpty());
    EXPECT_TRUE(WaitFor([&] { return room->udpLoggedIn == 1; }));
    EXPECT_EQ(room->udpLoginTries, 0);
}

TEST_F(MeetingWindowTest, ALinkTheServerLeftSilentClosesAndTheRoomLogsInOnAFreshOne)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterAndLogIn(kRoom);
    ASSERT_NE(room, nullptr);
    ASSERT_FALSE(serverLog->WaitLine("MCUHELLO 10001 801 answered").isEmpty());
    // No answer is taken in while the clock runs past the silence limit.
    timers.Advance(10100);
    EXPECT_FALSE(serverLog->WaitLine("MCULINK FIN").isEmpty());
    EXPECT_FALSE(serverLog->WaitLine("MCULINK CONNECT").isEmpty());
    EXPECT_FALSE(serverLog->WaitLine("MCUHELLO 10001 801 answered").isEmpty());
    EXPECT_TRUE(WaitFor([&] { return room->udpLoggedIn == 1; }));
}

TEST_F(MeetingWindowTest, ALinkThatCouldNotConnectIsOpenedAnewAfterAPause)
{
    serverLog->Control("MCUDEAF on");
    ASSERT_FALSE(serverLog->WaitLine("DONE MCUDEAF").isEmpty());
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_NO_FATAL_FAILURE(EnterRoom(kRoom));
    ASSERT_FALSE(serverLog->WaitLine("MCULINK DEAF").isEmpty());
    ASSERT_TRUE(WaitFor([&] { return Room(kRoom) != nullptr; }));
    CVideoMeetDlg* room = Room(kRoom);
    // Three connects two seconds apart, then the link has failed.
    for (int i = 0; i < 2; ++i) {
        timers.Advance(2000);
        ASSERT_FALSE(serverLog->WaitLine("MCULINK DEAF").isEmpty()) << i;
    }
    timers.Advance(2000);
    ASSERT_TRUE(
        WaitFor([&] { return room->TextView()->toPlainText().contains(QStringLiteral("使用UDP登录服务器失败。")); }));
    serverLog->Control("MCUDEAF off");
    ASSERT_FALSE(serverLog->WaitLine("DONE MCUDEAF").isEmpty());
    timers.Advance(2900);
    EXPECT_TRUE(serverLog->WaitLine("MCULINK CONNECT", 300).isEmpty()) << "not before the pause is over";
    timers.Advance(100);
    EXPECT_FALSE(serverLog->WaitLine("MCULINK CONNECT").isEmpty());
    EXPECT_TRUE(WaitFor([&] { return room->udpLoggedIn == 1; }));
}

TEST_F(MeetingWindowTest, ARefusedConferenceConnectionIsToldAndNoRoomOpens)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    serverLog->Control("STOPLISTEN");
    ASSERT_FALSE(serverLog->WaitLine("DONE STOPLISTEN").isEmpty());
    ASSERT_NO_FATAL_FAILURE(EnterRoom(kRoom));
    ASSERT_TRUE(WaitFor([&] { return !prompter.Questions().empty(); }));
    EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("MCU网络连接失败。"));
    EXPECT_EQ(Room(kRoom), nullptr);
}

TEST_F(MeetingWindowTest, RemovalByTheHostShowsTheTextAndTheWindowLeaves)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_NE(EnterAndLogIn(kRoom), nullptr);
    QPointer<CVideoMeetDlg> room = Room(kRoom);
    prompter.AnswerMessageBox(IDOK);
    serverLog->Control("ROOMKICK 801 10001");
    ASSERT_TRUE(WaitFor([&] { return Room(kRoom) == nullptr; }));
    ASSERT_FALSE(prompter.Questions().empty());
    EXPECT_EQ(prompter.Questions().back().text,
              QStringLiteral("    您已经被主持人请出了会议室，您不可以继续参加会议了。"));
    EXPECT_TRUE(WaitFor([&] { return room.isNull(); }));
    EXPECT_EQ(dlg().Meetings().EnteredRoomCount(), 0);
    // The room's link to the server is closed with it.
    EXPECT_FALSE(serverLog->WaitLine("MCULINK FIN").isEmpty());
}

// A member who leaves while the host's screen is shown to her is seen to leave: the quit reaches the server,
// which tells the others, and the stop of the screen goes to the host alone.
TEST_F(MeetingWindowTest, LeavingWhileTheHostsScreenIsShownQuitsTheRoom)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterAndLogIn(kRoom);
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(WaitFor([&] { return room->memberCount == 3; }));
    Control("ROOMCONTROL 801 10005 10001 recv scrnshr request", "ROOMCONTROL");
    ASSERT_TRUE(WaitFor([&] { return ViewText(*room).contains(QStringLiteral("请求您接收对方的 屏幕")); }))
        << ViewText(*room).toStdString();
    ASSERT_NO_FATAL_FAILURE(ClickText(*room->TextView(), QStringLiteral("接收")));
    ASSERT_TRUE(Reported("CONTROL 10001 10005 recv scrnshr yes"));
    ASSERT_NE(room->FindView(CVideoMeetDlg::VIEW_SCREEN, 10005, 0), nullptr);
    EXPECT_EQ(room->currentView, room->FindView(CVideoMeetDlg::VIEW_SCREEN, 10005, 0)->tabIndex)
        << "the host's screen is in front";

    prompter.AnswerMessageBox(IDOK);
    ASSERT_NO_FATAL_FAILURE(ChooseFromRoomMenu(*room, QStringLiteral("会议(&M)"), QStringLiteral("退出会议(&Q)")));
    ASSERT_TRUE(WaitFor([&] { return Room(kRoom) == nullptr; }));
    ASSERT_TRUE(Reported("DELIVER 10005 brd quit")) << "the host hears that the member left";
    EXPECT_TRUE(Reported("DELIVER 10006 brd quit"));
    EXPECT_TRUE(ReportedNow("CONTROL 10001 10005 stoprecv scrnshr request"));
    EXPECT_FALSE(ReportedNow("CONTROL 10001 0 ")) << "nothing of a member's own goes to the whole room";
}

TEST_F(MeetingWindowTest, LeavingARoomNamedUpwardsWritesItsRecordInsideTheRecordFolder)
{
    const QString ini = m_home.path() + QStringLiteral("/VmtSetting.ini");
    WritePrivateProfileString(Utf8ToGbk("本地设置").c_str(), "IF_SAVE_TEXT_RECORD", "1", ini.toUtf8().constData());
    const QString folder = m_home.path() + QStringLiteral("/MeetRecord/");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_NO_FATAL_FAILURE(EnterRoom(kUpwardsRoom));
    ASSERT_TRUE(WaitFor([&] { return Room(kUpwardsRoom) != nullptr; }));
    prompter.AnswerMessageBox(IDOK);
    // "退出会议(&Q)" of the room's menu, and OK to the question.
    ASSERT_NO_FATAL_FAILURE(ChooseFromRoomMenu(*Room(kUpwardsRoom), QStringLiteral("会议(&M)"),
                                               QStringLiteral("退出会议(&Q)")));
    ASSERT_TRUE(WaitFor([&] { return Room(kUpwardsRoom) == nullptr; })) << prompter.Questions().size();
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.front().endsWith(QStringLiteral("____x.txt"))) << files.front().toStdString();
    EXPECT_TRUE(QDir(m_home.path()).entryList({QStringLiteral("x.txt")}, QDir::Files).isEmpty());
}

// Writes the pictures of the documentation when asked to (VOR_SCREENSHOT_DIR).
TEST_F(MeetingWindowTest, Screenshots)
{
    const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_NO_FATAL_FAILURE(OpenLobby());
    // The connection dialog, while the server leaves the cipher unanswered until the time limit.
    serverLog->Control("IGNORE VMT");
    ASSERT_FALSE(serverLog->WaitLine("DONE IGNORE").isEmpty());
    bool connectShot = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QStringLiteral("mcuConnectDlg") || connectShot)
            return;
        connectShot = dialog->grab().save(folder + "/mcu-connect.png");
        prompter.AnswerMessageBox(IDOK);
        timers.Advance(10000);
    });
    poll.start();
    ASSERT_NO_FATAL_FAILURE(PickRoom(kRoom));
    poll.stop();
    EXPECT_TRUE(connectShot);
    dlg().Meetings().List()->close();
    serverLog->Control("ANSWER VMT");
    ASSERT_FALSE(serverLog->WaitLine("DONE ANSWER").isEmpty());

    CVideoMeetDlg* room = EnterAndLogIn(kRoom);
    ASSERT_NE(room, nullptr);
    serverLog->Control("ROOMJOIN 801 10007");
    ASSERT_TRUE(WaitFor([&] { return room->memberCount == 4; }));
    room->resize(900, 600);
    EXPECT_TRUE(room->grab().save(folder + "/conference-window.png"));

    bool settingsShot = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QStringLiteral("vmtSettingDlg") || settingsShot)
            return;
        settingsShot = dialog->grab().save(folder + "/conference-settings.png");
        dialog->reject();
    });
    poll.start();
    QTest::mouseClick(room->SettingsButton(), Qt::LeftButton);
    EXPECT_TRUE(settingsShot);
}

} // namespace

// The frame fills the place; once placed, the window keeps any size given to it later.
TEST(RoomPlacementTest, TheShownRoomsFrameFillsItsPlaceAndLaterSizesStay)
{
    QWidget room;
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect place(work.left() + 262, work.top(), work.width() - 262, work.height());
    ShowRoomWindowIn(room, place);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&room));
    QCoreApplication::processEvents();
    EXPECT_EQ(room.frameGeometry(), place);
    EXPECT_TRUE(work.contains(room.frameGeometry()));

    room.resize(300, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(room.size(), QSize(300, 200));
}
