/*
 * Tests menus built from a registered template, and the colour gradients used for drawing them.
 * The menu tests register one sample resource, load it into a CMenuEx and then check entry sizes,
 * keyboard movement and the pixels of a rendered popup. The gradient tests compare single pixels
 * of a generated picture with entries of the colour table made from the same two colours.
 */
#include "MenuDrawing.h"
#include "MenuEx.h"
#include "SystemColors.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr UINT kResource = 9001;

// Called by each test that loads the sample, so those tests can run alone or in another order. The
// popup holds the different kinds of entry at fixed places: 0 plain, 1 separator, 2 checked, 3
// nested popup, 4 greyed.
void RegisterSample()
{
    RegisterMenuResource(kResource,
        {MenuTemplateItem::Popup(QStringLiteral("窗口(&W)"),
             {MenuTemplateItem::Command(11, QStringLiteral("Alpha")), MenuTemplateItem::Separator(),
                 MenuTemplateItem::Command(12, QStringLiteral("Beta"), MF_CHECKED),
                 MenuTemplateItem::Popup(QStringLiteral("More"), {MenuTemplateItem::Command(13, QStringLiteral("Gamma"))}),
                 MenuTemplateItem::Command(14, QStringLiteral("Delta"), MF_GRAYED)}),
            MenuTemplateItem::Command(15, QStringLiteral("Top"))});
}

// Lays the menu out first, since a popup that has not been shown may not have its final size yet.
QImage Render(QMenu& menu)
{
    menu.adjustSize();
    return menu.grab().toImage();
}

TEST(MenuEx, BuildsPopupsFromTheResourceWithTheirSizes)
{
    RegisterSample();
    CMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(kResource));
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.ItemOf(menu.actions().at(1)), nullptr); // the top level stays plain
    EXPECT_EQ(menu.GetSubMenu(1), nullptr);
    CMenuEx* popup = menu.GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    const QList<QAction*> entries = popup->actions();
    ASSERT_EQ(entries.size(), 5);

    const QFontMetrics fm(popup->font());
    QSize size;
    ASSERT_TRUE(popup->EntrySize(entries[0], size));
    // A plain entry is as wide as its text plus 16 and the check column. An entry that opens a
    // popup, such as "More" below, takes 15 more, and a separator is 10 high instead of 19.
    EXPECT_EQ(size, QSize(fm.horizontalAdvance("Alpha") + 16 + kMenuCheckWidth, 19));
    ASSERT_TRUE(popup->EntrySize(entries[1], size));
    EXPECT_EQ(size.height(), 10);
    ASSERT_TRUE(popup->EntrySize(entries[3], size));
    EXPECT_EQ(size, QSize(fm.horizontalAdvance("More") + 16 + 15 + kMenuCheckWidth, 19));

    EXPECT_TRUE(entries[2]->isChecked());
    EXPECT_FALSE(entries[4]->isEnabled());
    auto* nested = qobject_cast<CMenuEx*>(entries[3]->menu());
    ASSERT_NE(nested, nullptr);
    // The search by command id goes down into nested popups, whereas ItemOf() answers for the
    // menu's own entries.
    EXPECT_EQ(menu.FindCommand(13), nested->actions().at(0));
    EXPECT_EQ(menu.ItemOf(nested->actions().at(0)), nullptr); // records are found by the menu that shows them
    EXPECT_NE(nested->ItemOf(nested->actions().at(0)), nullptr);

    popup->adjustSize();
    EXPECT_EQ(popup->actionGeometry(entries[1]).height(), 10);
    // Above "Beta" lie 3 pixels of edge, the 19 of "Alpha" and the 10 of the separator, so it
    // starts at 32.
    EXPECT_EQ(popup->actionGeometry(entries[2]).top(), 3 + 19 + 10);

    QMenuBar bar;
    menu.AttachMenuBar(&bar);
    // The bar shares the menu's QAction objects instead of getting copies, so the two lists
    // compare equal.
    EXPECT_EQ(bar.actions(), menu.actions());
}

TEST(MenuEx, MissingResourceGivesAnEmptyMenu)
{
    CMenuEx menu;
    // An unknown id still counts as loaded; a caller has to look at the entries to notice that
    // there are none.
    EXPECT_TRUE(menu.LoadMenu(4242));
    EXPECT_TRUE(menu.actions().isEmpty());
}

TEST(MenuEx, KeyboardSkipsSeparatorsAndOpensTheNestedPopup)
{
    RegisterSample();
    CMenuEx menu;
    menu.LoadMenu(kResource);
    CMenuEx* popup = menu.GetSubMenu(0);
    popup->popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    // Starts from entry 0, so the first Down has to jump over the separator at 1 and land on 2.
    popup->setActiveAction(popup->actions().at(0));
    QTest::keyClick(popup, Qt::Key_Down);
    EXPECT_EQ(popup->activeAction(), popup->actions().at(2));
    QTest::keyClick(popup, Qt::Key_Down);
    EXPECT_EQ(popup->activeAction(), popup->actions().at(3));
    QTest::keyClick(popup, Qt::Key_Right);
    QMenu* nested = popup->actions().at(3)->menu();
    // Waits for the nested popup, as it need not be visible at the moment the key press has been
    // handled.
    EXPECT_TRUE(QTest::qWaitFor([nested] { return nested->isVisible(); }));
    popup->close();
}

