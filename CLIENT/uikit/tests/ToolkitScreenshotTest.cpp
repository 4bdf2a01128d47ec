/*
 * Builds a piece of the main window with its tab strip and a popup menu, brings both into a
 * typical state, and checks a few pixels of each. The skins are copied before the strip loads its
 * icon and paints. One tab is selected and another hovered, and the menu gets a checked, a
 * disabled, a default and a highlighted entry before it is grabbed. When VOR_SCREENSHOT_DIR is
 * set, both pictures are also joined into one PNG file; without it the test ends after the checks.
 */
#include "InterfaceColors.h"
#include "MainLeftTabBar.h"
#include "MenuXP.h"
#include "SkinBitmap.h"
#include "SkinIconButton.h"

#include "SkinTestSupport.h"
#include "TestSupport.h"

#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The main window's left edge: its background, the strip at (4, 68) and the contact panel beside it.
class MainWindowEdge : public QWidget {
public:
    MainWindowEdge()
    {
        resize(230, 430);
        strip = new CMainLeftTabBar(this);
        // The strip covers x 4 to 35, so the panel painted in paintEvent joins it at x 36 without
        // a gap.
        strip->Create(this, QRect(4, 68, 32, 350));
        strip->SetBkColor(InterfaceColors::Get(InterfaceColors::kBackground));
        strip->SetBorderColor(InterfaceColors::Get(InterfaceColors::kFrame));
        strip->EnableBorder(true);
    }

    CMainLeftTabBar* strip = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), InterfaceColors::Color(InterfaceColors::kBackground));
        p.fillRect(QRect(36, 68, width() - 40, 350), Qt::white);
        p.setPen(InterfaceColors::Color(InterfaceColors::kFrame));
        // One less than the filled size each way, because drawRect with a one pixel pen paints a
        // right and bottom line beyond the given size. Fill and frame both end at x 225 and y 417.
        p.drawRect(QRect(36, 68, width() - 41, 349));
    }
};

TEST(ToolkitScreenshot, MainWindowStripAndPopupMenu)
{
    if (uikittest::UseScreenshotFont())
        QApplication::setFont(QApplication::font(), "QMenu");
    vortest::TempHome home;
    ASSERT_TRUE(uikittest::CopyGeneratedSkins(home.path()));

    MainWindowEdge window;
    CMainLeftTabBar& strip = *window.strip;
    strip.AddItem("contacts", QPixmap::fromImage(LoadToolbarIcon(home.file("skins/TagIcon/assist_contact.ico"))),
        "my contacts");
    const QColor colours[] = {QColor(70, 150, 230), QColor(240, 150, 40), QColor(90, 180, 90), QColor(200, 80, 160),
        QColor(60, 170, 180), QColor(220, 90, 70), QColor(130, 110, 200), QColor(150, 150, 60)};
    for (const QColor& colour : colours)
        strip.AddItem("channel", uikittest::DrawnIcon(24, colour), "channel");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // One contact tab and eight channels make nine, two more than fit, which is why the scroll
    // button has to show.
    ASSERT_EQ(strip.VisibleSlots(), 7);
    EXPECT_TRUE(strip.ScrollDownButton()->isVisible());
    // Tabs are 40 pixels high and count from 0, so y 60 is the middle of tab 1 and y 140 that of
    // tab 3.
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(16, 40 + 20));
    QTest::mouseMove(&strip, QPoint(16, 3 * 40 + 20));
    ASSERT_EQ(strip.GetCurSel(), 1);
    ASSERT_EQ(strip.HoverTab(), 3);

    CMenuXP menu;
    // A COLORREF holds blue in the high byte: 0xFF9966 is red 102, green 153, blue 255, the colour
    // expected from the grab below.
    menu.m_clrSelectedBar = 0xFF9966;
    const struct {
        UINT id;
        const char* text;
        QColor colour;
    } entries[] = {{40013, "消息管理器", QColor(70, 150, 230)}, {0, nullptr, {}},
        {40002, "个人名片", QColor(240, 150, 40)}, {40017, "修改详细资料", QColor(90, 180, 90)},
        {40020, "修改我的LOGO", QColor(200, 80, 160)}, {0, nullptr, {}}, {40003, "系统参数", QColor(60, 170, 180)},
        {0, nullptr, {}}, {40016, "注销用户", QColor(130, 110, 200)}, {40000, "退出", QColor(220, 90, 70)}};
    // An entry with the id 0 stands for a separator and has no text.
    for (const auto& entry : entries) {
        if (entry.id == 0)
            menu.AppendSeparator();
        else
            menu.AppendItem(entry.id, QString::fromUtf8(entry.text), uikittest::DrawnIcon(16, entry.colour));
    }
    const ACCEL keys{FVIRTKEY | FCONTROL, 'P', 40021};
    auto options = std::make_unique<CMenuXPItem>();
    options->m_nID = 40021;
    options->m_strText = QStringLiteral("打印记录");
    // The menu takes over the item, which brings its own id; options must not be used after this
    // line.
    menu.AppendItem(0, std::move(options), &keys);
    menu.CheckMenuItem(40003, true);
    menu.EnableMenuItem(40020, false);
    menu.SetMenuDefaultItem(40013);
    menu.setActiveAction(menu.FindCommand(40017));
    // The menu is never popped up, so it is given its full size here, before the grab and the
    // question for an entry's place.
    menu.adjustSize();
    const QImage menuShot = menu.grab().toImage();
    const QRect active = menu.actionGeometry(menu.FindCommand(40017));
    // Three pixels from the right end the bar is probed clear of the icon and the text.
    EXPECT_EQ(QColor(menuShot.pixel(active.right() - 3, active.center().y())), QColor(102, 153, 255));

    const QImage windowShot = window.grab().toImage();
    // The selected tab wears the selected picture; the border runs at x = 31 of the strip.
    const QImage down(home.file("skins/main/maintab_down.bmp"));
    // The strip starts at (4, 68) and tab 1 is 40 below its top, so the window's pixel (7, 143) is
    // the picture's pixel (3, 35).
    EXPECT_EQ(windowShot.pixel(4 + 3, 68 + 40 + 35), down.pixel(3, 35));
    // Seven tabs end at 7 * 40 = 280, so at 330 the border is seen below them.
    EXPECT_EQ(QColor(windowShot.pixel(4 + 31, 68 + 330)), InterfaceColors::Color(InterfaceColors::kFrame));

    const QString out = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (out.isEmpty())
        return;
    const QPoint menuAt(48, 120);
    // Wide enough for the window or for the menu with 8 pixels to spare, whichever reaches further
    // right; the shadow needs 3 of them.
    QImage canvas(std::max(windowShot.width(), menuAt.x() + menuShot.width() + 8), windowShot.height(),
        QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    p.drawImage(0, 0, windowShot);
    // Drawn before the menu, which covers it except for a strip of 3 pixels at the right and
    // bottom.
    p.fillRect(QRect(menuAt + QPoint(3, 3), menuShot.size()), QColor(0, 0, 0, 60));
    p.drawImage(menuAt, menuShot);
    p.end();
    EXPECT_TRUE(canvas.save(out + QStringLiteral("/main-left-strip-and-menu.png")));
}

} // namespace
