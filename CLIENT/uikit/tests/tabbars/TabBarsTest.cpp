/*
 * Checks two tab bars that report the chosen tab to an owner window as the WPARAM of a message
 * picked at creation. The fixtures copy the skin pictures, register a recording owner for the host
 * widget and build the bar on it; the tests then select or click and read back rectangles,
 * messages and pixels. The bars differ in one rule: the bitmap bar also reports selections made by
 * code, while the skin bar reports clicks that change the tab.
 */
#include "BitmapTabBar.h"
#include "SkinTabBar.h"

#include "SkinResources.h"
#include "SkinTestSupport.h"
#include "TestSupport.h"
#include "WindowTable.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Handed to Create() as the message to send; Notified() filters the owner's record by the same
// value.
constexpr UINT kNotify = WM_USER + 311;

// Right and bottom lie one past the last pixel, so neighbouring tabs share a number: one ends at
// 180 where the next begins.
bool SameRect(const RECT& r, int left, int top, int right, int bottom)
{
    return r.left == left && r.top == top && r.right == right && r.bottom == bottom;
}

class TabBarsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(uikittest::CopyGeneratedSkins(home.path()));
        host.resize(400, 60);
    }

    // Only the messages of the bar under test.
    std::vector<WPARAM> Notified() const
    {
        std::vector<WPARAM> chosen;
        for (const auto& m : owner.received) {
            if (m.msg == kNotify)
                chosen.push_back(m.wParam);
        }
        return chosen;
    }

    vortest::TempHome home;
    QWidget host;
    uikittest::RecordingOwner owner;
    // Holds the owner and the host together, so it has to be declared after both; it is then also
    // destroyed before them.
    CWindowRegistration ownerWindow{owner, host};
};

class BitmapTabBarTest : public TabBarsTest {
protected:
    // Builds the bar anew and shows the host. A second call in the same test would destroy the
    // first bar and leave its reference dangling.
    CBitmapTabBar& MakeBar(int tabs)
    {
        bar = std::make_unique<CBitmapTabBar>();
        bar->Create(&host, QRect(0, 0, 300, 20), ownerWindow.hwnd(), kNotify);
        for (int i = 0; i < tabs; ++i)
            bar->AddItem(i == 0 ? "first" : "second");
        host.show();
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        return *bar;
    }

    // Being in the derived fixture, the bar is destroyed before the host in the base, so the host
    // cannot delete it a second time as its child.
    std::unique_ptr<CBitmapTabBar> bar;
};

TEST_F(BitmapTabBarTest, TheSelectedTabTakesTwoThirds)
{
    CBitmapTabBar& tabs = MakeBar(2);
    // Adding the second tab selects the first and tells the owner so.
    EXPECT_EQ(Notified(), std::vector<WPARAM>{0});
    // Of the 300 pixels the selected tab gets 180 and the other 120. The boundary therefore jumps
    // from 180 to 120 when the second tab is selected.
    EXPECT_TRUE(SameRect(tabs.GetItem(0)->rect, 0, 0, 180, 20));
    EXPECT_TRUE(SameRect(tabs.GetItem(1)->rect, 180, 0, 300, 20));

    tabs.SetCurSel(1);
    EXPECT_TRUE(SameRect(tabs.GetItem(0)->rect, 0, 0, 120, 20));
    EXPECT_TRUE(SameRect(tabs.GetItem(1)->rect, 120, 0, 300, 20));
    EXPECT_EQ(Notified(), (std::vector<WPARAM>{0, 1}));
    // An index past the end is ignored and the selection stays.
    tabs.SetCurSel(2);
    EXPECT_EQ(tabs.GetCurSel(), 1);
}

TEST_F(BitmapTabBarTest, HitsOnTheFirstTabEndTenPixelsBeforeItsEdge)
{
    CBitmapTabBar& tabs = MakeBar(2);
    tabs.SetCurSel(1);
    // SetCurSel has itself sent a message, which must not be mistaken for one from the clicks.
    owner.received.clear();
    // Boundary 120: x = 175 lies well inside the second tab, which is current already.
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, QPoint(175, 10));
    EXPECT_EQ(tabs.GetCurSel(), 1);
    EXPECT_TRUE(Notified().empty());
    // Selecting the first tab moves the boundary back to 180, which the next click relies on.
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, QPoint(60, 10));
    EXPECT_EQ(tabs.GetCurSel(), 0);

    // Boundary 180: x = 175 is drawn on the first tab but hits the second.
    owner.received.clear();
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, QPoint(175, 10));
    EXPECT_EQ(tabs.GetCurSel(), 1);
    EXPECT_EQ(Notified(), std::vector<WPARAM>{1});
}

