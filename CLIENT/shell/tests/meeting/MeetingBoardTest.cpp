// The host of the own fixture room broadcasts from the room window's menu; what reaches the other members
// (the server's own, without a client) shows as the server's DELIVER lines.

#include "MeetingTestSupport.h"
#include "HoverIconButton.h"
#include "SecondUser.h"
#include "TreeCtrlEx.h"
#include "VmtMySubButPage.h"
#include "VmtSidePage.h"
#include "VmtUserPage.h"

#include <QLayout>
#include <QMenu>

#include <cstdio>

using namespace shelltest;
using namespace meettest;

namespace {

// Environment variable that hands the server's port to the second program. MembersBoard skips
// itself when it is empty, so an ordinary run of all tests does not start the member's half alone.
constexpr char kPortVariable[] = "VOR_MEETING_BOARD_PORT";

// Pixels of the board that are clearly not paper.
int InkOf(QWidget& surface)
{
    // The widget is rendered into an image of its own, so windows lying over it do not change the
    // count.
    const QImage shot = surface.grab().toImage();
    int ink = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x)
            ink += qGray(shot.pixel(x, y)) < 100;
    }
    return ink;
}

// Sends one line to the program that started this one. The flush matters: output into a pipe is
// buffered, and the other side would wait for a line still held here.
void Tell(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

class MeetingBoardTest : public MeetingWindowTest {
protected:
    // Brings the page to the front and returns the widget that takes the drawing: the second item
    // in the layout of the page's only direct child widget. Gives nullptr for a missing page or
    // when there is not exactly one such child, so callers assert on the result before they use
    // the mouse on it.
    static QWidget* ShownSurface(CWhiteBoardPage* page)
    {
        if (!page)
            return nullptr;
        page->show();
        page->raise();
        const auto boards = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        return boards.size() == 1 ? boards.front()->layout()->itemAt(1)->widget() : nullptr;
    }
    // Counts over the whole log since the server started, not since the last call. A broadcast
    // started and then stopped therefore gives 2, not 1.
    int CountReported(const QByteArray& prefix)
    {
        const std::vector<QByteArray>& lines = serverLog->Lines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const QByteArray& line) { return line.startsWith(prefix); }));
    }
};

TEST_F(MeetingBoardTest, TheHostsBroadcastWhiteboardStrokeGoesToEveryMemberInSlices)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterOwnRoom();
    ASSERT_NE(room, nullptr);
    // The broadcast menu is used as the host, so the role is settled before anything is chosen
    // from it.
    ASSERT_EQ(room->localIsHost, 1);
    QWidget* surface = ShownSurface(room->WhiteboardPage(0));
    ASSERT_NE(surface, nullptr);

    ChooseFromRoomMenu(*room, QStringLiteral("广播(&B)"), QStringLiteral("广播白板"));
    // The announcement must have reached both members before drawing starts, so that the stroke
    // counts as one drawn during the broadcast.
    ASSERT_TRUE(Reported("DELIVER 10006 swh brdwbd 10001"));
    ASSERT_TRUE(Reported("DELIVER 10007 swh brdwbd 10001"));

    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(20, 50));
    // The line wobbles by up to three pixels, so it is not one straight run: x = 21 gives 50 + 7 %
    // 4 = 53, x = 24 gives 50 + 8 % 4 = 50. The 279 moves make it long enough to need several
    // lines.
    for (int x = 21; x < 300; ++x)
        QTest::mouseMove(surface, QPoint(x, 50 + (x / 3) % 4));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(300, 50));
    ASSERT_TRUE(Reported("DELIVER 10006 swh wbd 10001"));
    ASSERT_TRUE(Reported("DELIVER 10007 swh wbd 10001"));
    // A stroke this long needs more than one line of the protocol.
    EXPECT_TRUE(WaitFor([&] { return CountReported("DELIVER 10006 swh wbd 10001") > 1; }));
}

