/*
 * Checks where a label starts its text, how it cuts GBK text that is too long, how it draws its
 * underline and how it reacts to the mouse. Drawing is tested by painting the expected picture
 * with a plain QPainter in Expected() and comparing it, pixel for pixel, with what Shown() renders
 * from the label. Both sides have to use LabelFont(), or the images differ for reasons unrelated
 * to the label. Tests that depend on hovering show the label first, move the mouse with Hover(),
 * and undo the hover with a Leave event sent by hand.
 */
#include "HoverLabel.h"
#include "SkinStatic.h"

#include "GbkText.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Without antialiasing a glyph or line pixel has the full pen colour, so images can be compared
// exactly and one pixel is enough to read the underline colour.
QFont LabelFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

QPixmap Picture(int w, int h)
{
    QPixmap picture(w, h);
    picture.fill(Qt::darkGreen);
    return picture;
}

// Moves the mouse onto the label; two steps, as a move to where the pointer already is counts for nothing.
void Hover(CHoverLabel& label)
{
    QTest::mouseMove(&label, QPoint(9, 9));
    QTest::mouseMove(&label, QPoint(10, 10));
}

// The expected start is the picture's width, scaled so that its height matches the 20 pixel label,
// plus a gap of 4.
struct StartCase {
    int pictureWidth;  // 0: no picture
    int pictureHeight;
    bool hoverPicture; // the picture is the hover one, stretched to the label's height
    int expected;
};

class LabelTextStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(LabelTextStart, TextStartsAfterThePictureAtTheLabelsHeight)
{
    CHoverLabel label;
    label.resize(120, 20);
    const StartCase& c = GetParam();
    // The hover picture counts while the mouse is on the label, so this branch needs a shown
    // window and a real mouse move. The assertion on IsHover() stops the case before a start
    // position at rest could be measured by mistake.
    if (c.pictureWidth > 0 && c.hoverPicture) {
        label.m_bmpHover = Picture(c.pictureWidth, c.pictureHeight);
        label.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
        Hover(label);
        ASSERT_TRUE(label.IsHover());
    } else if (c.pictureWidth > 0) {
        label.SetBitmap(Picture(c.pictureWidth, c.pictureHeight));
    }
    EXPECT_EQ(label.TextStartX(), c.expected);
}

// Worked through with a label height of 20: 16 * 20 / 16 + 4 = 24, 32 * 20 / 16 + 4 = 44, and 10 *
// 20 / 40 + 4 = 9. The 9 by 13 picture shows the rounding: 9 * 20 / 13 is 13.8, cut down to 13,
// which gives 17. With no picture just the 4 remains.
INSTANTIATE_TEST_SUITE_P(Pictures, LabelTextStart,
    ::testing::Values(StartCase{16, 16, false, 24}, StartCase{32, 16, false, 44}, StartCase{0, 0, false, 4},
        StartCase{9, 13, false, 17}, StartCase{10, 40, true, 9}));

TEST(LabelText, UnknownPictureResourceLeavesNoPicture)
{
    CHoverLabel label;
    label.resize(120, 20);
    // An id that finds nothing has to leave the same start as a label that was given no picture.
    label.SetBitmap(999999u);
    EXPECT_EQ(label.TextStartX(), 4);
}

// Ten bytes are measured here: two letters, three characters of two bytes, two letters. The text
// has to fit strictly below the limit, so a limit equal to the width of "ab联" returns 2 and one
// pixel more returns 4.
TEST(GbkPrefix, NeverSplitsADoubleByteCharacter)
{
    const QFontMetrics fm(LabelFont());
    const std::string text = Utf8ToGbk("ab联系人cd");
    // Byte ends of each whole character: a, ab, ab联, ab联系, ...
    const std::vector<std::size_t> ends = {1, 2, 4, 6, 8, 9, 10};
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const int width = fm.horizontalAdvance(GbkToQString(std::string_view(text).substr(0, ends[i])));
        // A limit just above the width keeps exactly that much; at the width itself that character goes.
        EXPECT_EQ(FitGbkPrefix(text, fm, width + 1), ends[i]) << i;
        EXPECT_EQ(FitGbkPrefix(text, fm, width), i == 0 ? 0u : ends[i - 1]) << i;
    }
    // Goes through the limits from zero to a little past the full width. Offsets 3, 5 and 7 are
    // the middles of the three double-byte characters, so a result there would leave half a
    // character behind.
    for (int limit = 0; limit < fm.horizontalAdvance(GbkToQString(text)) + 5; ++limit) {
        const std::size_t n = FitGbkPrefix(text, fm, limit);
        EXPECT_TRUE(n != 3 && n != 5 && n != 7) << "cut inside a character at limit " << limit;
    }
}

