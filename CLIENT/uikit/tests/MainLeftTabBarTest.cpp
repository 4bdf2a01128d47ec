/*
 * Drives a vertical tab strip through scrolling, clicking, hovering, configuration and text
 * cutting, and reads the results from its state and its pixels. The fixture first writes one
 * plain-coloured picture per tab state into a temporary home, and Make() then builds a strip in a
 * host window. Since the colours differ, a single pixel tells whether a tab is drawn as normal,
 * hovered or selected, or whether icon or background is visible there. Most coordinates follow
 * from tabs 40 pixels high, with the icon at offset (6, 8) in its tab.
 */
#include "MainLeftTabBar.h"
#include "SkinIconButton.h"

#include "GbkText.h"
#include "TestSupport.h"
#include "WindowTable.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The five colours must stay different from one another and from the magenta used for
// transparency, because tests tell tab states apart by comparing single pixels.
const QColor kNormal(0, 160, 0);
const QColor kHover(250, 220, 0);
const QColor kDown(30, 60, 200);
const QColor kBack(242, 247, 251);
const QColor kIcon(200, 40, 40);

// A tab picture of one colour with a magenta (transparent) top-left corner.
void WritePicture(const QString& path, const QColor& colour)
{
    // The picture has the size of one tab, so it is drawn unscaled, and BMP keeps the colours
    // exact.
    QImage image(32, 40, QImage::Format_RGB32);
    image.fill(colour);
    image.setPixelColor(0, 0, QColor(255, 0, 255));
    ASSERT_TRUE(image.save(path, "BMP"));
}

QPixmap Icon()
{
    QPixmap icon(24, 24);
    icon.fill(kIcon);
    return icon;
}

struct Message {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Stores the messages in the order they arrive, so a test can check both their number and their
// contents.
class Owner : public IWindowReceiver {
public:
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        received.push_back({msg, wParam, lParam});
        return 0;
    }

    std::vector<Message> received;
};

class TabBarTest : public ::testing::Test {
protected:
    // Runs before Make(), so the pictures are on disk by the time a strip needs them.
    void SetUp() override
    {
        QDir().mkpath(home.file("skins/main"));
        WritePicture(home.file("skins/main/maintab_normal.bmp"), kNormal);
        WritePicture(home.file("skins/main/maintab_hover.bmp"), kHover);
        WritePicture(home.file("skins/main/maintab_down.bmp"), kDown);
    }

    // A strip of the given height with count tabs, shown in a host window.
    CMainLeftTabBar& Make(int height, int count)
    {
        bar = std::make_unique<CMainLeftTabBar>();
        bar->Create(&host, QRect(4, 10, 32, height));
        bar->SetBkColor(QColorToColorRef(kBack));
        for (int i = 0; i < count; ++i) {
            const std::string text = Utf8ToGbk("标签" + std::to_string(i));
            bar->AddItem("tab", Icon(), text.c_str());
        }
        host.resize(60, height + 20);
        host.show();
        // EXPECT instead of ASSERT, because a fatal assertion returns without a value and this
        // function has to return a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        return *bar;
    }

    // Takes a fresh picture of the strip at each call, in the strip's own coordinates, so it shows
    // the state after the latest event.
    QColor At(int x, int y) { return QColor(bar->grab().toImage().pixel(x, y)); }

    // Members are destroyed in reverse order: the strip goes before its host window, and the
    // temporary home goes last. With the strip declared before the host, the host could delete its
    // child first and the unique_ptr would delete it again.
    vortest::TempHome home;
    QWidget host;
    std::unique_ptr<CMainLeftTabBar> bar;
};

struct SlotCase {
    int height;
    int tabs;
    int slotCount;
    bool scrollButtons;
};

class TabBarSlots : public TabBarTest, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(TabBarSlots, SlotsComeFromTheHeightAndButtonsShowWhenTabsDoNotFit)
{
    CMainLeftTabBar& strip = Make(GetParam().height, GetParam().tabs);
    EXPECT_EQ(strip.VisibleSlots(), GetParam().slotCount);
    EXPECT_EQ(strip.ScrollUpButton()->isVisible(), GetParam().scrollButtons);
    EXPECT_EQ(strip.ScrollDownButton()->isVisible(), GetParam().scrollButtons);
    // The buttons sit centred at the bottom of the strip.
    EXPECT_EQ(strip.ScrollUpButton()->geometry(), QRect(8, GetParam().height - 40, 16, 16));
    // Both buttons are 16 wide in a strip of 32, which puts them at x = 8. At height 350 the upper
    // one covers rows 310 to 325 and the lower one starts at 329, leaving three rows between them.
    EXPECT_EQ(strip.ScrollDownButton()->geometry(), QRect(8, GetParam().height - 21, 16, 16));
}

