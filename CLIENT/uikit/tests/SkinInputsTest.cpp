/*
 * Drives the skinned combo box, edit field and list header and reads single pixels of what they
 * paint, then asks the theme calls for their answers. The fixture first writes one-colour BMP
 * files at the paths that SkinResourcePath gives for 749, 748 and 361, so the colour of a pixel
 * tells which picture was drawn there. The widget tests show their widget and wait for it to be
 * exposed before they send events or grab it. The edit, section width and theme tests need no
 * pictures and run without the fixture.
 */
#include "SkinComboBox.h"
#include "SkinEdit.h"
#include "SkinHeaderCtrl.h"
#include "SkinListCtrl.h"
#include "ThemeApi.h"

#include "SkinBitmap.h"
#include "SkinResources.h"
#include "TestSupport.h"

#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QColor kDrop(0, 120, 0);
const QColor kDropHover(250, 200, 0);
const QColor kHeader(90, 140, 220);

// The numbered pictures of the inputs, as single colours, in a temporary program folder.
class SkinnedHome : public ::testing::Test {
protected:
    // 749 and 748 have the same size, so only the colour tells the two states of the drop button
    // apart.
    void SetUp() override
    {
        Write(749, QSize(15, 16), kDrop);
        Write(748, QSize(15, 16), kDropHover);
        Write(361, QSize(45, 22), kHeader);
    }

    void Write(unsigned id, const QSize& size, const QColor& colour)
    {
        // The path comes from the same number table as the skins, so a changed table entry moves
        // the test picture along with it.
        const QString path = home.file(QString::fromLatin1(SkinResourcePath(id)));
        QDir().mkpath(QFileInfo(path).path());
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        // A failed ASSERT leaves only this helper, which has to return void for it; SetUp goes on
        // with its next picture.
        ASSERT_TRUE(image.save(path, "BMP"));
    }

    vortest::TempHome home;
};

TEST_F(SkinnedHome, ComboDropButtonLightsUpOnlyUnderTheMouse)
{
    CSkinComboBox combo;
    combo.addItems({QStringLiteral("一"), QStringLiteral("二")});
    combo.resize(120, 22);
    combo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&combo));
    QImage shot = combo.grab().toImage();
    // A 2 pixel margin at the right and top: in a width of 120 the button starts at 103 and covers
    // x 103 to 117 and y 2 to 17. The point (110, 10) probed below is therefore inside it, and
    // (60, 10) is over the text part.
    EXPECT_EQ(combo.DropButtonRect(), QRect(120 - 2 - 15, 2, 15, 16));
    EXPECT_EQ(shot.pixelColor(110, 10), kDrop);
    EXPECT_EQ(shot.pixelColor(0, 10), InterfaceColors::Color(InterfaceColors::kFrame));

    QTest::mouseMove(&combo, QPoint(60, 10));
    EXPECT_FALSE(combo.IsDropHover());
    EXPECT_EQ(combo.grab().toImage().pixelColor(110, 10), kDrop);
    QTest::mouseMove(&combo, QPoint(110, 10));
    EXPECT_TRUE(combo.IsDropHover());
    EXPECT_EQ(combo.grab().toImage().pixelColor(110, 10), kDropHover);
    // The leave event is sent by hand, so the hover ends without the pointer having to move to
    // another window.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&combo, &leave);
    EXPECT_FALSE(combo.IsDropHover());
}

TEST(SkinEdit, CtrlASelectsAllAndAPlainATypes)
{
    CSkinEdit edit;
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    QTest::keyClicks(&edit, QStringLiteral("abc"));
    edit.setCursorPosition(1);
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(edit.selectedText(), QStringLiteral("abc"));
    // Setting the cursor also drops the selection. With "abc" still selected the typed letter
    // would replace it and leave "a" instead of "abca".
    edit.setCursorPosition(3);
    QTest::keyClick(&edit, Qt::Key_A);
    EXPECT_EQ(edit.text(), QStringLiteral("abca"));
}

