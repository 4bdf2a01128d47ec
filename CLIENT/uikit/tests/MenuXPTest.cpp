#include "MenuDrawing.h"
#include "MenuXP.h"
#include "SystemColors.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

QPixmap SolidIcon(const QColor& colour)
{
    QPixmap icon(16, 16);
    icon.fill(colour);
    return icon;
}

// The width text asks for in the menu font, tabs expanded every eight average characters.
int TextWidth(const CMenuXP& menu, const QString& text)
{
    const QFontMetrics fm(menu.m_fontMenu);
    return fm.boundingRect(QRect(), Qt::TextSingleLine | Qt::TextExpandTabs | Qt::TextShowMnemonic, text,
                 8 * fm.averageCharWidth())
        .width();
}

TEST(MenuXP, EntrySizesFollowTextIconSizeAndSeparatorRules)
{
    CMenuXP menu;
    menu.m_fontMenu.setPixelSize(12);
    menu.AppendItem(100, QStringLiteral("发送即时消息"));
    menu.AppendSeparator();
    auto iconOnly = std::make_unique<CMenuXPItem>();
    iconOnly->m_nID = 101;
    iconOnly->m_bIconOnly = 1;
    iconOnly->m_hIcon = SolidIcon(Qt::red);
    menu.AppendItem(0, std::move(iconOnly));
    auto big = std::make_unique<CMenuXPItem>();
    big->m_nID = 102;
    big->m_nSize = 24;
    big->m_strText = QStringLiteral("Large");
    menu.AppendItem(0, std::move(big));

    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 4);
    const int textHeight = QFontMetrics(menu.m_fontMenu).height();
    ASSERT_LT(textHeight, 20);

    QSize size;
    // Text + two size units + 12, plus the one pixel the system leaves after its check-mark width.
    ASSERT_TRUE(menu.EntrySize(actions[0], size));
    EXPECT_EQ(size, QSize(TextWidth(menu, QStringLiteral("发送即时消息")) + 2 * 16 + 12 + 1, 20));
    ASSERT_TRUE(menu.EntrySize(actions[1], size));
    EXPECT_EQ(size, QSize(1, kMenuCheckHeight / 2));
    ASSERT_TRUE(menu.EntrySize(actions[2], size));
    EXPECT_EQ(size, QSize(20 + 1, 20)); // as wide as it is high
    ASSERT_TRUE(menu.EntrySize(actions[3], size));
    EXPECT_EQ(size, QSize(TextWidth(menu, QStringLiteral("Large")) + 2 * 24 + 12 + 1, 28));

    // The popup lays the entries out at those heights, all as wide as the widest.
    menu.adjustSize();
    const int widest = std::max(TextWidth(menu, QStringLiteral("发送即时消息")) + 45,
        TextWidth(menu, QStringLiteral("Large")) + 61);
    EXPECT_EQ(menu.actionGeometry(actions[0]), QRect(3, 3, widest, 20));
    EXPECT_EQ(menu.actionGeometry(actions[1]), QRect(3, 23, widest, 6));
    EXPECT_EQ(menu.actionGeometry(actions[3]).top(), 3 + 20 + 6 + 20);
    EXPECT_EQ(menu.sizeHint(), QSize(widest + 6, 20 + 6 + 20 + 28 + 6));
}

TEST(MenuXP, ForeignEntriesKeepTheStyleSizes)
{
    CMenuXP menu;
    QAction* plain = menu.addAction(QStringLiteral("plain"));
    QSize size;
    EXPECT_FALSE(menu.EntrySize(plain, size));
    EXPECT_EQ(menu.ItemOf(plain), nullptr);
}

struct AccelCase {
    BYTE flags;
    WORD key;
    const char* text;
};

class AccelText : public ::testing::TestWithParam<AccelCase> {};