TEST_F(MeetingBoardTest, TheHostsAudioBroadcastIsAnnouncedWhenItStartsAndStops)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterOwnRoom();
    ASSERT_NE(room, nullptr);
    ChooseFromRoomMenu(*room, QStringLiteral("广播(&B)"), QStringLiteral("广播音频"));
    ASSERT_TRUE(Reported("DELIVER 10006 swh brdaudio 10001"));
    EXPECT_TRUE(WaitFor([&] { return room->audioBroadcasting == 1; }));
    // The same menu entry stops a running broadcast. Waiting for audioBroadcasting to be 1 first
    // makes sure this second choice is taken as the stop.
    ChooseFromRoomMenu(*room, QStringLiteral("广播(&B)"), QStringLiteral("广播音频"));
    EXPECT_TRUE(WaitFor([&] { return room->audioBroadcasting == 0; }));
    // One line for the start and one for the stop, both with the same prefix.
    EXPECT_TRUE(WaitFor([&] { return CountReported("DELIVER 10006 swh brdaudio 10001") == 2; }));
}

TEST_F(MeetingBoardTest, TheHostsScreenBroadcastIsAnnouncedOnceAndASecondSendIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterOwnRoom();
    ASSERT_NE(room, nullptr);
    ChooseFromRoomMenu(*room, QStringLiteral("广播(&B)"), QStringLiteral("广播屏幕"));
    ASSERT_TRUE(Reported("DELIVER 10006 swh brdscrn 10001"));
    EXPECT_TRUE(WaitFor([&] { return room->screenSendCount == 1; }));
    // The broadcast already holds the one screen send allowed, so asking to send to a single
    // member only puts the refusal into the room's text.
    room->OpenScreenView(10006, "10006", 1);
    EXPECT_TRUE(room->TextView()->toPlainText().contains(QStringLiteral("您同时只能向一个用户发送屏幕。")));
    ChooseFromRoomMenu(*room, QStringLiteral("广播(&B)"), QStringLiteral("广播屏幕"));
    EXPECT_TRUE(WaitFor([&] { return room->screenSendCount == 0; }));
    // The total of 2 is the start and the stop; a line sent for the refused request would make it
    // 3.
    EXPECT_TRUE(WaitFor([&] { return CountReported("DELIVER 10006 swh brdscrn 10001") == 2; }));
}

// A member who enters while the host broadcasts the screen and the whiteboard is told of both, and gets what
// the host drew on the board, before the broadcast and during it.
TEST_F(MeetingBoardTest, AMemberWhoComesLaterHearsOfTheRunningBroadcastsAndGetsTheBoard)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterOwnRoom();
    ASSERT_NE(room, nullptr);
    QWidget* surface = ShownSurface(room->WhiteboardPage(0));
    ASSERT_NE(surface, nullptr);
    // Draws one level line from x = 20 to x = 200 at the given height. Different heights keep the
    // strokes apart on the board.
    const auto stroke = [&](int y) {
        QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(20, y));
        for (int x = 21; x < 200; x += 3)
            QTest::mouseMove(surface, QPoint(x, y));
        QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(200, y));
    };
    // Drawn while nothing is broadcast yet, so it reaches members only if starting the broadcast
    // also sends what is already on the board.
    stroke(40);
    ChooseFromRoomMenu(*room, QStringLiteral("广播(&B)"), QStringLiteral("广播屏幕"));
    ChooseFromRoomMenu(*room, QStringLiteral("广播(&B)"), QStringLiteral("广播白板"));
    ASSERT_TRUE(Reported("DELIVER 10006 swh brdscrn 10001"));
    ASSERT_TRUE(Reported("DELIVER 10006 swh brdwbd 10001"));
    ASSERT_TRUE(Reported("DELIVER 10006 swh wbd 10001")) << "the stroke drawn before the broadcast";
    stroke(80);
    // Both strokes must be out before the newcomer enters; otherwise the second could reach 10008
    // as live drawing and not as the stored board.
    ASSERT_TRUE(WaitFor([&] { return CountReported("DELIVER 10006 swh wbd 10001") >= 2; }));
    const int members = room->memberCount;

    // Makes the server let 10008 into the room. The member count, compared with its value just
    // before, shows when the host's window has taken note.
    serverLog->Control("ROOMJOIN 805 10008");
    ASSERT_TRUE(WaitFor([&] { return room->memberCount == members + 1; }));
    EXPECT_TRUE(Reported("DELIVER 10008 swh brdscrn 10001"));
    EXPECT_TRUE(Reported("DELIVER 10008 swh brdwbd 10001"));
    EXPECT_TRUE(WaitFor([&] { return CountReported("DELIVER 10008 swh wbd 10001") >= 2; }))
        << "both strokes reach the newcomer";
    // The start was told to 10006 once; a count of 2 would mean that the news for the newcomer
    // went to the whole room.
    EXPECT_EQ(CountReported("DELIVER 10006 swh brdscrn 10001"), 1) << "the others are not told again";
}