TEST_F(SkinnedHome, HeaderPaintsItsOwnerDrawnColumnsOverTheBackground)
{
    CSkinListCtrl list;
    list.setColumnCount(4);
    list.setHeaderLabels({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    for (int i = 0; i < 4; ++i)
        list.setColumnWidth(i, 60);
    // A stretched last section would reach the right edge, and there would be no empty area at x
    // 300 to look at. With it off the four sections end at 4 * 60 = 240.
    list.header()->setStretchLastSection(false);
    list.m_nOwnerDrawColumns = 3;
    list.resize(400, 120);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.grab(); // the list hands its column count to the header as it paints
    ASSERT_EQ(list.Header()->OwnerDrawCount(), 3);
    QImage header = list.Header()->grab().toImage();
    // The sections are 60 wide, so x 150 lies in the third (120 to 179) and x 210 in the fourth
    // (180 to 239).
    EXPECT_EQ(header.pixelColor(150, 9), kHeader);   // third column
    EXPECT_NE(header.pixelColor(210, 9), kHeader);   // the fourth keeps the usual look
    EXPECT_NE(header.pixelColor(300, 9), kHeader);   // and so does the empty area after it

    // When the last column is owner-drawn its background runs on to the right edge.
    list.m_nOwnerDrawColumns = 4;
    // A second grab is needed after the count changes, because the header learns the new count
    // only when the list paints.
    list.grab();
    header = list.Header()->grab().toImage();
    EXPECT_EQ(header.pixelColor(210, 9), kHeader);
    EXPECT_EQ(header.pixelColor(350, 9), kHeader);
}

// Qt sizes a header's sections for bold labels; this header draws regular ones, and sizes them so.
TEST(SkinHeaderCtrl, SectionsAreMeasuredInTheRegularFontTheirLabelsAreDrawnIn)
{
    const QString label = QStringLiteral("Received messages");
    CSkinListCtrl skinned;
    skinned.setHeaderLabels({label});
    QTreeWidget plain;
    plain.setHeaderLabels({label});
    QFont bold = skinned.header()->font();
    bold.setBold(true);
    const int regularWidth = QFontMetrics(skinned.header()->font()).size(0, label).width();
    const int boldWidth = QFontMetrics(bold).size(0, label).width();
    // Without a real difference between the two widths the comparison below would be 0 against 0
    // and prove nothing.
    ASSERT_GT(boldWidth, regularWidth);
    // Both hints contain the same padding around the label, so it cancels out in the difference.
    // If the label took 130 pixels in bold and 120 in regular, the plain header's hint would have
    // to be 10 larger.
    EXPECT_EQ(plain.header()->sectionSizeHint(0) - skinned.header()->sectionSizeHint(0), boldWidth - regularWidth);
}

// The fallback depends on the return type: false for the queries, a null picture or handle for the
// loaders, E_FAIL for the calls with a result code. The Open at the start fails too, so the later
// queries run on a theme that is not open.
TEST(ThemeApi, EveryCallGivesItsFallback)
{
    ThemeApi theme;
    EXPECT_FALSE(theme.Open(1, QStringLiteral("SPIN")));
    EXPECT_FALSE(theme.IsOpen());
    COLORREF colour = 0;
    int value = 0;
    ThemeApi::MARGINS margins;
    QString a, b, c;
    EXPECT_FALSE(theme.GetColor(1, 1, 3803, colour));
    EXPECT_FALSE(theme.GetEnumValue(1, 1, 4001, value));
    EXPECT_FALSE(theme.GetInt(1, 1, 2401, value));
    EXPECT_FALSE(theme.GetMargins(1, 1, 3601, margins));
    EXPECT_FALSE(theme.GetFilename(1, 1, 3001, a));
    EXPECT_FALSE(theme.GetCurrentThemeName(a, b, c));
    EXPECT_TRUE(theme.LoadThemeBitmap(QStringLiteral("Blue\\Button.bmp")).isNull());
    EXPECT_EQ(theme.OpenThemeData(1, QStringLiteral("SPIN")), nullptr);
    EXPECT_EQ(theme.CloseThemeData(nullptr), ThemeApi::E_FAIL);
    // Declared before the painter, so it is destroyed after it; a painter must not outlive the
    // image it draws on.
    QImage image(4, 4, QImage::Format_RGB32);
    QPainter p(&image);
    EXPECT_EQ(theme.DrawThemeBackground(nullptr, p, 1, 1, QRect(0, 0, 4, 4), nullptr), ThemeApi::E_FAIL);
    EXPECT_FALSE(theme.IsAppThemed());
}

} // namespace
