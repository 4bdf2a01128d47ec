/*
 * Tests a scrolling tab strip with two arrow buttons, along with the helpers that name copied tabs
 * and draw button faces. Make() builds a fresh strip on its own host; the tests change it through
 * its methods or through events sent directly, then read back geometry, hit results, tips or
 * grabbed pixels. Expected positions are derived from one height, so the constants, the overlap
 * and the glyph offsets belong together. A fake visual style stands in for the platform's, which
 * lets the themed drawing run anywhere.
 */
#include "CopyLabel.h"
#include "CustomTabCtrl.h"
#include "TabButtonFaces.h"

#include "SystemColors.h"
#include "tabstrip/TabNotifyRecorder.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kHeight = 24;
// With a height of 24 a button is 21 wide.
constexpr int kButtonWidth = kHeight - 3;
// Two buttons of 21 and 3 pixels more give 45, the x at which the first visible tab starts while
// the buttons show.
constexpr int kTwoButtonArea = kButtonWidth * 2 + 3;

class CustomTabCtrlTest : public ::testing::Test {
protected:
    // Replaces the host and the strip of any earlier call, so a reference from that call must no
    // longer be used. The styles are set before the labels go in, so the tabs are inserted under
    // them.
    CCustomTabCtrl& Make(int width, DWORD style, const QStringList& labels = {})
    {
        m_host = std::make_unique<QWidget>();
        m_host->resize(width + 20, 60);
        // A plain pointer: the strip is created on m_host and is not deleted by the fixture
        // itself.
        m_tabs = new CCustomTabCtrl;
        m_tabs->Create(m_host.get(), QRect(0, 0, width, kHeight), 1201, m_owner.hwnd());
        m_tabs->ModifyStyle(0, style);
        for (const QString& label : labels)
            EXPECT_GE(m_tabs->InsertItem(m_tabs->GetItemCount(), label), 0);
        return *m_tabs;
    }

    // Names count from 1 and indexes from 0: index 11 is "Page 12".
    static QStringList Pages(int n)
    {
        QStringList labels;
        for (int i = 1; i <= n; ++i)
            labels << QStringLiteral("Page %1").arg(i);
        return labels;
    }

    tabtest::NotifyRecorder m_owner;
    std::unique_ptr<QWidget> m_host;
    CCustomTabCtrl* m_tabs = nullptr;
};

TEST_F(CustomTabCtrlTest, WithoutTabsOnlyTheButtonsAnswer)
{
    CCustomTabCtrl& tabs = Make(300, 0);
    EXPECT_EQ(tabs.GetCurSel(), -1);
    EXPECT_EQ(tabs.ItemFromPoint(QPoint(5, 10)), TABHIT_PREV_BUTTON);
    EXPECT_EQ(tabs.ItemFromPoint(QPoint(kButtonWidth + 5, 10)), TABHIT_NEXT_BUTTON);
    // 55 is just past the 45 pixels of the button area, so an empty strip has nothing there to
    // hit.
    EXPECT_EQ(tabs.ItemFromPoint(QPoint(kTwoButtonArea + 10, 10)), TABHIT_NOWHERE);
    EXPECT_EQ(tabs.ItemFromPoint(QPoint(250, 10)), TABHIT_NOWHERE);

    tabs.ModifyStyle(0, TABSTYLE_AUTO_HIDE_BUTTONS);
    // The style takes effect at once on an existing strip: the buttons go, and the place that was
    // the previous button now hits nothing.
    EXPECT_EQ(tabs.GetButtonState(TABHIT_PREV_BUTTON), 0);
    EXPECT_EQ(tabs.ItemFromPoint(QPoint(5, 10)), TABHIT_NOWHERE);
}