// Pixels of a button drawn in its red hover text.
int RedPixels(QWidget& button)
{
    const QImage shot = button.grab().toImage();
    int red = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Strong red with little green and blue, so black text, white ground and the pale
            // frame do not count.
            red += c.red() > 200 && c.green() < 90 && c.blue() < 90;
        }
    }
    return red;
}

TEST_F(MeetingBoardTest, TheOwnPagesBroadcastButtonLightsUnderTheMouseAndStaysMarkedWhileItBroadcasts)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterOwnRoom();
    ASSERT_NE(room, nullptr);
    // Hover states and grabbed pictures are checked from here on, so the window has to be on
    // screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(room));
    ASSERT_TRUE(room->SidePage()->ShowingOwn());
    CHoverIconButton* audio = room->SidePage()->OwnPage().Button(1411);
    ASSERT_NE(audio, nullptr);
    ASSERT_TRUE(audio->isVisible());
    EXPECT_EQ(audio->text(), QStringLiteral("广播音频"));
    const QPoint centre = audio->rect().center();
    // Gives the comparison its start: with no red at rest, any red found later comes from the
    // hover text.
    EXPECT_EQ(RedPixels(*audio), 0);

    QTest::mouseMove(audio, centre);
    EXPECT_EQ(audio->GetState(), CHoverIconButton::kStateHover);
    EXPECT_GT(RedPixels(*audio), 0) << "the text turns red under the mouse";
    // Moving onto another widget is what makes the button see the mouse leave.
    QTest::mouseMove(room->MembersTree()->viewport(), QPoint(5, 5));
    EXPECT_EQ(audio->GetState(), CHoverIconButton::kStateNormal);
    EXPECT_EQ(RedPixels(*audio), 0);

    // The broadcast it starts marks it: the pale blue frame stays under the mouse and after it.
    QTest::mouseMove(audio, centre);
    QTest::mouseClick(audio, Qt::LeftButton, {}, centre);
    ASSERT_TRUE(Reported("DELIVER 10006 swh brdaudio 10001"));
    ASSERT_TRUE(WaitFor([&] { return room->audioBroadcasting == 1; }));
    EXPECT_TRUE(audio->IsSelected());
    // The click left the mouse at the centre, so a step of one pixel gives a real move to react
    // to.
    QTest::mouseMove(audio, centre + QPoint(1, 0));
    EXPECT_TRUE(audio->IsHoverWhileSelected());
    EXPECT_GT(RedPixels(*audio), 0);
    // Three pixels in from the right edge and two down lies on the frame, clear of icon and text,
    // so one pixel tells whether the button is marked.
    EXPECT_EQ(audio->grab().toImage().pixelColor(audio->width() - 3, 2), QColor(182, 199, 236));
    QTest::mouseMove(room->MembersTree()->viewport(), QPoint(5, 5));
    EXPECT_TRUE(audio->IsSelected());
    EXPECT_EQ(RedPixels(*audio), 0);
    EXPECT_EQ(audio->grab().toImage().pixelColor(audio->width() - 3, 2), QColor(182, 199, 236));

    QTest::mouseMove(audio, centre);
    QTest::mouseClick(audio, Qt::LeftButton, {}, centre);
    // The mark is read only after the room has ended the broadcast, since the button follows that
    // state and not the click alone.
    ASSERT_TRUE(WaitFor([&] { return room->audioBroadcasting == 0; }));
    EXPECT_FALSE(audio->IsSelected());
    EXPECT_NE(audio->grab().toImage().pixelColor(audio->width() - 3, 2), QColor(182, 199, 236));
}

