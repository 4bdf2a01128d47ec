/*
 * Checks the per-item marks, colours and bold text of the tree and how its two draw styles paint
 * them. The fixture shows a tree with two top-level items that have plain red icons, and its
 * helpers grab the viewport and look for exact colours in an item's row. Tests set the styles,
 * call for a repaint and then measure. Those that depend on the highlight first settle focus and
 * current item, because the highlight replaces an item's own colour.
 */
#include "TreeCtrlEx.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

QIcon RedIcon()
{
    QPixmap icon(16, 16);
    icon.fill(QColor(220, 0, 0));
    return QIcon(icon);
}

class TreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.resize(200, 120);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(12);
        // Smoothed text would mix its colour with the background; without smoothing the pixels
        // hold the exact colour that CountColour compares with.
        font.setStyleStrategy(QFont::NoAntialias);
        tree.setFont(font);
        group = new QTreeWidgetItem(&tree, {QStringLiteral("Group")});
        group->setIcon(0, RedIcon());
        other = new QTreeWidgetItem(&tree, {QStringLiteral("Other")});
        other->setIcon(0, RedIcon());
        tree.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    }

    // The viewport is grabbed, not the whole tree, so that item rectangles can be used as picture
    // coordinates unchanged.
    QImage Shot() { return tree.viewport()->grab().toImage(); }

    // The leftmost column of the item's row that shows the red icon.
    int IconColumn(QTreeWidgetItem* item)
    {
        const QImage shot = Shot();
        // The middle of the row is sure to cross the 16 pixel icon.
        const int y = tree.visualItemRect(item).center().y();
        for (int x = 0; x < shot.width(); ++x) {
            if (shot.pixelColor(x, y) == QColor(220, 0, 0))
                return x;
        }
        // No red in the row, as for an item without an icon.
        return -1;
    }

    int CountColour(QTreeWidgetItem* item, const QColor& colour)
    {
        const QImage shot = Shot();
        const QRect row = tree.visualItemRect(item);
        int count = 0;
        for (int y = row.top(); y <= row.bottom(); ++y) {
            for (int x = 0; x < shot.width(); ++x)
                count += shot.pixelColor(x, y) == colour ? 1 : 0;
        }
        return count;
    }

    CTreeCtrlEx tree;
    // The tree owns its items; deleting one by hand takes it out of the tree.
    QTreeWidgetItem* group = nullptr;
    QTreeWidgetItem* other = nullptr;
};

TEST_F(TreeTest, MarksAreMinusOneUntilStyledAndZeroForAColourOnly)
{
    EXPECT_EQ(tree.GetItemMark(group), -1);
    tree.SetItemColor(group, MakeColorRef(11, 91, 152));
    // Setting a colour gives the item a style, whose mark starts at 0. In the other direction, a
    // style made by a mark has the default colour.
    EXPECT_EQ(tree.GetItemMark(group), 0);
    tree.SetItemMark(other, 2);
    EXPECT_EQ(tree.GetItemMark(other), 2);
    EXPECT_EQ(tree.StyleOf(other)->crText, TreeItemStyle::kDefaultColor);
}

TEST_F(TreeTest, DeletedItemsTakeTheirStyleAlong)
{
    tree.SetItemMark(group, 2);
    auto* child = new QTreeWidgetItem(other, {QStringLiteral("child")});
    tree.SetItemColor(child, MakeColorRef(1, 2, 3));
    delete group;
    // Deletes the child with it, so the child's style has to go as well, although nobody deletes
    // that item directly.
    delete other;
    // The pointers no longer lead to an item, so StyleOf may only compare them and must not read
    // through them.
    EXPECT_EQ(tree.StyleOf(group), nullptr);
    EXPECT_EQ(tree.StyleOf(child), nullptr);
    // A new item can get the address of a deleted one. A style left behind would then show up here
    // as mark 2 instead of -1.
    auto* fresh = new QTreeWidgetItem(&tree, {QStringLiteral("fresh")});
    EXPECT_EQ(tree.GetItemMark(fresh), -1);
}

TEST_F(TreeTest, DrawStyleTwoShiftsTheIconByTheMarkAndBack)
{
    tree.SetDrawStyle(2);
    tree.viewport()->update();
    const int text = tree.TextRect(group).left();
    // The icon is 16 wide and ends 3 pixels before the text, so it starts 19 to the left of it. A
    // mark of 2 moves it right to 17; a negative mark does not move it.
    EXPECT_EQ(IconColumn(group), text - 19);
    tree.SetItemMark(group, 2);
    EXPECT_EQ(IconColumn(group), text - 17);
    tree.SetItemMark(group, 0);
    EXPECT_EQ(IconColumn(group), text - 19);
    tree.SetItemMark(group, -3);
    EXPECT_EQ(IconColumn(group), text - 19);
}

