/*
 * Builds the library's small controls one at a time, paints them into images and compares single
 * pixels with the expected colours. Other checks cover hover state, item order and the shortening
 * of link texts. Pixel positions depend on the widget's size, so a control is resized before it is
 * grabbed, and an image has to be grabbed again after a state change. Mouse moves are sent to the
 * widget as events, without moving the real pointer. The tab tests also depend on whether the
 * strip picture lies in the temporary home.
 */
#include "ParaCheckBox.h"
#include "ParaLabel.h"
#include "ParaLinkLabel.h"
#include "ParaListBox.h"
#include "ParaPageDlg.h"
#include "ParaTabCtrl.h"
#include "PersonalTestSupport.h"

#include <QMouseEvent>
#include <QTest>

using namespace paratest;

namespace {

QColor Pixel(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// Dark means a channel sum below 420. Black text and pure blue (255) pass, and so does the page
// frame colour 115, 121, 131 (367), so a search for text has to leave the frame out. The tab
// border 144, 165, 186 (495) does not pass.
bool IsDark(const QColor& c)
{
    return c.red() + c.green() + c.blue() < 3 * 140;
}

// The first column from the left in which a row range holds a dark pixel, or -1.
int FirstDarkColumn(const QImage& image, int top, int bottom)
{
    for (int x = 0; x < image.width(); ++x) {
        for (int y = top; y < bottom; ++y) {
            if (IsDark(Pixel(image, x, y)))
                return x;
        }
    }
    return -1;
}

// The event goes straight to the widget, so the point may lie outside it, as it can for a widget
// that holds the mouse.
void Hover(QWidget& widget, const QPoint& at)
{
    QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

} // namespace

TEST(ParaLinkLabelTest, ALongTextEndsInDotsAndKeepsItsCharactersWhole)
{
    std::string text;
    // Mixing one-byte and two-byte characters makes characters start at both odd and even offsets
    // (0, 1, 3, 5, 6, 8), so a cut that merely kept to even lengths would split some of them.
    for (int i = 0; i < 40; ++i)
        text += Gbk(i % 3 ? "表" : "a");
    const QFontMetrics metrics(QFont(QStringLiteral("宋体"), 9));
    bool cut = false;
    EXPECT_EQ(LinkLabelShownText("short", metrics, 400, &cut), "short");
    EXPECT_FALSE(cut);
    for (int width = 20; width < 300; width += 7) {
        SCOPED_TRACE(width);
        const std::string shown = LinkLabelShownText(text, metrics, width, &cut);
        ASSERT_TRUE(cut);
        EXPECT_EQ(text.rfind(shown, 0), 0u) << "a beginning of the text";
        EXPECT_EQ(GbkSafeLength(shown.data(), shown.size(), shown.size()), shown.size()) << "no half character";
        // The two 4s cancel out: the shown part and the three dots together may be at most as wide
        // as the given width. The returned text does not contain the dots itself.
        EXPECT_LT(4 + metrics.horizontalAdvance(GbkToQString(shown)),
                  width - metrics.horizontalAdvance(QStringLiteral("...")) + 4 + 1);
    }
    std::string huge(400, 'i');
    EXPECT_LE(LinkLabelShownText(huge, metrics, 100000, &cut).size(), 400u);
    // Ties the length to the flag: uncut, the text would be 401 bytes, so a result of at most 300
    // bytes must come with cut set, and a longer one with cut clear.
    EXPECT_EQ(LinkLabelShownText(huge + std::string(1, 'W'), QFontMetrics(QFont()), 3000, &cut).size() <= 300u, cut);
}

TEST(ParaLinkLabelTest, HoveringTurnsItBlueUntilTheMouseLeaves)
{
    QWidget parent;
    parent.resize(200, 40);
    CParaLinkLabel label(QStringLiteral("下页"), &parent);
    label.setGeometry(10, 10, 60, 18);
    parent.show();
    int clicks = 0;
    QObject::connect(&label, &CParaLinkLabel::clicked, [&clicks] { ++clicks; });
    EXPECT_EQ(label.CurrentTextColor(), RGB(0, 0, 0));
    Hover(label, QPoint(5, 5));
    EXPECT_TRUE(label.IsHovering());
    EXPECT_EQ(label.CurrentTextColor(), RGB(0, 0, 255));
    Hover(label, QPoint(30, 9));
    EXPECT_EQ(label.CurrentTextColor(), RGB(0, 0, 255)) << "moving inside keeps it blue";
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(20, 9));
    EXPECT_EQ(clicks, 1);
    // The label is 60 pixels wide, so x = 80 is outside: a move event alone must end the hover,
    // without a Leave event. The Leave event further down is the second way out and is checked
    // from a fresh hover.
    Hover(label, QPoint(80, 9));
    EXPECT_FALSE(label.IsHovering());
    EXPECT_EQ(label.CurrentTextColor(), RGB(0, 0, 0));
    Hover(label, QPoint(5, 5));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    EXPECT_EQ(label.CurrentTextColor(), RGB(0, 0, 0));
}

TEST(ParaLabelTest, PaintsItsBackgroundAndTextFromTheLeft)
{
    CParaLabel label;
    label.setText(QStringLiteral("WWWW"));
    label.resize(80, 20);
    label.SetBackgroundColor(RGB(200, 230, 200));
    const QImage shot = label.grab().toImage();
    EXPECT_EQ(Pixel(shot, 79, 0), QColor(200, 230, 200));
    const int first = FirstDarkColumn(shot, 0, 20);
    // Must come before the upper bound, because a label without any text gives -1, which would
    // pass as less than 4.
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 4) << "left-aligned";
}