// Every shown button of a side page, each checked for its icon and whole text.
std::vector<CHoverIconButton*> ShownButtons(QWidget& page)
{
    std::vector<CHoverIconButton*> shown;
    for (CHoverIconButton* button : page.findChildren<CHoverIconButton*>()) {
        // The search also goes into nested widgets, and a button inside a hidden parent does not
        // count as visible.
        if (button->isVisible())
            shown.push_back(button);
    }
    return shown;
}

// The text fits when its left edge plus its width in the button's own font does not pass the
// button's right edge. Failures name the button by its text, as the callers run over whole pages.
void ExpectWhole(CHoverIconButton& button)
{
    EXPECT_FALSE(button.InIcon().isNull()) << button.text().toStdString();
    EXPECT_LE(button.TextLeft() + button.fontMetrics().horizontalAdvance(button.text()), button.width())
        << button.text().toStdString();
}

TEST_F(MeetingBoardTest, TheSidePagesShowEveryButtonWithItsIconAndWholeText)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterOwnRoom();
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(room));
    const std::vector<CHoverIconButton*> own = ShownButtons(room->SidePage()->OwnPage());
    // The fixed number catches a button that is missing or hidden, which the loop below could not
    // notice.
    EXPECT_EQ(own.size(), 7u);
    for (CHoverIconButton* button : own)
        ExpectWhole(*button);

    // The host's page for an attendee has the most buttons, the longest texts among them.
    QTreeWidgetItem* attendee = nullptr;
    // Tree entries carry the member's uid under Qt::UserRole; going by it does not depend on the
    // name shown or on the order of the members.
    for (int i = 0; i < room->AttendeeNode()->childCount(); ++i) {
        if (room->AttendeeNode()->child(i)->data(0, Qt::UserRole).toUInt() == 10006)
            attendee = room->AttendeeNode()->child(i);
    }
    ASSERT_NE(attendee, nullptr);
    QTreeWidget& tree = *room->MembersTree();
    // visualItemRect is in viewport coordinates, so the click has to go to the viewport and not to
    // the tree itself. Selecting the member switches the side page away from the own one.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(attendee).center());
    ASSERT_FALSE(room->SidePage()->ShowingOwn());
    const std::vector<CHoverIconButton*> member = ShownButtons(room->SidePage()->MemberPage());
    EXPECT_EQ(member.size(), 13u);
    for (CHoverIconButton* button : member)
        ExpectWhole(*button);
    // The picture is an extra: without the variable the test still makes all its checks and writes
    // nothing.
    const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        EXPECT_TRUE(room->grab().save(folder + QStringLiteral("/conference-host-member-page.png")));
}