TEST_F(CustomTabCtrlTest, AutoHideShowsButtonsOnlyWhenTwoOrMoreTabsDoNotFit)
{
    // 29 letters is the longest label the strip accepts, which makes the tab as wide as possible.
    const QString wide = QString(29, QLatin1Char('W'));
    struct Case {
        const char* name;
        QStringList labels;
        int expectedState;
    };
    // A single tab gets no buttons even when it is too wide, since there is no other tab to scroll
    // to.
    const Case cases[] = {
        {"one tab wider than the strip", {wide}, 0},
        {"two short tabs that fit", {QStringLiteral("A"), QStringLiteral("B")}, 0},
        {"two tabs that do not fit", {wide, wide}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCustomTabCtrl& tabs = Make(120, TABSTYLE_AUTO_HIDE_BUTTONS, c.labels);
        EXPECT_EQ(tabs.GetButtonState(TABHIT_PREV_BUTTON), c.expectedState);
        EXPECT_EQ(tabs.GetButtonState(TABHIT_NEXT_BUTTON), c.expectedState);
        const int firstLeft = tabs.GetItemRect(0).left();
        // The strip gives the room back when the buttons are hidden: the first tab starts at 0
        // instead of 45.
        EXPECT_EQ(firstLeft, c.expectedState ? kTwoButtonArea : 0) << "tabs start after the shown buttons";
    }
}

TEST_F(CustomTabCtrlTest, LabelsAreLimitedTo29Bytes)
{
    CCustomTabCtrl& tabs = Make(300, 0);
    EXPECT_EQ(tabs.InsertItem(0, QString(29, QLatin1Char('a'))), 0);
    EXPECT_EQ(tabs.InsertItem(1, QString(30, QLatin1Char('a'))), TABERR_TEXT_TOO_LONG);
    // Fourteen Chinese characters are 28 bytes; fifteen are 30.
    EXPECT_EQ(tabs.InsertItem(1, QString(14, QChar(0x670D))), 1);
    EXPECT_EQ(tabs.InsertItem(2, QString(15, QChar(0x670D))), TABERR_TEXT_TOO_LONG);
    // The label is short, so the index is the sole reason to refuse: with two tabs, 5 is beyond
    // the end.
    EXPECT_EQ(tabs.InsertItem(5, QStringLiteral("x")), TABERR_BAD_INDEX);
    EXPECT_EQ(tabs.InsertItem(-1, QStringLiteral("x")), TABERR_BAD_INDEX);
    // The refused calls must not have left a tab behind.
    EXPECT_EQ(tabs.GetItemCount(), 2);
}

TEST_F(CustomTabCtrlTest, DeletingKeepsASensibleSelection)
{
    struct Case {
        const char* name;
        int count;
        int selected;
        int deleted;
        int expectedSelection;
        const char* expectedLabel;
    };
    // The label is checked as well as the index, because the index alone can hide a change.
    // Deleting the selected middle tab leaves the selection at 1, but "Page 3" now stands there;
    // deleting the first of three moves the selection from 2 to 1 while "Page 3" stays selected.
    const Case cases[] = {
        {"selected last tab: the one before", 3, 2, 2, 1, "Page 2"},
        {"selected middle tab: the one taking its place", 3, 1, 1, 1, "Page 3"},
        {"only tab: none", 1, 0, 0, -1, ""},
        {"tab before the selection: it follows", 3, 2, 0, 1, "Page 3"},
        {"tab after the selection: unchanged", 3, 0, 2, 0, "Page 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCustomTabCtrl& tabs = Make(400, 0, Pages(c.count));
        ASSERT_EQ(tabs.SetCurSel(c.selected), 0);
        ASSERT_EQ(tabs.DeleteItem(c.deleted), 0);
        EXPECT_EQ(tabs.GetCurSel(), c.expectedSelection);
        // With no tab left this asks for the text of index -1, which must give an empty text.
        EXPECT_EQ(tabs.GetItemText(tabs.GetCurSel()), QString::fromLatin1(c.expectedLabel));
        if (c.expectedSelection >= 0) {
            EXPECT_EQ(tabs.GetItemShape(c.expectedSelection), CCustomTabEntry::kFull);
        }
    }
    CCustomTabCtrl& tabs = Make(300, 0, Pages(2));
    EXPECT_EQ(tabs.DeleteItem(2), TABERR_BAD_INDEX);
    EXPECT_EQ(tabs.DeleteItem(-1), TABERR_BAD_INDEX);
}

TEST_F(CustomTabCtrlTest, InsertingAtTheSelectionKeepsTheSameTabSelected)
{
    CCustomTabCtrl& tabs = Make(400, 0, Pages(3));
    tabs.SetCurSel(1);
    // The new tab takes index 1 and pushes the selected "Page 2" to 2, so the selection index has
    // to move along with it.
    EXPECT_EQ(tabs.InsertItem(1, QStringLiteral("New")), 1);
    EXPECT_EQ(tabs.GetCurSel(), 2);
    EXPECT_EQ(tabs.GetItemText(2), QStringLiteral("Page 2"));
    EXPECT_EQ(tabs.GetItemShape(1), CCustomTabEntry::kUnderNext) << "the new tab is not selected";
    EXPECT_TRUE(m_owner.notices.empty()) << "changes made by the program are not reported";
}

TEST_F(CustomTabCtrlTest, SelectingATabFarRightScrollsItInAndPullsTheRowBack)
{
    CCustomTabCtrl& tabs = Make(300, TABSTYLE_FIXED_WIDTH, Pages(12));
    ASSERT_EQ(tabs.SetCurSel(11), 0);
    const QRect last = tabs.GetItemRect(11);
    // Left plus width is one past the tab, whereas QRect::right() would be one less.
    const int right = last.left() + last.width();
    const int first = tabs.GetFirstVisible();
    // Has to hold for the checks below, which look at the tabs one and two places before the first
    // visible one.
    EXPECT_GT(first, 1);
    EXPECT_LT(first, 11) << "the row was pulled back from showing the tab first";
    EXPECT_EQ(tabs.GetItemShape(11), CCustomTabEntry::kFull);
    EXPECT_LE(right, 300) << "the selected tab shows whole";
    // One more tab shown at the left would push the row's end past the right edge.
    EXPECT_GE(right + last.width() - kHeight / 2, 300);
    // The tab just before the first visible one is still partly drawn as a sliver; the one before
    // that is not drawn.
    EXPECT_EQ(tabs.GetItemRect(first).left(), kTwoButtonArea);
    EXPECT_EQ(tabs.GetItemShape(first - 1), CCustomTabEntry::kSliver);
    EXPECT_EQ(tabs.GetItemShape(first - 2), CCustomTabEntry::kHidden);
    EXPECT_EQ(tabs.SetCurSel(12), TABERR_BAD_INDEX);
}

TEST_F(CustomTabCtrlTest, TabsOverlapByHalfTheHeight)
{
    // Labels of different lengths, so equal widths can only come from the fixed-width style.
    CCustomTabCtrl& tabs = Make(600, TABSTYLE_FIXED_WIDTH, {QStringLiteral("A"), QStringLiteral("Longer label")});
    const QRect a = tabs.GetItemRect(0);
    const QRect b = tabs.GetItemRect(1);
    EXPECT_EQ(a.width(), b.width()) << "fixed width: every tab as wide as the widest";
    // The overlap is 24 / 2 = 12 pixels, and the text starts the same 12 pixels in, past the
    // slanted edge.
    EXPECT_EQ(b.left(), a.left() + a.width() - kHeight / 2);
    EXPECT_EQ(a.top(), 1);
    EXPECT_EQ(a.height(), kHeight - 2);
    EXPECT_EQ(tabs.GetItemTextRect(0).left(), a.left() + kHeight / 2);
}

TEST_F(CustomTabCtrlTest, APointUnderTheRightNeighbourBelongsToTheTabWhoseRegionHoldsIt)
{
    CCustomTabCtrl& tabs = Make(600, 0, Pages(3));
    tabs.SetCurSel(1);
    const QRect first = tabs.GetItemRect(0);
    const int neighbourLeft = tabs.GetItemRect(1).left();
    // The points below are contested only if the second tab starts before the first ends.
    ASSERT_LT(neighbourLeft, first.left() + first.width());
    // Near the top the selected neighbour's slope covers the end of the first tab.
    EXPECT_EQ(tabs.ItemFromPoint(QPoint(neighbourLeft + 3, 2)), 1);
    // Near the bottom the neighbour's slope has not begun yet.
    EXPECT_EQ(tabs.ItemFromPoint(QPoint(neighbourLeft + 2, kHeight - 4)), 0);

    // A selected tab is a full trapezoid and is tested before the tab after it.
    tabs.SetCurSel(0);
    EXPECT_EQ(tabs.ItemFromPoint(QPoint(neighbourLeft + 3, 2)), 0);
    // x = 599 is still inside the strip but to the right of the last tab.
    EXPECT_EQ(tabs.ItemFromPoint(QPoint(599, 10)), TABHIT_NOWHERE);
}

TEST_F(CustomTabCtrlTest, TooltipsNeedTheirStyleAndFollowTheirTabs)
{
    CCustomTabCtrl& tabs = Make(600, 0, Pages(3));
    // Without the style a tip is refused with its own error, even for a valid index.
    EXPECT_EQ(tabs.SetItemTip(0, QStringLiteral("first")), TABERR_NO_TOOLTIP_STYLE);
    tabs.ModifyStyle(0, TABSTYLE_TOOLTIPS);
    EXPECT_EQ(tabs.SetItemTip(3, QStringLiteral("none")), TABERR_BAD_INDEX);
    EXPECT_EQ(tabs.SetItemTip(-5, QStringLiteral("none")), TABERR_BAD_INDEX);
    ASSERT_EQ(tabs.SetItemTip(1, QStringLiteral("second")), 0);
    ASSERT_EQ(tabs.SetItemTip(2, QStringLiteral("third")), 0);
    // Buttons are addressed by their hit codes and can carry tips too, while other values below
    // zero, such as -5, are refused.
    ASSERT_EQ(tabs.SetItemTip(TABHIT_NEXT_BUTTON, QStringLiteral("next page")), 0);

    // "second" moves with its tab from index 1 to 2 and "third" from 2 to 3. Deleting index 1 then
    // brings them back to 1 and 2, and index 3 no longer exists.
    tabs.InsertItem(0, QStringLiteral("New"));
    EXPECT_EQ(tabs.GetItemTip(0), QString());
    EXPECT_EQ(tabs.GetItemTip(2), QStringLiteral("second"));
    tabs.DeleteItem(1);
    EXPECT_EQ(tabs.GetItemTip(1), QStringLiteral("second"));
    EXPECT_EQ(tabs.GetItemTip(2), QStringLiteral("third"));
    EXPECT_EQ(tabs.GetItemTip(3), QString());

    // The tip shown is looked up under the mouse at the time it is asked for.
    m_host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_host.get()));
    const QPoint over = tabs.GetItemTextRect(2).center();
    // Sent directly instead of waiting for the mouse to rest. The event carries its own position,
    // so the real cursor plays no part.
    QHelpEvent help(QEvent::ToolTip, over, tabs.mapToGlobal(over));
    QApplication::sendEvent(&tabs, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("third"));
    const QPoint button = tabs.GetButtonRect(TABHIT_NEXT_BUTTON).center();
    QHelpEvent overButton(QEvent::ToolTip, button, tabs.mapToGlobal(button));
    QApplication::sendEvent(&tabs, &overButton);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("next page"));
    // Removes the tab with the tip "second", so "third" has to be found at index 1 now.
    tabs.DeleteItem(1);
    const QPoint moved = tabs.GetItemTextRect(1).center();
    QHelpEvent again(QEvent::ToolTip, moved, tabs.mapToGlobal(moved));
    QApplication::sendEvent(&tabs, &again);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("third")) << "the tip went along with its tab";

    // Taking the style away throws the tips away as well, not just their display.
    tabs.ModifyStyle(TABSTYLE_TOOLTIPS, 0);
    EXPECT_EQ(tabs.GetItemTip(1), QString()) << "the tooltip window went with its tools";
}