TEST(ParaPageDlgTest, TheTitleBandHasItsHeightAndTheTitleStands16PixelsIn)
{
    for (const int band : {30, 28}) {
        SCOPED_TRACE(band);
        CParaPageDlg page;
        page.setAutoFillBackground(true);
        page.resize(300, 120);
        page.SetTitle(QStringLiteral("自定义表情"));
        // For 30 the setter is not called, so that round checks the default height, and the other
        // round checks an explicit one.
        if (band != 30) {
            page.SetBandHeight(band);
            page.SetGradientEnd(RGB(173, 182, 214));
        }
        const QImage shot = page.grab().toImage();
        EXPECT_EQ(Pixel(shot, 0, 50), QColor(115, 121, 131)) << "the frame";
        EXPECT_EQ(Pixel(shot, 299, 50), QColor(115, 121, 131));
        EXPECT_GE(Pixel(shot, 200, 1).red(), 245) << "the band starts near white";
        const QColor last = Pixel(shot, 200, band);
        const QColor below = Pixel(shot, 200, band + 1);
        EXPECT_LT(last.red(), 200) << "the band's last row is near its end colour";
        EXPECT_NE(last, below) << "the band ends after " << band << " rows";
        // The copy starts at column 1 and row 2 to keep the frame out, since its colour counts as
        // dark. Adding 1 turns the column in the copy back into a column of the page.
        const int titleLeft = FirstDarkColumn(shot.copy(1, 2, 298, band - 2), 0, band - 2) + 1;
        EXPECT_GE(titleLeft, 16);
        EXPECT_LT(titleLeft, 22);
    }
}

TEST(ParaListBoxTest, KeepsItsTextsInItemOrderAndPaintsTheSelection)
{
    CParaListBox list;
    list.resize(120, 100);
    EXPECT_EQ(list.InsertItem(0, Gbk("常规设置")), 0);
    EXPECT_EQ(list.InsertItem(0, Gbk("个人资料")), 0);
    EXPECT_EQ(list.InsertItem(1, Gbk("身份验证")), 1);
    // An index past the end appends: with three items present, 99 becomes 3. The earlier insert at
    // 0 pushed the first text down, and the insert at 1 pushed it to index 2.
    EXPECT_EQ(list.InsertItem(99, Gbk("热键设置")), 3);
    EXPECT_EQ(list.ItemText(0), Gbk("个人资料"));
    EXPECT_EQ(list.ItemText(1), Gbk("身份验证"));
    EXPECT_EQ(list.ItemText(2), Gbk("常规设置"));
    EXPECT_EQ(list.ItemText(3), Gbk("热键设置"));
    EXPECT_EQ(list.ItemText(4), "");
    list.setCurrentRow(1);
    list.show();
    EXPECT_EQ(list.visualItemRect(list.item(2)).height(), 22);
    const QImage shot = list.grab().toImage();
    // Rows are 22 pixels high, so y = 24 lies in the second item, which is the current one. Four
    // items end at 88, which leaves y = 95 on bare background.
    EXPECT_EQ(Pixel(shot, 2, 22 + 2), QColor(57, 142, 206)) << "the selected item";
    EXPECT_EQ(Pixel(shot, 2, 2), QColor(239, 243, 255));
    EXPECT_EQ(Pixel(shot, 2, 95), QColor(239, 243, 255)) << "below the items";
}

