/*
 * Exercises the side page of a meeting window through real Qt widgets: which of its two pages is
 * showing, which member buttons each host combination reveals, what clicks send, how long marks
 * last and how the member page scrolls. Each test builds its own Room, whose callback records the
 * commands that the side page emits, so no state carries over between tests. Buttons are addressed
 * by numeric id, and the tests call ShowMemberPage before SetMemberMode.
 */
#include "HoverIconButton.h"
#include "VmtMySubButPage.h"
#include "VmtSidePage.h"
#include "VmtUserPage.h"

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

std::set<int> ShownMemberButtons(CVmtSidePage& side)
{
    std::set<int> shown;
    for (CHoverIconButton* b : side.MemberPage().findChildren<CHoverIconButton*>()) {
        // isHidden() reports the button's own hidden state, whereas isVisible() would also be
        // false whenever a parent is not showing.
        if (!b->isHidden())
            shown.insert(b->objectName().toInt());
    }
    return shown;
}

struct Room {
    Room() : side(&window, [this](unsigned c) { commands.push_back(c); })
    {
        window.resize(300, 500);
        side.Relayout(QRect(0, 0, 140, 500));
        window.show();
    }
    QWidget window;
    std::vector<unsigned> commands;
    // Declared last so that it is built after the window and the command list it refers to, and
    // destroyed before them.
    CVmtSidePage side;
};

TEST(VmtSidePageTest, TheMemberPageShowsTheButtonsOfTheHostsMode)
{
    const std::set<int> media = {1346, 1347, 1349, 1350, 1351, 1352, 1353, 1378};
    const auto with = [&](std::initializer_list<int> more) {
        std::set<int> all = media;
        all.insert(more);
        return all;
    };
    // The two flags give four modes: local host only is 0, both are 1, member host only is 2 and
    // neither is 3. Modes 1 and 3 show just the shared media buttons.
    const struct {
        bool localHost, memberHost;
        int mode;
        std::set<int> shown;
    } cases[] = {
        {true, false, 0, with({1357, 1358, 1359, 1398, 1360})},
        {true, true, 1, media},
        {false, true, 2, with({1354, 1355, 1356, 1397})},
        {false, false, 3, media},
    };
    // One Room serves all the cases, so a mode must also hide what the previous one showed: 1357
    // from mode 0 has to be gone in mode 1.
    Room room;
    EXPECT_TRUE(room.side.ShowingOwn());
    EXPECT_TRUE(room.side.MemberPage().isHidden());
    for (const auto& c : cases) {
        room.side.ShowMemberPage();
        room.side.SetMemberMode(c.localHost, c.memberHost);
        EXPECT_EQ(room.side.MemberPage().Mode(), c.mode);
        EXPECT_EQ(ShownMemberButtons(room.side), c.shown) << c.mode;
        EXPECT_FALSE(room.side.ShowingOwn());
        EXPECT_TRUE(room.side.OwnPage().isHidden());
    }
    room.side.ShowOwnPage();
    EXPECT_TRUE(room.side.MemberPage().isHidden());
    EXPECT_FALSE(room.side.OwnPage().isHidden());
}

TEST(VmtSidePageTest, ClicksForwardTheirCommandsAndAnAttendeeAppliesWhereAHostInvites)
{
    Room room;
    room.side.ShowMemberPage();
    room.side.SetMemberMode(true, false);
    QTest::mouseClick(room.side.MemberPage().Button(1350), Qt::LeftButton);
    QTest::mouseClick(room.side.MemberPage().Button(1360), Qt::LeftButton);
    room.side.ShowOwnPage();
    CHoverIconButton* invite = room.side.OwnPage().Button(1413);
    EXPECT_EQ(invite->text(), QString::fromUtf8("邀请"));
    room.side.SetOwnHostLook(false);
    EXPECT_EQ(invite->text(), QString::fromUtf8("申请发言权"));
    QTest::mouseClick(invite, Qt::LeftButton);
    QTest::mouseClick(room.side.OwnPage().Button(1412), Qt::LeftButton);
    // Commands arrive in click order: 1350 sends 32903, 1360 sends 32854, 1413 in its attendee
    // look sends 1284 and 1412 sends 32914.
    EXPECT_EQ(room.commands, (std::vector<unsigned>{32903, 32854, 1284, 32914}));
}

TEST(VmtSidePageTest, MarksLastUntilTheMemberPageIsShownAgain)
{
    Room room;
    room.side.ShowMemberPage();
    room.side.SetMemberMode(false, false);
    room.side.SetMemberMark(1350, true);
    room.side.SetOwnMark(1403, true);
    EXPECT_TRUE(room.side.MemberPage().Button(1350)->IsSelected());
    const QImage marked = room.side.MemberPage().Button(1350)->grab().toImage();
    room.side.ShowMemberPage();
    EXPECT_FALSE(room.side.MemberPage().Button(1350)->IsSelected());
    // The same mode is set again so that the two grabs differ by the mark and not by the mode.
    room.side.SetMemberMode(false, false);
    EXPECT_NE(room.side.MemberPage().Button(1350)->grab().toImage(), marked);
    EXPECT_TRUE(room.side.OwnPage().Button(1403)->IsSelected());
}

TEST(VmtSidePageTest, AShortPageScrollsTheMemberButtonsInSixteenPixelLinesWithinItsRange)
{
    Room room;
    room.side.Relayout(QRect(0, 0, 140, 120));
    room.side.ShowMemberPage();
    room.side.SetMemberMode(true, false);
    QScrollBar& bar = room.side.ScrollBar();
    ASSERT_TRUE(bar.isVisible());
    const int lines = bar.maximum();
    // Rounds up, so a partial line still gets a step: 33 pixels of overflow give (33 + 15) / 16 =
    // 3 lines.
    EXPECT_EQ(lines, (room.side.MemberPage().ContentHeight() - 120 + 15) / 16);
    bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(room.side.MemberPage().y(), -16);
    bar.triggerAction(QAbstractSlider::SliderSingleStepSub);
    bar.triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(room.side.MemberPage().y(), 0);
    bar.triggerAction(QAbstractSlider::SliderToMaximum);
    bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(room.side.MemberPage().y(), -16 * lines);

    // The page is still scrolled to its end here, so growing the area must both hide the bar and
    // bring the offset back to 0.
    room.side.Relayout(QRect(0, 0, 140, 600));
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(room.side.MemberPage().y(), 0);
}

} // namespace