TEST_F(TreeTest, DrawStyleTwoFramesTheHighlightedTextOnlyWithTheFocus)
{
    tree.SetDrawStyle(2);
    tree.m_clrSelectedBack = MakeColorRef(239, 243, 255);
    tree.m_clrSelectedFrame = MakeColorRef(133, 162, 188);
    tree.setCurrentItem(group);
    tree.clearFocus();
    tree.viewport()->update();
    const QRect text = tree.TextRect(group);
    // The item is current but the tree has no focus, so the corner of the text stays white and has
    // no frame.
    EXPECT_EQ(Shot().pixelColor(text.topLeft()), QColor(255, 255, 255));

    tree.activateWindow();
    tree.setFocus();
    // Focus counts only in an active window, and activation may arrive later, so the test waits
    // before it looks.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tree));
    ASSERT_TRUE(tree.IsHighlighted(group));
    tree.viewport()->update();
    const QImage shot = Shot();
    EXPECT_EQ(shot.pixelColor(text.topLeft()), QColor(133, 162, 188));
    EXPECT_EQ(shot.pixelColor(text.bottomRight()), QColor(133, 162, 188));
    // One pixel inside the frame the selected background begins.
    EXPECT_EQ(shot.pixelColor(text.left() + 1, text.top() + 1), QColor(239, 243, 255));
    // The text must still be readable on the highlight, in black.
    EXPECT_GT(CountColour(group, QColor(0, 0, 0)), 10);
}

TEST_F(TreeTest, DrawStyleTwoFramesTheFocusedItemThatACtrlClickUnselected)
{
    tree.SetDrawStyle(2);
    tree.m_clrSelectedFrame = MakeColorRef(133, 162, 188);
    tree.activateWindow();
    tree.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tree));
    const QPoint at = tree.visualItemRect(group).center();
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(group->isSelected());
    // A Ctrl click takes the selection away but leaves the item current, so the highlight has to
    // follow the current item and not the selection.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    ASSERT_FALSE(group->isSelected());
    ASSERT_EQ(tree.currentItem(), group);

    EXPECT_TRUE(tree.IsHighlighted(group));
    EXPECT_FALSE(tree.IsHighlighted(other));
    tree.viewport()->update();
    const QRect text = tree.TextRect(group);
    EXPECT_EQ(Shot().pixelColor(text.topLeft()), QColor(133, 162, 188));
    EXPECT_NE(Shot().pixelColor(tree.TextRect(other).topLeft()), QColor(133, 162, 188));
}

TEST_F(TreeTest, BoldItemsAreHeavierInBothStyles)
{
    // Both rows show the same text in the same colour, so a larger count can come only from the
    // bold strokes.
    other->setText(0, QStringLiteral("Group"));
    tree.SetItemColor(group, MakeColorRef(0, 0, 200));
    tree.SetItemColor(other, MakeColorRef(0, 0, 200));
    tree.SetItemBold(group, true);
    // Clears the current item along with the selection, so that neither row is painted as
    // highlighted in place of its own colour.
    tree.selectionModel()->clear();
    for (int style : {1, 2}) {
        tree.SetDrawStyle(style);
        tree.viewport()->update();
        EXPECT_GT(CountColour(group, QColor(0, 0, 200)), CountColour(other, QColor(0, 0, 200))) << style;
    }
}

TEST_F(TreeTest, DrawStyleOneRecoloursStyledItemsButNotTheHighlightedOne)
{
    tree.SetItemColor(other, MakeColorRef(0, 160, 0));
    tree.viewport()->update();
    // No draw style is set in this test, so this is the one the tree starts with.
    EXPECT_GT(CountColour(other, QColor(0, 160, 0)), 10);
    EXPECT_EQ(CountColour(group, QColor(0, 160, 0)), 0);

    tree.setCurrentItem(other);
    tree.activateWindow();
    tree.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tree));
    tree.viewport()->update();
    // The highlighted row gives up its own colour entirely: not one pixel of it is left.
    EXPECT_EQ(CountColour(other, QColor(0, 160, 0)), 0);
}

TEST_F(TreeTest, WithoutIconsTheRowsAreStillDrawn)
{
    group->setIcon(0, QIcon());
    tree.SetDrawStyle(2);
    tree.SetItemColor(group, MakeColorRef(0, 0, 200));
    // Unfocused, so that the first row, the current one, shows its own colour rather than the highlight.
    tree.clearFocus();
    tree.viewport()->update();
    EXPECT_EQ(IconColumn(group), -1);
    EXPECT_GT(CountColour(group, QColor(0, 0, 200)), 10);
}

} // namespace