TEST(ParaCheckBoxTest, ADisabledCheckBoxLooksTheSame)
{
    CParaCheckBox enabled(QStringLiteral("开机时自动启动"));
    CParaCheckBox disabled(QStringLiteral("开机时自动启动"));
    for (CParaCheckBox* box : {&enabled, &disabled}) {
        box->resize(160, 20);
        box->setChecked(true);
    }
    disabled.setEnabled(false);
    EXPECT_EQ(enabled.grab().toImage(), disabled.grab().toImage());
    const QImage shot = enabled.grab().toImage();
    // The copy leaves out the first 14 columns, where the box and its tick would be found before
    // the text. If no text were painted, the sum would be 13 and the check would fail.
    const int text = FirstDarkColumn(shot.copy(14, 0, 146, 20), 0, 20);
    EXPECT_GE(text + 14, 20) << "the text starts 20 pixels in";
}

namespace {

class ParaTabCtrlTest : public ParaTest {
protected:
    // Puts the strip picture into the temporary home before a tab control is made. The folder has
    // to be created first, because QFile::copy does not create missing folders.
    void SetUp() override
    {
        ParaTest::SetUp();
        QDir().mkpath(m_home.file(QStringLiteral("skins/personal")));
        QFile::copy(QStringLiteral(VOR_BIN_DIR "/skins/personal/tab_strip.bmp"),
                    m_home.file(QStringLiteral("skins/personal/tab_strip.bmp")));
    }
};

} // namespace

TEST_F(ParaTabCtrlTest, TheSelectedTabStandsOpenWithItsStripAndTheRowLineSkipsIt)
{
    CParaTabCtrl tabs;
    EXPECT_TRUE(tabs.StripLoaded());
    EXPECT_EQ(tabs.AddTab(Gbk("第一页")), 0);
    EXPECT_EQ(tabs.AddTab(Gbk("第二页")), 1);
    tabs.resize(300, 20);
    tabs.show();
    const QColor border(144, 165, 186);
    // The last row of a control 20 pixels high, where the line under the tabs runs.
    const int bottom = 19;

    QImage shot = tabs.grab().toImage();
    const QRect second = tabs.ItemRect(1);
    EXPECT_EQ(Pixel(shot, 0, 10), border) << "the first tab's outline begins at x = 0";
    EXPECT_EQ(Pixel(shot, 3, bottom), QColor(Qt::white)) << "no row line under the selected first tab";
    EXPECT_EQ(Pixel(shot, second.left() + 4, bottom), border) << "the row line under a normal tab";
    EXPECT_EQ(Pixel(shot, 280, bottom), border) << "the row line to the right edge";
    EXPECT_EQ(Pixel(shot, 10, 0), QColor(231, 138, 45)) << "the strip's orange row";
    EXPECT_EQ(Pixel(shot, 10, 1), QColor(255, 200, 58)) << "the strip's golden rows";
    EXPECT_EQ(Pixel(shot, 10, 2), QColor(255, 200, 58));
    EXPECT_EQ(Pixel(shot, second.left() + 4, 0), QColor(Qt::white)) << "a normal tab stands lower";

    tabs.setCurrentIndex(1);
    // The earlier image is a snapshot, so the new selection shows only in a fresh grab. The strip
    // and the gap in the row line must both have moved to the second tab.
    shot = tabs.grab().toImage();
    EXPECT_EQ(Pixel(shot, 3, bottom), border) << "the first tab, now normal, has its row line from x = 0";
    EXPECT_EQ(Pixel(shot, second.left() + 4, 0), QColor(231, 138, 45));
    EXPECT_EQ(Pixel(shot, second.left() + 4, bottom), QColor(Qt::white));
}

TEST(ParaTabCtrlNoStripTest, WithoutTheStripPictureTheSelectedTabHasNone)
{
    // A fresh home without the strip picture. It must exist before the control, which looks for
    // the picture there.
    vortest::TempHome home;
    CParaTabCtrl tabs;
    EXPECT_FALSE(tabs.StripLoaded());
    tabs.AddTab("one");
    tabs.resize(100, 20);
    const QImage shot = tabs.grab().toImage();
    EXPECT_EQ(Pixel(shot, 10, 0), QColor(144, 165, 186)) << "the bare outline, no orange over it";
}