// The counts agree with 60 pixels kept free at the bottom and 40 for each tab: 350 gives 290 / 40
// = 7, 260 gives 200 / 40 = 5, and 99 leaves 39, too little for one tab. In that last case a
// single tab is enough to bring up the buttons.
INSTANTIATE_TEST_SUITE_P(Heights, TabBarSlots,
    ::testing::Values(SlotCase{350, 7, 7, false}, SlotCase{350, 8, 7, true}, SlotCase{260, 5, 5, false},
        SlotCase{260, 6, 5, true}, SlotCase{99, 1, 0, true}));

std::vector<int> ShownTabs(const CMainLeftTabBar& strip)
{
    std::vector<int> shown;
    for (int i = 0; i < strip.GetItemCount(); ++i) {
        if (strip.GetItem(i)->shown)
            shown.push_back(i);
    }
    return shown;
}

// Tab 0 keeps the first of the five places, and the other four show the tabs from FirstScrolled()
// on. With seven tabs the last useful position is 7 - 4 = 3, which shows tabs 3 to 6; a further
// click stays there. Scrolling back stops at 1.
TEST_F(TabBarTest, ScrollingKeepsTheFirstTabAndStopsAtBothEnds)
{
    CMainLeftTabBar& strip = Make(260, 7);
    ASSERT_EQ(strip.VisibleSlots(), 5);
    EXPECT_EQ(ShownTabs(strip), (std::vector<int>{0, 1, 2, 3, 4}));

    std::vector<int> positions;
    for (int i = 0; i < 4; ++i) {
        QTest::mouseClick(strip.ScrollDownButton(), Qt::LeftButton);
        positions.push_back(strip.FirstScrolled());
    }
    EXPECT_EQ(positions, (std::vector<int>{1, 2, 3, 3}));
    EXPECT_EQ(ShownTabs(strip), (std::vector<int>{0, 3, 4, 5, 6}));
    // A tab's rectangle follows the place it is shown in, not its index: tab 3 is second, at y =
    // 40, and tab 6 is fifth, at y = 160.
    EXPECT_EQ(strip.GetItem(3)->rect, QRect(0, 40, 32, 40));
    EXPECT_EQ(strip.GetItem(6)->rect, QRect(0, 160, 32, 40));
    // The picture of tab 3 is drawn in the second place.
    EXPECT_EQ(At(2, 44), kNormal);

    positions.clear();
    for (int i = 0; i < 3; ++i) {
        strip.ScrollUp();
        positions.push_back(strip.FirstScrolled());
    }
    EXPECT_EQ(positions, (std::vector<int>{2, 1, 1}));
    EXPECT_EQ(ShownTabs(strip), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(TabBarTest, AClickOnAnotherTabSelectsItAndTellsTheOwner)
{
    Owner owner;
    // Declared after the owner it refers to, so it is destroyed first and does not outlive it.
    CWindowRegistration registration(owner, host);
    CMainLeftTabBar& strip = Make(350, 4);
    strip.SetNotify(registration.hwnd(), WM_MAIN_LEFT_TAB_SELECT);
    QSignalSpy selected(&strip, &CMainLeftTabBar::TabSelected);

    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(16, 2 * 40 + 20));
    EXPECT_EQ(strip.GetCurSel(), 2);
    ASSERT_EQ(owner.received.size(), 1u);
    // Written as a number on purpose of comparison: the check fails if the value behind the
    // constant changes. The tab's index travels in wParam.
    EXPECT_EQ(owner.received[0].msg, 7025u);
    EXPECT_EQ(owner.received[0].wParam, 2u);
    EXPECT_EQ(owner.received[0].lParam, 0);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toInt(), 2);

    // The selected tab again, or the empty strip below the tabs: nothing.
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(16, 2 * 40 + 20));
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(16, 300));
    EXPECT_EQ(owner.received.size(), 1u);
    EXPECT_EQ(strip.GetCurSel(), 2);
}