TEST(GbkPrefix, ALeadByteAtTheEndCountsAlone)
{
    const QFontMetrics fm(LabelFont());
    // 0xC1 opens a double-byte character, but no second byte follows. The result 3 shows that it
    // is counted as one byte, neither dropped nor paired with something beyond the end.
    const std::string text = std::string("ab") + '\xC1';
    EXPECT_EQ(FitGbkPrefix(text, fm, 10000), 3u);
    EXPECT_EQ(FitGbkPrefix(std::string_view(), fm, 10000), 0u);
}

// What the label should show: text (GBK) from x at the label's text top, and "..." at the right edge. The
// text is centred on the height of its whole line, which a fallback font's glyphs can make taller.
QImage Expected(const QSize& size, int x, const std::string& whole, const std::string& shown, bool dots)
{
    // Size, format and white fill match those in Shown(), so a difference between the two images
    // comes from the drawing.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(LabelFont());
    p.setPen(Qt::black);
    const QFontMetrics fm(LabelFont());
    // Measured on the whole text even when a shorter piece is shown. Cutting off the Chinese part
    // must not move the remaining letters up or down.
    const int line = std::max(
        fm.height(),
        fm.boundingRect(QRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, GbkToQString(whole)).height());
    const int top = (size.height() - line) / 2;
    const int dotsWidth = fm.horizontalAdvance(QStringLiteral("..."));
    const int right = dots ? size.width() - dotsWidth : size.width();
    // A QRect built from two points includes both of them, hence the - 1 on the right and bottom
    // edges.
    p.drawText(QRect(QPoint(x, top), QPoint(right - 1, size.height() - 1)), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
        GbkToQString(shown));
    if (dots)
        p.drawText(QRect(QPoint(right, top), QPoint(size.width() - 1, size.height() - 1)),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QStringLiteral("..."));
    return image;
}