TEST_P(AccelText, NamesModifiersThenTheKey)
{
    const ACCEL accel{GetParam().flags, GetParam().key, 1};
    QString text = QStringLiteral("left over");
    CAccelKeyText(&accel).GetText(text);
    EXPECT_EQ(text, QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Keys, AccelText,
    ::testing::Values(AccelCase{FVIRTKEY | FCONTROL | FSHIFT, 'S', "Ctrl+Shift+S"},
        AccelCase{FALT, 27, "Alt+"},                          // a character Escape names nothing
        AccelCase{FVIRTKEY | FALT | FCONTROL, 0x74, "Ctrl+Alt+F5"}, // order is Ctrl, Shift, Alt
        AccelCase{FVIRTKEY, 0x2E, "Delete"}, AccelCase{FVIRTKEY, 0x66, "Num 6"},
        AccelCase{FCONTROL, 'q', "Ctrl+q"},                   // a character key stands as itself
        AccelCase{FVIRTKEY, 0xE5, ""}));                      // a key without a name

TEST(MenuXP, AcceleratorTextJoinsTheEntryAfterATab)
{
    CMenuXP menu;
    const ACCEL save{FVIRTKEY | FCONTROL | FSHIFT, 'S', 7};
    auto item = std::make_unique<CMenuXPItem>();
    item->m_nID = 7;
    item->m_strText = QStringLiteral("保存(&S)");
    ASSERT_TRUE(menu.AppendItem(0, std::move(item), &save));
    const ACCEL none{0, 27, 8};
    auto quiet = std::make_unique<CMenuXPItem>();
    quiet->m_nID = 8;
    quiet->m_strText = QStringLiteral("关闭");
    ASSERT_TRUE(menu.AppendItem(0, std::move(quiet), &none));

    const QList<QAction*> actions = menu.actions();
    EXPECT_EQ(menu.ItemOf(actions[0])->m_strText, QStringLiteral("保存(&S)\tCtrl+Shift+S"));
    EXPECT_EQ(actions[0]->text(), QStringLiteral("保存(&S)")); // the menu's own key handling sees no tab
    EXPECT_EQ(menu.ItemOf(actions[1])->m_strText, QStringLiteral("关闭"));
    EXPECT_EQ(COwnerDrawMenu::CommandOf(actions[0]), 7u);
}

} // namespace

namespace {

const COLORREF kBack = MakeColorRef(239, 243, 255);

// A menu whose text is drawn without smoothing, so text pixels carry exactly the colours asked for.
struct DrawnMenu {
    DrawnMenu()
    {
        menu.m_fontMenu.setPixelSize(12);
        menu.m_fontMenu.setStyleStrategy(QFont::NoAntialias);
        menu.m_clrBackground = kBack;
        menu.m_clrSelectedBar = MakeColorRef(102, 153, 255);
    }

    QImage Render()
    {
        menu.adjustSize();
        return menu.grab().toImage();
    }

    QRect Row(int index) const { return menu.actionGeometry(menu.actions().at(index)); }

    CMenuXP menu;
};

// Colours found inside r, counted.
std::map<QRgb, int> ColoursIn(const QImage& image, const QRect& r)
{
    std::map<QRgb, int> colours;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            ++colours[image.pixel(x, y) | 0xFF000000u];
    }
    return colours;
}