TEST_F(BitmapTabBarTest, TabsAreDrawnFromTheirPictures)
{
    CBitmapTabBar& tabs = MakeBar(2);
    const QImage shot = tabs.grab().toImage();
    const QImage firstSelected(home.file(QString::fromLatin1(SkinResourcePath(804))));
    const QImage secondNormal(home.file(QString::fromLatin1(SkinResourcePath(803))));
    // Without these checks a picture that failed to load would make the pixel comparisons
    // meaningless.
    ASSERT_FALSE(firstSelected.isNull());
    ASSERT_FALSE(secondNormal.isNull());
    EXPECT_EQ(shot.pixel(15, 3), firstSelected.pixel(15, 3));
    EXPECT_EQ(shot.pixel(250, 18), secondNormal.pixel(50, 18));
    // Magenta never reaches the screen.
    for (int x = 0; x < shot.width(); ++x)
        EXPECT_NE(QColor(shot.pixel(x, 0)), QColor(255, 0, 255)) << x;
}

TEST_F(BitmapTabBarTest, ALoneTabIsNeitherLaidOutNorDrawn)
{
    CBitmapTabBar& tabs = MakeBar(1);
    // The tab keeps a rectangle of 100 by 20 instead of filling the 300 pixels, and no selection
    // is reported.
    EXPECT_TRUE(SameRect(tabs.GetItem(0)->rect, 0, 0, 100, 20));
    EXPECT_TRUE(Notified().empty());
    const QImage shot = tabs.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(50, 10)), QColor(Qt::white));
}

TEST_F(BitmapTabBarTest, LongTextsAreCutAtACharacterBoundary)
{
    CBitmapTabBar& tabs = MakeBar(0);
    std::string text(150, 'a');
    text += "\xC4\xE3"; // one two-byte character that no longer fits
    tabs.AddItem(text.c_str());
    // 152 bytes went in. Keeping half of the last character would give 151, so 150 shows that it
    // was dropped whole.
    EXPECT_EQ(std::string(tabs.GetItem(0)->text), std::string(150, 'a'));
}

class SkinTabBarTest : public TabBarsTest {
protected:
    CSkinTabBar& MakeBar()
    {
        bar = std::make_unique<CSkinTabBar>();
        bar->Create(&host, QRect(0, 0, 320, 30), ownerWindow.hwnd(), kNotify);
        for (const char* text : {"one", "two", "three"})
            bar->AddItem(text);
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        return *bar;
    }

    std::unique_ptr<CSkinTabBar> bar;
};

TEST_F(SkinTabBarTest, ThreeTabsSitSideBySide)
{
    CSkinTabBar& tabs = MakeBar();
    // Each tab ends at a multiple of 75; the first starts 2 pixels in.
    EXPECT_TRUE(SameRect(tabs.GetItem(0)->rect, 2, 0, 75, 30));
    EXPECT_TRUE(SameRect(tabs.GetItem(1)->rect, 75, 0, 150, 30));
    EXPECT_TRUE(SameRect(tabs.GetItem(2)->rect, 150, 0, 225, 30));
    EXPECT_TRUE(SameRect(tabs.TabsRect(), 0, 0, 240, 30));
    // Indexes outside 0 to 2 are refused and leave the selection alone.
    EXPECT_FALSE(tabs.SetCurSel(3));
    EXPECT_FALSE(tabs.SetCurSel(-1));
    EXPECT_EQ(tabs.GetCurSel(), 0);
    EXPECT_TRUE(tabs.SetCurSel(1));
    // The successful SetCurSel(1) is silent: on this bar the owner is not told about changes made
    // by code.
    EXPECT_TRUE(Notified().empty());
}

TEST_F(SkinTabBarTest, OnlyAClickThatChangesTheTabIsTold)
{
    CSkinTabBar& tabs = MakeBar();
    // x = 30 is in the first tab, which is already current, so nothing is sent; x = 160 below
    // falls in the third, from 150 to 225.
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_TRUE(Notified().empty());
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, QPoint(160, 10));
    EXPECT_EQ(tabs.GetCurSel(), 2);
    EXPECT_EQ(Notified(), std::vector<WPARAM>{2});
    EXPECT_EQ(tabs.GetItem(2)->selected, 1);
    EXPECT_EQ(tabs.GetItem(0)->selected, 0);

    // The bar wears the picture of the chosen tab; its last two columns run on to the bar's end.
    const QImage shot = tabs.grab().toImage();
    const QImage right(home.file(QStringLiteral("skins/tab_right.bmp")));
    ASSERT_FALSE(right.isNull());
    EXPECT_EQ(shot.pixel(180, 15), right.pixel(180, 15));
    EXPECT_EQ(shot.pixel(300, 29), right.pixel(239, 29));
}

TEST_F(SkinTabBarTest, AMissingPictureLeavesOnlyTheBackground)
{
    // Removed before the bar is made, so the bar cannot have loaded it earlier. One missing
    // picture is enough for PicturesLoaded() to be false.
    ASSERT_TRUE(QFile::remove(home.file(QStringLiteral("skins/tab_center.bmp"))));
    CSkinTabBar& tabs = MakeBar();
    EXPECT_FALSE(tabs.PicturesLoaded());
    const QImage shot = tabs.grab().toImage();
    // x = 100 lies in the second tab, where a picture would otherwise show.
    EXPECT_EQ(QColor(shot.pixel(100, 15)), tabs.palette().color(QPalette::Window));
}

} // namespace