// Writes the pictures of the room whiteboard and of a screen broadcast for the documentation when asked to.
// Two programs: this one is the host of the own room, a copy of it is member 10006 in the same room.
TEST_F(MeetingBoardTest, TheHostsStrokeShowsOnTheOtherProgramsBoard)
{
    // Starts the copy with only MembersBoard selected and connected to this test's server. The two
    // then take turns: the member says it is ready, the host broadcasts, the member confirms, the
    // host draws, and the member counts the ink.
    shelltest::SecondUser member(kPortVariable, server->port(), QStringLiteral("MeetingBoardTest.MembersBoard"));
    ASSERT_TRUE(member.WaitSaid("BOB READY")) << member.Output();
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterOwnRoom();
    ASSERT_NE(room, nullptr);
    ChooseFromRoomMenu(*room, QStringLiteral("广播(&B)"), QStringLiteral("广播白板"));
    QWidget* surface = ShownSurface(room->WhiteboardPage(0));
    ASSERT_NE(surface, nullptr);
    // Nothing is drawn until the member has seen the right to broadcast, so the strokes travel as
    // live drawing.
    ASSERT_TRUE(member.WaitSaid("BOB SEES THE BROADCAST")) << member.Output();
    for (int y : {60, 90, 120}) {
        QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(40, y));
        for (int x = 41; x < 260; x += 3)
            QTest::mouseMove(surface, QPoint(x, y));
        QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(260, y));
    }
    // The ink is checked in the member's program, so the result of this test rests on how that
    // program ended.
    EXPECT_TRUE(member.EndedWell()) << member.Output();
}

TEST_F(MeetingBoardTest, MembersBoard)
{
    const QByteArray port = qgetenv(kPortVariable);
    if (port.isEmpty())
        GTEST_SKIP() << "runs only as the member of the two programs' board test";
    // Signs in as 10006 at the host program's server, whose port came through the environment, and
    // not at one of its own.
    ASSERT_NO_FATAL_FAILURE(SignIn(static_cast<quint16>(port.toUInt()), "10006"));
    CVideoMeetDlg* room = EnterAndLogIn(kOwnRoom);
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(WaitFor([&] { return room->FindMember(10001) != nullptr; }));
    QWidget* surface = ShownSurface(room->WhiteboardPage(0));
    ASSERT_NE(surface, nullptr);
    // Dark pixels already there before any stroke, such as a border, are taken off the later
    // count.
    const int paper = InkOf(*surface);
    Tell("BOB READY");
    // The host signs in and enters only after BOB READY, so this wait gets a longer limit of 30
    // seconds.
    ASSERT_TRUE(WaitFor([&] { return room->FindMember(10001)->wbBroadcastRight != 0; }, 30000));
    Tell("BOB SEES THE BROADCAST");
    // Three strokes of 220 pixels each.
    ASSERT_TRUE(WaitFor([&] { return InkOf(*surface) - paper > 500; }, 30000)) << InkOf(*surface) - paper;
    // EXPECT failures do not end a test, so the closing word is held back if any were recorded.
    if (!HasFailure())
        Tell("BOB DONE");
}

TEST_F(MeetingBoardTest, Screenshot)
{
    const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    ASSERT_NO_FATAL_FAILURE(SignIn());
    CVideoMeetDlg* room = EnterOwnRoom();
    ASSERT_NE(room, nullptr);
    room->resize(900, 600);
    ChooseFromRoomMenu(*room, QStringLiteral("广播(&B)"), QStringLiteral("广播屏幕"));
    ASSERT_TRUE(Reported("DELIVER 10006 swh brdscrn 10001"));
    EXPECT_TRUE(room->grab().save(folder + "/conference-screen.png"));

    ChooseFromRoomMenu(*room, QStringLiteral("广播(&B)"), QStringLiteral("广播白板"));
    // The broadcast alone need not bring the board forward, so its tab is selected by the index of
    // its view before the picture is taken.
    room->SelectView(room->FindView(CVideoMeetDlg::VIEW_WHITEBOARD, 0, 1)->tabIndex);
    QWidget* surface = ShownSurface(room->WhiteboardPage(0));
    ASSERT_NE(surface, nullptr);
    for (int y : {60, 90, 120}) {
        QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(40, y));
        // Gives a stepped wave for the picture, from 0 to 16 pixels below y: x = 41 adds 2 * 4 =
        // 8, x = 80 adds 4 * 4 = 16, and x = 101 starts again at 0.
        for (int x = 41; x < 260; x += 3)
            QTest::mouseMove(surface, QPoint(x, y + (x / 20) % 5 * 4));
        QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(260, y));
    }
    EXPECT_TRUE(room->grab().save(folder + "/conference-whiteboard.png"));
}

} // namespace