// The leftmost and rightmost columns of r holding a pixel of colour.
std::pair<int, int> ColumnsOf(const QImage& image, const QRect& r, QRgb colour)
{
    int first = -1;
    int last = -1;
    for (int x = r.left(); x <= r.right(); ++x) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            if ((image.pixel(x, y) | 0xFF000000u) == (colour | 0xFF000000u)) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

QRgb Rgb(COLORREF c)
{
    return ColorRefToQColor(c).rgb();
}

TEST(MenuXPDrawing, WordAtTheLeftKeysRightAlignedAndALeadingTabShowsNothing)
{
    DrawnMenu d;
    d.menu.AppendItem(1, QStringLiteral("Word\tCtrl+S"));
    d.menu.AppendItem(2, QStringLiteral("\tCtrl+S"));
    const QImage shot = d.Render();
    const QRgb text = Rgb(d.menu.m_clrText);

    const QRect first = d.Row(0);
    const auto [left, right] = ColumnsOf(shot, first, text);
    ASSERT_GE(left, 0);
    // The text box starts after the square icon box and 2 pixels; it ends m_nSize before the right edge.
    EXPECT_GE(left, first.left() + first.height() + 2);
    EXPECT_LE(left, first.left() + first.height() + 4);
    const int textRight = first.left() + first.width() - 16;
    EXPECT_LT(right, textRight);
    EXPECT_GE(right, textRight - 3);
    // Between the word and the keys stands background only.
    const int wordEnd = first.left() + first.height() + 2 + QFontMetrics(d.menu.m_fontMenu).horizontalAdvance("Word");
    const int keysStart = textRight - QFontMetrics(d.menu.m_fontMenu).horizontalAdvance("Ctrl+S");
    ASSERT_LT(wordEnd + 2, keysStart - 2);
    EXPECT_EQ(ColoursIn(shot, QRect(QPoint(wordEnd + 2, first.top()), QPoint(keysStart - 2, first.bottom()))).size(), 1u);

    EXPECT_EQ(ColumnsOf(shot, d.Row(1), text).first, -1);
}

TEST(MenuXPDrawing, SelectedCheckedAndGreyedLooks)
{
    DrawnMenu d;
    QPixmap red(16, 16);
    red.fill(Qt::red);
    d.menu.AppendItem(1, QStringLiteral("Select me"));
    d.menu.AppendItem(2, QStringLiteral("Checked"));
    d.menu.AppendItem(3, QStringLiteral("Checked icon"), red);
    d.menu.AppendItem(4, QStringLiteral("Greyed"), red);
    d.menu.CheckMenuItem(2, true);
    d.menu.CheckMenuItem(3, true);
    d.menu.EnableMenuItem(4, false);
    d.menu.setActiveAction(d.menu.actions().at(0));
    QImage shot = d.Render();

    const QRect sel = d.Row(0);
    EXPECT_EQ(shot.pixel(sel.right() - 2, sel.top() + 2), Rgb(d.menu.m_clrSelectedBar));
    EXPECT_GT(ColoursIn(shot, sel)[Rgb(d.menu.m_clrSelectedText)], 0);

    // Checked without icon: the check mark in a sunken box filled in the lightened background.
    const QRect checked = d.Row(1);
    const QRect box(checked.topLeft(), QSize(checked.height(), checked.height()));
    EXPECT_EQ(shot.pixel(box.topLeft()), Rgb(GetSysColor(COLOR_BTNSHADOW)));
    EXPECT_EQ(shot.pixel(box.bottomRight()), Rgb(GetSysColor(COLOR_BTNHIGHLIGHT)));
    EXPECT_EQ(shot.pixel(box.left() + 3, box.top() + 3), Rgb(MakeColorRef(241, 245, 255)));
    EXPECT_GT(ColoursIn(shot, box.adjusted(2, 2, -2, -2))[Rgb(d.menu.m_clrText)], 5);

    // Checked with icon: the icon in the sunken box.
    const QRect iconRow = d.Row(2);
    EXPECT_EQ(QColor(shot.pixel(iconRow.left() + 10, iconRow.top() + 10)), QColor(Qt::red));
    EXPECT_EQ(shot.pixel(iconRow.topLeft()), Rgb(GetSysColor(COLOR_BTNSHADOW)));

    // Greyed: the icon embossed (no red left) and the text engraved: grey over a light copy.
    const QRect grey = d.Row(3);
    std::map<QRgb, int> colours = ColoursIn(shot, grey);
    EXPECT_EQ(colours.count(QColor(Qt::red).rgb()), 0u);
    EXPECT_GT(colours[Rgb(GetSysColor(COLOR_BTNSHADOW))], 20);
    EXPECT_GT(colours[Rgb(d.menu.m_clrDisabledText)], 0);
    EXPECT_GT(colours[Rgb(d.menu.m_clrSelectedText)], 0);

    // Selected in the default style, greyed text loses its light copy.
    d.menu.setActiveAction(d.menu.actions().at(3));
    shot = d.Render();
    const QRect text = grey.adjusted(grey.height() + 2, 0, -16, 0);
    colours = ColoursIn(shot, text);
    EXPECT_GT(colours[Rgb(d.menu.m_clrDisabledText)], 0);
    EXPECT_EQ(colours.count(Rgb(d.menu.m_clrSelectedText)), 0u);
}

TEST(MenuXPDrawing, DefaultEntryIsBold)
{
    DrawnMenu d;
    d.menu.AppendItem(1, QStringLiteral("Open"));
    d.menu.AppendItem(2, QStringLiteral("Open"));
    ASSERT_TRUE(d.menu.SetMenuDefaultItem(2));
    const QImage shot = d.Render();
    const QRgb text = Rgb(d.menu.m_clrText);
    EXPECT_GT(ColoursIn(shot, d.Row(1))[text], ColoursIn(shot, d.Row(0))[text]);
}

TEST(MenuXPDrawing, SideBarSpansTheMenuAtTheLeft)
{
    DrawnMenu d;
    auto bar = std::make_unique<CMenuXPItem>();
    bar->m_bSideBar = 1;
    bar->m_strText = QStringLiteral("Vorlan");
    d.menu.AppendItem(0, std::move(bar));
    d.menu.AppendItem(1, QStringLiteral("One"));
    d.menu.AppendItem(2, QStringLiteral("Two"));
    const QImage shot = d.Render();
    // The bar takes 17 pixels inside the frame; the entries start after it.
    EXPECT_EQ(d.Row(0).left(), 3 + 17);
    const QImage gradient = CreateGradientBitmap(d.menu.m_clrSideBarStart, d.menu.m_clrSideBarEnd, 20,
        shot.height() - 6, kGradientBottomUp, 256);
    // The bar's text starts 2 pixels inside its left edge, so the first two columns show only the gradient,
    // whatever font draws the text.
    for (const int x : {0, 1}) {
        EXPECT_EQ(shot.pixel(3 + x, 3), gradient.pixel(x, 0));
        EXPECT_EQ(shot.pixel(3 + x, shot.height() - 4), gradient.pixel(x, gradient.height() - 1));
    }
    // The text reads upwards in white inside the bar.
    int white = 0;
    for (int y = 3; y < shot.height() - 3; ++y)
        for (int x = 3 + 2; x < 3 + 20; ++x)
            white += shot.pixel(x, y) == qRgb(255, 255, 255) ? 1 : 0;
    EXPECT_GT(white, 10);
}

TEST(MenuXP, PopupEntriesOpenTheirMenuAndCommandsAreFoundInside)
{
    CMenuXP menu;
    auto* sub = new CMenuXP;
    sub->AppendItem(6524, QStringLiteral("同事"));
    sub->AppendItem(6525, QStringLiteral("朋友"));
    auto entry = std::make_unique<CMenuXPItem>();
    entry->m_strText = QStringLiteral("移动到组");
    ASSERT_TRUE(menu.AppendPopup(0, sub, std::move(entry)));
    menu.AppendItem(3, QStringLiteral("删除"));

    QAction* popup = menu.actions().at(0);
    EXPECT_EQ(popup->menu(), sub);
    EXPECT_EQ(sub->parent(), &menu); // the parent owns the submenu
    EXPECT_TRUE(sub->windowFlags() & Qt::Popup);
    ASSERT_NE(menu.ItemOf(popup), nullptr);
    EXPECT_EQ(COwnerDrawMenu::CommandOf(popup), 0u);
    EXPECT_EQ(menu.FindCommand(6525), sub->actions().at(1));
    EXPECT_TRUE(menu.CheckMenuItem(6525, true));
    EXPECT_TRUE(sub->actions().at(1)->isChecked());
    EXPECT_FALSE(menu.EnableMenuItem(9999, false));

    // The popup entry carries the submenu arrow in its last m_nSize pixels.
    DrawnMenu d;
    d.menu.m_fontMenu = menu.m_fontMenu;
    auto* inner = new CMenuXP;
    inner->AppendItem(1, QStringLiteral("x"));
    auto arrowEntry = std::make_unique<CMenuXPItem>();
    arrowEntry->m_strText = QStringLiteral("More");
    d.menu.AppendPopup(0, inner, std::move(arrowEntry));
    const QImage shot = d.Render();
    const QRect row = d.Row(0);
    const QRect arrow(row.right() - 15, row.top(), 16, row.height());
    EXPECT_GT(ColoursIn(shot, arrow)[Rgb(d.menu.m_clrText)], 8);
}

} // namespace