TEST_F(TabBarTest, PressingAndReleasingElsewhereSelectsNothing)
{
    Owner owner;
    CWindowRegistration registration(owner, host);
    CMainLeftTabBar& strip = Make(350, 4);
    strip.SetNotify(registration.hwnd(), WM_MAIN_LEFT_TAB_SELECT);

    // y = 60 lies in tab 1 and the release at y = 140 in tab 3. A selection needs press and
    // release on the same tab, so neither is selected and tab 0 stays current.
    QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(16, 60));
    EXPECT_EQ(strip.PressedTab(), 1);
    // Pressed: normal picture, icon one pixel right and down.
    EXPECT_EQ(At(6, 48), kNormal);
    EXPECT_EQ(At(7, 49), kIcon);
    // While the button is down, moving over other tabs changes no hover look.
    QTest::mouseMove(&strip, QPoint(16, 140));
    EXPECT_EQ(strip.HoverTab(), -1);
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, QPoint(16, 140));

    EXPECT_EQ(strip.GetCurSel(), 0);
    EXPECT_EQ(strip.PressedTab(), -1);
    EXPECT_TRUE(owner.received.empty());
    EXPECT_EQ(At(6, 48), kIcon); // back to the normal look
}

TEST_F(TabBarTest, TabsShowTheirPicturesIconsAndBorder)
{
    CMainLeftTabBar& strip = Make(350, 3);
    strip.SetBorderColor(QColorToColorRef(QColor(133, 162, 188)));
    strip.EnableBorder(true);
    strip.update();
    EXPECT_EQ(At(16, 2), kDown);           // the selected first tab
    EXPECT_EQ(At(16, 42), kNormal);
    EXPECT_EQ(At(0, 40), kBack);           // the picture's magenta corner shows the background
    // The middle of tab 1's 24 by 24 icon: the tab starts at y = 40, the icon at (6, 8) within it,
    // and its centre is 12 further on.
    EXPECT_EQ(At(6 + 12, 40 + 8 + 12), kIcon);
    EXPECT_EQ(At(5, 48), kNormal);         // the icon starts at offset (6, 8)
    EXPECT_EQ(At(31, 300), QColor(133, 162, 188));

    // An empty pixmap takes the icon away, and the tab picture shows in its place. Index 3 is one
    // past the last of the three tabs and is refused with -1.
    strip.SetItemValue(1, QPixmap());
    EXPECT_EQ(At(6 + 12, 40 + 8 + 12), kNormal);
    EXPECT_EQ(strip.SetItemValue(3, Icon()), -1);
}

TEST_F(TabBarTest, HoverShowsTheHoverPictureAndTheTabText)
{
    CMainLeftTabBar& strip = Make(350, 3);
    QTest::mouseMove(&strip, QPoint(16, 50));
    EXPECT_EQ(strip.HoverTab(), 1);
    EXPECT_EQ(strip.toolTip(), QStringLiteral("标签1"));
    // Row 42 is inside tab 1 but above its icon, which starts at row 48, so the tab picture is
    // what gets read.
    EXPECT_EQ(At(16, 42), kHover);

    QTest::mouseMove(&strip, QPoint(16, 300));
    EXPECT_EQ(strip.HoverTab(), -1);
    EXPECT_TRUE(strip.toolTip().isEmpty());

    QTest::mouseMove(&strip, QPoint(16, 90));
    EXPECT_EQ(strip.HoverTab(), 2);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&strip, &leave);
    EXPECT_EQ(strip.HoverTab(), -1);
    EXPECT_TRUE(strip.toolTip().isEmpty());
    EXPECT_EQ(At(16, 82), kNormal);
}

TEST_F(TabBarTest, IconLayoutComesFromTheConfigurationFile)
{
    QFile config(home.file("VorlanConfig.ini"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // The file has to be complete before the strip is constructed, as the layout is queried right
    // after construction, without Create(). The vertical offset is left out here and stays at 8.
    config.write("[interface]\r\nmain_left_tab_icon_offsetx=3\r\nmain_left_tab_icon_width=123456\r\n"
                 "main_left_tab_icon_height=\r\n");
    config.close();
    CMainLeftTabBar strip;
    EXPECT_EQ(strip.IconOffset(), QPoint(3, 8));
    EXPECT_EQ(strip.IconSize(), QSize(12345, 24)); // five characters are read; an empty value keeps the default
}

TEST_F(TabBarTest, LongNamesAndTextsAreCutWithoutSplittingACharacter)
{
    CMainLeftTabBar& strip = Make(350, 0);
    // The 34 letters place the double-byte characters at even offsets, so a cut after 35 bytes
    // would split the first one. The text keeps 66 bytes: the letters and 16 whole characters.
    const std::string longText = Utf8ToGbk(std::string(34, 'a') + "联系人联系人联系人联系人联系人联系人联系人联系人");
    ASSERT_EQ(strip.AddItem(longText.c_str(), Icon(), longText.c_str()), 0);
    const CMainLeftTabBar::TabItem* item = strip.GetItem(0);
    EXPECT_EQ(std::strlen(item->name), 34u); // bytes 35 and 36 would hold half a character
    EXPECT_EQ(std::string(item->text), longText.substr(0, 66));
}

} // namespace