TEST_F(CustomTabCtrlTest, HighlightNeedsItsStyleAndCtrlTogglesOtherTabs)
{
    CCustomTabCtrl& tabs = Make(600, 0, Pages(4));
    tabs.SetCurSel(0);
    EXPECT_EQ(tabs.SetItemHighlight(1, false, true), TABERR_NO_MULTI_HIGHLIGHT);
    tabs.ModifyStyle(0, TABSTYLE_MULTI_HIGHLIGHT);
    EXPECT_TRUE(tabs.IsItemHighlighted(0)) << "adding the style highlights the selected tab";
    // The last argument stands for Ctrl. The group grows from {0} to {0, 2} and {0, 2, 3}; the
    // second call on 3 takes it out again.
    EXPECT_EQ(tabs.SetItemHighlight(2, false, true), 0);
    EXPECT_EQ(tabs.SetItemHighlight(3, false, true), 0);
    EXPECT_TRUE(tabs.IsItemHighlighted(2));
    EXPECT_TRUE(tabs.IsItemHighlighted(3));
    tabs.SetItemHighlight(3, false, true);
    EXPECT_FALSE(tabs.IsItemHighlighted(3));
    tabs.SetItemHighlight(0, false, true);
    EXPECT_TRUE(tabs.IsItemHighlighted(0)) << "Ctrl on the selected tab changes nothing";

    // Without Ctrl a tab outside the group starts a new group of its own.
    tabs.SetItemHighlight(1, false, false);
    EXPECT_TRUE(tabs.IsItemHighlighted(1));
    EXPECT_TRUE(tabs.IsItemHighlighted(0)) << "the selected tab keeps its highlight";
    EXPECT_FALSE(tabs.IsItemHighlighted(2));

    // Removing the style clears the highlight of every tab, including the selected one.
    tabs.ModifyStyle(TABSTYLE_MULTI_HIGHLIGHT, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(tabs.IsItemHighlighted(i));
}

TEST_F(CustomTabCtrlTest, DrawsTabsButtonsAndTheSelectedTabOnTop)
{
    CCustomTabCtrl& tabs = Make(240, 0, Pages(6));
    tabs.SetCurSel(1);
    const QImage shot = tabs.grab().toImage();
    const QColor window = ColorRefToQColor(GetSysColor(COLOR_WINDOW));
    const QColor face = ColorRefToQColor(GetSysColor(COLOR_BTNFACE));
    const QColor text = ColorRefToQColor(GetSysColor(COLOR_BTNTEXT));
    // The selected tab is filled with the window colour and the others with the button face
    // colour.
    EXPECT_EQ(shot.pixelColor(tabs.GetItemTextRect(1).left() + 1, kHeight - 4), window);
    EXPECT_EQ(shot.pixelColor(tabs.GetItemTextRect(2).right() - 1, kHeight - 4), face);
    // Background above the unselected tabs' top edges, none above the selected one.
    EXPECT_EQ(shot.pixelColor(tabs.GetItemTextRect(2).center().x(), 1), QColor(240, 243, 250));
    EXPECT_EQ(shot.pixelColor(tabs.GetItemTextRect(1).center().x(), 1), window);
    // The next arrow in the middle of its face.
    const QRect next = tabs.GetButtonRect(TABHIT_NEXT_BUTTON);
    // The second face starts at 21 + 2 = 23 and the glyph is centred in its 21 pixels. The first
    // button uses an offset of 1 instead, as the visual style test below shows.
    const int gx = kButtonWidth + 2 + (kButtonWidth - kGlyphWidth) / 2;
    const int gy = 2 + (kHeight - 3 - kGlyphHeight) / 2;
    ASSERT_TRUE(next.contains(gx, gy));
    int arrow = 0;
    for (int y = 0; y < kGlyphHeight; ++y) {
        for (int x = 0; x < kGlyphWidth; ++x) {
            if (GlyphPixel(kGlyphNext, x, y)) {
                EXPECT_EQ(shot.pixelColor(gx + x, gy + y), text);
                ++arrow;
            }
        }
    }
    // Guards the loop above: with an empty glyph it would compare nothing and still pass.
    EXPECT_EQ(arrow, 15);
}

TEST(CopyLabel, NamesCopiesAsTheUserExpects)
{
    struct Case {
        const char* label;
        QStringList inUse;
        const char* expected;
    };
    // Each label is itself in use. A number of 2 or more in closing brackets is replaced by the
    // first free one from 2 up, so "Page(12)" becomes "Page(2)", or "Page(4)" when 2 and 3 are
    // taken. "(1)", "(09)" and a number with no text before it do not count as copy numbers, so "
    // (2)" is appended. The space before the bracket stays as it was.
    const Case cases[] = {
        {"Page", {"Page"}, "Page (2)"},
        {"Page", {"Page", "Page (2)"}, "Page (3)"},
        {"Page (2)", {"Page", "Page (2)"}, "Page (3)"},
        {"Page(2)", {"Page(2)"}, "Page(3)"},
        {"Page(12)", {"Page(12)"}, "Page(2)"},
        {"Page(12)", {"Page(12)", "Page(2)", "Page(3)"}, "Page(4)"},
        {"Page(1)", {"Page(1)"}, "Page(1) (2)"},
        {"Page(09)", {"Page(09)"}, "Page(09) (2)"},
        {"(5)", {"(5)"}, "(5) (2)"},
        {"A(5)", {"A(5)"}, "A(2)"},
        {"", {""}, " (2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CopyLabel(QString::fromLatin1(c.label), c.inUse), QString::fromLatin1(c.expected));
    }
}

// A visual style that offers spin-button pictures with four frames side by side.
class FakeSpinTheme : public ThemeApi {
public:
    explicit FakeSpinTheme(int glyphType) : m_glyphType(glyphType) {}

    BOOL Open(HWND window, const QString& className) override
    {
        // Refuses a zero window and other class names, so the strip has to ask with a real window
        // and for spin buttons.
        return window != 0 && className == QStringLiteral("SPIN");
    }
    // Answers a few properties and returns FALSE for the rest, leaving the value untouched. The
    // glyph kind comes from the constructor, so a test can offer one the strip does not know.
    BOOL GetEnumValue(int part, int, int property, int& value) const override
    {
        if (property == 4001 || property == 4011)
            value = property == 4011 ? 1 : 0;
        else if (property == 4012 && part == 4)
            value = m_glyphType;
        else
            return FALSE;
        return TRUE;
    }
    BOOL GetInt(int, int, int property, int& value) const override
    {
        // The value is written for any property, but success is reported just for one; the caller
        // has to go by the result.
        value = 4;
        return property == 2401;
    }
    BOOL GetFilename(int part, int, int property, QString& fileName) const override
    {
        // The name carries the request: part 4 and property 3008 give "spin_4_3008".
        // LoadThemeBitmap recognises the glyph picture by that ending and returns the faces for
        // other names.
        fileName = QStringLiteral("spin_%1_%2").arg(part).arg(property);
        return TRUE;
    }
    BOOL GetMargins(int, int, int, MARGINS& margins) const override
    {
        margins = MARGINS{2, 2, 2, 2};
        return TRUE;
    }
    BOOL GetColor(int, int state, int property, COLORREF& colour) const override
    {
        if (property == 3820)
            return FALSE;
        // Red is ten times the state, so a colour taken for the wrong state would differ.
        colour = RGB(static_cast<BYTE>(10 * state), 20, 30);
        return TRUE;
    }
    QImage LoadThemeBitmap(const QString& name) const override
    {
        if (name.endsWith(QStringLiteral("_3008"))) {
            // Four glyph frames of 8 by 7, magenta around one coloured pixel each.
            QImage glyphs(32, 7, QImage::Format_RGB32);
            glyphs.fill(QColor(255, 0, 255));
            // The coloured pixels sit at x = 3, 11, 19 and 27, with red 0, 40, 80 and 120, so each
            // frame can be told apart.
            for (int i = 0; i < 4; ++i)
                glyphs.setPixelColor(i * 8 + 3, 3, QColor(40 * i, 100, 200));
            return glyphs;
        }
        // Four faces of 16 by 16 whose red rises by 40 a frame: 50, 90, 130 and 170.
        QImage faces(4 * 16, 16, QImage::Format_RGB32);
        for (int x = 0; x < faces.width(); ++x) {
            for (int y = 0; y < 16; ++y)
                faces.setPixelColor(x, y, QColor(50 + 40 * (x / 16), 150, 60));
        }
        return faces;
    }

private:
    int m_glyphType;
};

TEST_F(CustomTabCtrlTest, ScrollFacesComeFromTheVisualStyleWhenItFits)
{
    CCustomTabCtrl& tabs = Make(300, 0, Pages(8));
    EXPECT_FALSE(tabs.HasThemedFaces()) << "this platform has no visual style";

    bool styleOn = true;
    int glyphType = 1;
    // Both locals are captured by reference, so changing them affects what the factory returns the
    // next time the strip calls it.
    tabs.SetThemeFactory([&]() -> std::unique_ptr<ThemeApi> {
        // The plain base class plays a platform without a visual style.
        if (!styleOn)
            return std::make_unique<ThemeApi>();
        return std::make_unique<FakeSpinTheme>(glyphType);
    });
    // Setting the factory takes effect at once, without a theme change event.
    ASSERT_TRUE(tabs.HasThemedFaces());
    QImage shot = tabs.grab().toImage();
    // The normal frame of the face picture, and the glyph colour read from the glyph picture's first frame.
    EXPECT_EQ(shot.pixelColor(3, 3), QColor(50, 150, 60));
    const int gy = 2 + (kHeight - 3 - kGlyphHeight) / 2;
    const int gx = 1 + (kButtonWidth - kGlyphWidth) / 2;
    // (3, 3) is the place of the coloured pixel within a glyph frame; red 0 marks the first frame.
    EXPECT_EQ(shot.pixelColor(gx + 3, gy + 3), QColor(0, 100, 200));

    // Switching the style off and on again needs no call from the owner.
    styleOn = false;
    // The same event is sent for each change below, and each time the strip must ask the factory
    // again.
    QEvent change(QEvent::ThemeChange);
    QApplication::sendEvent(&tabs, &change);
    EXPECT_FALSE(tabs.HasThemedFaces());
    shot = tabs.grab().toImage();
    EXPECT_EQ(shot.pixelColor(3, 5), ColorRefToQColor(GetSysColor(COLOR_BTNFACE)));
    styleOn = true;
    glyphType = 7;
    QApplication::sendEvent(&tabs, &change);
    EXPECT_FALSE(tabs.HasThemedFaces()) << "a glyph kind it does not know keeps the classic look";
    glyphType = 2;
    QApplication::sendEvent(&tabs, &change);
    EXPECT_TRUE(tabs.HasThemedFaces());
}

TEST(TabButtonFaces, GlyphColoursNeedAColouredPixelInEveryFrame)
{
    QImage frames(8, 28, QImage::Format_RGB32);
    frames.fill(Qt::white);
    // The four frames of 8 by 7 are stacked here, so the coloured pixels lie at y = 2, 9, 16 and
    // 23, and red is the frame number.
    for (int i = 0; i < 4; ++i)
        frames.setPixelColor(5, i * 7 + 2, QColor(i, 2, 3));
    // White is passed as the background to skip, and false goes with frames that lie one below the
    // other.
    const auto colours = GlyphColoursFromImage(frames, RGB(255, 255, 255), false);
    ASSERT_TRUE(colours.has_value());
    EXPECT_EQ((*colours)[3], RGB(3, 2, 3));
    // Blanks the pixel at y = 23 in the last frame. One frame without a colour voids the whole
    // result rather than giving three colours.
    frames.setPixelColor(5, 3 * 7 + 2, Qt::white);
    EXPECT_FALSE(GlyphColoursFromImage(frames, RGB(255, 255, 255), false).has_value());
}

TEST(TabButtonFaces, ThemedFaceKeepsCornersAndStretchesTheRest)
{
    // One frame of 8 by 8 with 2-pixel red corners and a green centre, three more frames beside it.
    ThemedFace face;
    face.horizontal = true;
    face.margins = ThemeApi::MARGINS{2, 2, 2, 2};
    face.image = QImage(32, 8, QImage::Format_RGB32);
    // Blue fills the other three frames, so reading past the first frame would show up in the
    // result.
    face.image.fill(Qt::blue);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool corner = (x < 2 || x >= 6) && (y < 2 || y >= 6);
            face.image.setPixelColor(x, y, corner ? QColor(Qt::red) : QColor(Qt::green));
        }
    }
    QImage target(20, 12, QImage::Format_RGB32);
    target.fill(Qt::black);
    {
        // The painter ends with this block, before the target's pixels are read.
        QPainter p(&target);
        DrawThemedButtonFace(p, QRect(0, 0, 20, 12), face, 0);
    }
    EXPECT_EQ(target.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(target.pixelColor(18, 10), QColor(Qt::red));
    // The corners keep their 2 pixels, while the 4 in the middle stretch to 16 across and 8 down.
    // Scaling the whole frame would widen the corner to 20 / 8 * 2 = 5 pixels and make this one
    // red.
    EXPECT_EQ(target.pixelColor(2, 2), QColor(Qt::green));
    EXPECT_EQ(target.pixelColor(10, 6), QColor(Qt::green));
    EXPECT_EQ(target.pixelColor(17, 1), QColor(Qt::green)) << "the top edge stretched, not the corner";
}

} // namespace