TEST(MenuEx, CheckMarkImageBandAndSpreadBackground)
{
    RegisterSample();
    CMenuEx menu;
    menu.LoadMenu(kResource);
    // Set on the top menu before anything is drawn; the check on the nested popup shows that the
    // colour travels down two levels.
    menu.SetBkColor(MakeColorRef(240, 243, 250));
    CMenuEx* popup = menu.GetSubMenu(0);
    auto* nested = qobject_cast<CMenuEx*>(popup->actions().at(3)->menu());
    EXPECT_EQ(nested->m_clrBackground, MakeColorRef(240, 243, 250));

    const QImage shot = Render(*popup);
    const QRect alpha = popup->actionGeometry(popup->actions().at(0));
    const QRect beta = popup->actionGeometry(popup->actions().at(2));
    EXPECT_EQ(QColor(shot.pixel(alpha.left() + 1, alpha.top() + 1)), QColor(210, 210, 210)); // image band
    EXPECT_EQ(QColor(shot.pixel(alpha.right() - 1, alpha.top() + 1)), QColor(240, 243, 250));

    // "√" marks the checked entry inside the image box; the unchecked one has none.
    auto inked = [&shot](const QRect& row) {
        int count = 0;
        for (int y = row.top(); y < row.top() + 19; ++y) {
            for (int x = row.left(); x < row.left() + 20; ++x)
                count += QColor(shot.pixel(x, y)) != QColor(210, 210, 210) ? 1 : 0;
        }
        return count;
    };
    EXPECT_GT(inked(beta), 3);
    EXPECT_EQ(inked(alpha), 0);

    // The separator: a dark line and a white line across the text part.
    const QRect sep = popup->actionGeometry(popup->actions().at(1));
    // For a separator 10 high this is the sixth row. The x offset of 40 is well past the image
    // box, in the text part.
    const int mid = sep.top() + sep.height() / 2;
    EXPECT_EQ(QColor(shot.pixel(sep.left() + 40, mid)), QColor(64, 0, 128));
    EXPECT_EQ(QColor(shot.pixel(sep.left() + 40, mid + 1)), QColor(255, 255, 255));

    // The selected entry is framed and filled in light blue, over the image band too.
    popup->setActiveAction(popup->actions().at(0));
    // The earlier image does not follow the menu, so the selection needs a new one. The corner
    // pixel belongs to the frame, and two pixels further in lies the fill.
    const QImage selected = Render(*popup);
    EXPECT_EQ(QColor(selected.pixel(alpha.left(), alpha.top())), QColor(49, 106, 197));
    EXPECT_EQ(QColor(selected.pixel(alpha.left() + 2, alpha.top() + 2)), QColor(193, 210, 238));
}

struct GradientCase {
    int direction;
    QPoint at;        // in a 64 by 32 picture, top-down
    int entry;        // table entry expected there
};

class GradientBitmap : public ::testing::TestWithParam<GradientCase> {};

TEST_P(GradientBitmap, PixelsTakeTheirTableEntry)
{
    const COLORREF start = MakeColorRef(0, 0, 0);
    const COLORREF end = MakeColorRef(255, 255, 255);
    const std::vector<QRgb> table = GradientTable(start, end, 256);
    const QImage image = CreateGradientBitmap(start, end, 64, 32, GetParam().direction, 256);
    ASSERT_EQ(image.size(), QSize(64, 32));
    // A negative entry stands for black, the result for a direction that is not known.
    const QRgb expected = GetParam().entry < 0 ? 0u : table.at(static_cast<std::size_t>(GetParam().entry));
    // Table entries carry no alpha, so it is masked off before comparing.
    EXPECT_EQ(image.pixel(GetParam().at) & 0xFFFFFFu, expected);
}

// Rows count from the bottom, so y = 31 is row 0 and y = 0 is row 31. MulDiv rounds to the nearest
// whole number: 127 * 32 / 64 is 63.5 and becomes 64. From left to right, column 63 gives 256 * 63
// / 64 = 252.
INSTANTIATE_TEST_SUITE_P(Directions, GradientBitmap,
    ::testing::Values(GradientCase{kGradientBottomUp, {5, 31}, 0},     // start colour at the bottom
        GradientCase{kGradientBottomUp, {5, 0}, 248},                  // MulDiv(256, 31, 32)
        GradientCase{kGradientLeftRight, {0, 7}, 0}, GradientCase{kGradientLeftRight, {63, 7}, 252},
        GradientCase{kGradientDiagonalDown, {32, 31}, 64},             // MulDiv(127, 32, 64) + 0
        GradientCase{kGradientDiagonalUp, {0, 0}, 127 + 124},          // 128 + MulDiv(128, 31, 32) - 1
        GradientCase{7, {10, 10}, -1}));                               // unknown direction: black

TEST(GradientBitmap, TableRunsFromStartToEndAndKeepsAtMost256Steps)
{
    // Asking for 1000 steps gives 256. Entries have red in the high byte, unlike a COLORREF, so
    // blue 192 reads 0x0000C0.
    const std::vector<QRgb> table = GradientTable(MakeColorRef(0, 0, 192), MakeColorRef(0, 0, 0), 1000);
    ASSERT_EQ(table.size(), 256u);
    EXPECT_EQ(table.front(), 0x0000C0u);
    EXPECT_EQ(table.back(), 0x000000u);
    // The divisor is the number of steps less one, so that the last entry reaches the end colour.
    // Here -192 * 128 / 255 rounds to -96, leaving blue at 96.
    EXPECT_EQ(table.at(128), static_cast<QRgb>(192 + MulDiv(-192, 128, 255)));
    // A single step leaves no distance to divide by; the table holds just the start colour.
    EXPECT_EQ(GradientTable(MakeColorRef(1, 2, 3), MakeColorRef(9, 9, 9), 1), std::vector<QRgb>{0x010203u});
}

} // namespace