// DrawChildren without DrawWindowBackground keeps the widget's own background out of the image, so
// the white fill remains wherever the label paints nothing. The label need not be shown for this.
QImage Shown(CHoverLabel& label)
{
    QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(HoverLabelDrawing, TextThatFitsIsWholeAndLongerTextEndsInDots)
{
    const QFontMetrics fm(LabelFont());
    const std::string text = Utf8ToGbk("联系人abc");
    const int full = fm.horizontalAdvance(GbkToQString(text));
    const int dotsWidth = fm.horizontalAdvance(QStringLiteral("..."));

    CHoverLabel label;
    label.setFont(LabelFont());
    label.SetLabelText(text.c_str());
    // The text starts at 4 without a picture, so this width is exactly enough and no dots may
    // appear.
    label.resize(4 + full, 20);
    EXPECT_EQ(Shown(label), Expected(label.size(), 4, text, text, false));

    // One pixel short: "..." at the right and the longest beginning that stays below the room left.
    label.resize(4 + full - 1, 20);
    const std::size_t kept = FitGbkPrefix(text, fm, full - 1 - dotsWidth);
    // Makes sure something was really cut; otherwise the comparison below would prove nothing
    // about shortening.
    ASSERT_LT(kept, text.size());
    EXPECT_EQ(Shown(label), Expected(label.size(), 4, text, text.substr(0, kept), true));

    // So narrow that the cut falls inside the Chinese part: whole characters only.
    const int room = fm.horizontalAdvance(GbkToQString(Utf8ToGbk("联系"))) + 2;
    label.resize(4 + room + dotsWidth, 20);
    EXPECT_EQ(Shown(label), Expected(label.size(), 4, text, Utf8ToGbk("联系"), true));
}

TEST(HoverLabelDrawing, WindowTextIsTakenOnceAtTheFirstPaint)
{
    CHoverLabel label(QStringLiteral("旧文字"));
    label.setFont(LabelFont());
    label.resize(200, 20);
    // This render is the first paint, which takes over the window text. The later setText()
    // therefore leaves the image as it was, and a new text has to come through SetLabelText().
    const QImage first = Shown(label);
    label.setText(QStringLiteral("新的文字ab"));
    EXPECT_EQ(Shown(label), first);
    label.SetLabelText(Utf8ToGbk("新的文字ab").c_str());
    const QImage second = Shown(label);
    EXPECT_NE(second, first);
}

// The colour of the underline row under the text start.
QColor UnderlineAt(CHoverLabel& label)
{
    const QFontMetrics fm(label.font());
    // The text line is centred in the label, and the underline is looked for one row below its
    // bottom.
    const int y = (label.height() - fm.height()) / 2 + fm.height() + 1;
    return Shown(label).pixelColor(label.TextStartX() + 1, y);
}

TEST(HoverLabelDrawing, UnderlineTakesTheAwayColourAtRestAndItsOwnUnderTheMouse)
{
    CHoverLabel label(QStringLiteral("link"));
    label.setFont(LabelFont());
    label.resize(100, 24);
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    label.SetTextColor(MakeColorRef(11, 91, 152));
    label.SetUnderline(true, MakeColorRef(0, 0, 255));
    // While the mouse is away this colour wins over the blue handed to SetUnderline(). Under the
    // mouse the blue applies to the underline and to TextColor() alike.
    label.SetAltColor(MakeColorRef(11, 91, 152));
    EXPECT_EQ(UnderlineAt(label), QColor(11, 91, 152));

    Hover(label);
    ASSERT_TRUE(label.IsHover());
    EXPECT_EQ(label.TextColor(), MakeColorRef(0, 0, 255));
    EXPECT_EQ(UnderlineAt(label), QColor(0, 0, 255));

    // Sent directly, so the label has handled it when sendEvent() returns and the checks below
    // need no waiting.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    EXPECT_FALSE(label.IsHover());
    EXPECT_TRUE(label.IsMouseAway());
    EXPECT_EQ(label.TextColor(), MakeColorRef(11, 91, 152));
    EXPECT_EQ(UnderlineAt(label), QColor(11, 91, 152));
}

TEST(HoverLabelDrawing, UnderlineOnHoverHidesAnEarlierUnderlineAtRest)
{
    CHoverLabel label(QStringLiteral("link"));
    label.setFont(LabelFont());
    label.resize(100, 24);
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    label.SetUnderline(true, MakeColorRef(255, 0, 0));
    label.SetUnderlineOnHover(true);
    EXPECT_FALSE(label.HasUnderline());
    EXPECT_EQ(UnderlineAt(label), QColor(Qt::white));

    Hover(label);
    EXPECT_TRUE(label.HasUnderline());
    // The underline shown on hover is blue, not the red set earlier. The red one is merely put
    // aside until the hover mode is switched off.
    EXPECT_EQ(UnderlineAt(label), QColor(0, 0, 255));
    QTest::mouseMove(&label, QPoint(12, 12)); // a move inside changes nothing
    EXPECT_TRUE(label.IsHover());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    EXPECT_FALSE(label.HasUnderline());
    label.SetUnderlineOnHover(false);
    EXPECT_TRUE(label.HasUnderline()); // the saved underline comes back
}

// Two presses with a single release between them give two clicks, so the press is what toggles and
// reports. The start moves with the picture in use: 40 * 20 / 20 + 4 = 44 when toggled, 16 * 20 /
// 16 + 4 = 24 when not.
TEST(HoverLabelDrawing, EachPressFlipsTheToggledPictureAndReportsAClick)
{
    CHoverLabel label(QStringLiteral("x"));
    label.resize(60, 20);
    label.SetBitmap(Picture(16, 16));
    label.m_bmpToggled = Picture(40, 20);
    QSignalSpy clicks(&label, &CHoverLabel::clicked);
    QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_TRUE(label.IsToggled());
    EXPECT_EQ(label.TextStartX(), 44);
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(30, 10));
    QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_FALSE(label.IsToggled());
    EXPECT_EQ(label.TextStartX(), 24);
    EXPECT_EQ(clicks.count(), 2);
}

TEST(SkinStatic, TransparentLabelShowsItsParentBehindTheText)
{
    QWidget parent;
    // The parent has to paint a background of its own, or there would be no green to see through
    // the label.
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(10, 200, 10));
    parent.setPalette(palette);
    parent.resize(100, 40);
    // The parent owns the label and deletes it at the end of the test. Grabbing the parent draws
    // the label on top of it, so one pixel away from the text tells which background is visible.
    auto* label = new CSkinStatic(QStringLiteral("文字"), &parent);
    label->setGeometry(0, 0, 100, 40);
    label->SetBkColor(MakeColorRef(255, 255, 0));
    EXPECT_EQ(parent.grab().toImage().pixelColor(90, 30), QColor(255, 255, 0));
    label->SetTransparent(true);
    EXPECT_EQ(parent.grab().toImage().pixelColor(90, 30), QColor(10, 200, 10));
}

} // namespace
