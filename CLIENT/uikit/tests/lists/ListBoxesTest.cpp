/*
 * Checks an owner-drawn list box, an icon list box and the icon combo boxes through return values,
 * row geometry, signals and pixels. A control is shown and exposed before its rows are clicked or
 * grabbed. Rows of the owner-drawn list may carry a record with value, image and flags, and the
 * tests follow these records through insertion, change and deletion. The combo tests move values
 * between the selection and a dialog member in both directions, then pick an icon from the open
 * popup.
 */
#include "IconComboBox.h"
#include "IconListBox.h"
#include "OwnerDrawListBox.h"

#include "SkinTestSupport.h"
#include "TestSupport.h"
#include "SystemColors.h"

#include <QAbstractItemView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class OwnerDrawListBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Narrow enough to wrap the long text below, and tall enough to keep the rows in view for
        // clicks and grabs.
        list.resize(120, 300);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }

    // The rectangle is in viewport coordinates, so clicks and grabs that use it have to go to
    // list.viewport().
    QRect RowRect(int row) const { return list.visualItemRect(list.item(row)); }

    void DoubleClick(const QPoint& at) { QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at); }

    COwnerDrawListBox list;
};

TEST_F(OwnerDrawListBoxTest, RowsAreAsHighAsTheirWrappedLinesPlusFour)
{
    ASSERT_EQ(list.InsertItem(0, QStringLiteral("one"), 0), 0);
    // -1 appends, and the new row's index comes back.
    ASSERT_EQ(list.InsertItem(-1, QStringLiteral("alpha beta gamma delta epsilon zeta eta theta"), 0), 1);
    const int oneLine = list.MeasureItem(0) - 4;
    const int wrapped = list.MeasureItem(1) - 4;
    EXPECT_GT(oneLine, 0);
    // Taking off the 4 leaves the pure text height, which must be a whole number of lines.
    EXPECT_EQ(wrapped % oneLine, 0);
    EXPECT_GE(wrapped / oneLine, 3);
    EXPECT_EQ(RowRect(1).height(), wrapped + 4);

    // A text of exactly three lines at this width.
    const QString three = QStringLiteral("first\nsecond\nthird");
    list.InsertItem(2, three, 0);
    EXPECT_EQ(RowRect(2).height(), 3 * oneLine + 4);
}

TEST_F(OwnerDrawListBoxTest, RecordsCarryValuesAndARowWithoutOneAnswersMinusOne)
{
    list.InsertItem(0, QStringLiteral("kept"), 2);
    // AddString makes a row without a record. Such a row answers -1, like the missing row 2, and
    // still counts as enabled.
    list.AddString(QStringLiteral("plain"));
    EXPECT_EQ(list.GetItemValue(0), 0);
    EXPECT_EQ(list.GetItemRecord(0)->nImage, 2);
    EXPECT_EQ(list.GetItemValue(1), -1);
    EXPECT_EQ(list.GetItemValue(2), -1);
    EXPECT_TRUE(list.IsItemEnabled(1));
    EXPECT_EQ(list.InsertItem(5, QStringLiteral("far"), 0), COwnerDrawListBox::LB_ERR);

    // Gives the row its record. 0xFFFFFFFE would read as -2 in 32 signed bits, so the getter has
    // to return a wider type to keep large values apart from its -1 answer.
    EXPECT_EQ(list.SetItemValue(1, 0xFFFFFFFE), 0);
    EXPECT_EQ(list.GetItemValue(1), 0xFFFFFFFEll);
    // The mask names value and flags, so the 8 and the 9 are ignored: nImage keeps its 2 and
    // dwReserved its 0.
    EXPECT_EQ(list.SetItemRecord(0, 7, 8, 9, COwnerDrawListBox::kDisabled,
                  COwnerDrawListBox::kMaskValue | COwnerDrawListBox::kMaskFlags),
        0);
    EXPECT_EQ(list.GetItemValue(0), 7);
    EXPECT_EQ(list.GetItemRecord(0)->nImage, 2);
    EXPECT_EQ(list.GetItemRecord(0)->dwReserved, 0u);
    EXPECT_FALSE(list.IsItemEnabled(0));
    EXPECT_EQ(list.SetItemValue(2, 1), COwnerDrawListBox::LB_ERR);

    list.DeleteItem(0);
    EXPECT_EQ(list.count(), 1);
    // The record moves up with its row when the one before it is deleted.
    EXPECT_EQ(list.GetItemValue(0), 0xFFFFFFFEll);
    list.ResetContent();
    EXPECT_EQ(list.count(), 0);
}

TEST_F(OwnerDrawListBoxTest, DoubleClicksOnDisabledRowsNeverReachTheOwner)
{
    list.InsertItem(0, QStringLiteral("open"), 0);
    list.InsertItem(1, QStringLiteral("locked"), 0);
    list.SetItemRecord(1, 0, 0, 0, COwnerDrawListBox::kDisabled, COwnerDrawListBox::kMaskFlags);
    QSignalSpy spy(&list, &COwnerDrawListBox::DoubleClicked);

    DoubleClick(RowRect(1).center());
    EXPECT_EQ(spy.count(), 0);
    DoubleClick(RowRect(0).center());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), 0);
    // 40 pixels below the last row there is no item, and the signal says so with -1.
    DoubleClick(QPoint(10, RowRect(1).bottom() + 40));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), -1);
}

TEST_F(OwnerDrawListBoxTest, RowsAreDrawnInTheirStateColoursFromTheLeftEdge)
{
    list.InsertItem(0, QStringLiteral("WWWW"), 0);
    list.InsertItem(1, QStringLiteral("WWWW"), 0);
    list.InsertItem(2, QStringLiteral("WWWW"), 0);
    list.SetItemRecord(2, 0, 0, 0, COwnerDrawListBox::kDisabled, COwnerDrawListBox::kMaskFlags);
    list.setCurrentRow(1);
    const QImage shot = list.viewport()->grab().toImage();
    auto has = [&shot](const QRect& row, const QColor& colour) {
        for (int y = row.top(); y <= row.bottom(); ++y) {
            for (int x = row.left(); x < row.left() + 12; ++x) {
                if (QColor(shot.pixel(x, y)) == colour)
                    return true;
            }
        }
        return false;
    };
    // Without images the text starts at the row's left edge.
    EXPECT_TRUE(has(RowRect(0), QColor(255, 0, 0)));
    // The selected row inverts the text colour: 255, 0, 0 becomes 0, 255, 255.
    EXPECT_TRUE(has(RowRect(1), QColor(0, 255, 255)));
    // Two pixels from the right edge lies past the short text, so the selection's background
    // shows.
    EXPECT_EQ(QColor(shot.pixel(RowRect(1).right() - 2, RowRect(1).center().y())),
        ColorRefToQColor(GetSysColor(COLOR_HIGHLIGHT)));
    EXPECT_TRUE(has(RowRect(2), ColorRefToQColor(GetSysColor(COLOR_GRAYTEXT))));
    EXPECT_FALSE(has(RowRect(2), QColor(255, 0, 0)));
}

TEST_F(OwnerDrawListBoxTest, ImagesTakeAColumnOfTheirOwn)
{
    const QList<QPixmap> images = {uikittest::DrawnIcon(16, QColor(40, 160, 40))};
    list.SetImageList(&images, 16, 16);
    list.InsertItem(0, QStringLiteral("x"), 0);
    list.setCurrentRow(0);
    EXPECT_GE(RowRect(0).height(), 16 + 4 + 4);
    const QImage shot = list.viewport()->grab().toImage();
    const QRect row = RowRect(0);
    // The image sits 3 pixels in, and the selection fills the image column too.
    EXPECT_EQ(QColor(shot.pixel(row.left() + 3 + 4, row.top() + 2 + 4)), QColor(40, 160, 40));
    EXPECT_EQ(QColor(shot.pixel(row.left() + 1, row.bottom() - 1)), ColorRefToQColor(GetSysColor(COLOR_HIGHLIGHT)));
}

TEST(IconListBox, RowsShowTheirOwnTextsCentredInTheListsColours)
{
    CIconListBox list;
    list.resize(120, 120);
    ASSERT_EQ(list.AddItem(-1, QStringLiteral("audio")), 0);
    // Index 0 inserts in front and returns 0; 5 is beyond the two rows and fails.
    ASSERT_EQ(list.AddItem(0, QStringLiteral("video")), 0);
    EXPECT_EQ(list.AddItem(5, QStringLiteral("far")), CIconListBox::LB_ERR);
    // Inserting in front moves the kept texts along with their rows.
    EXPECT_EQ(list.KeptText(0), QStringLiteral("video"));
    EXPECT_EQ(list.KeptText(1), QStringLiteral("audio"));
    list.setCurrentRow(1);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const QRect row = list.visualItemRect(list.item(1));
    EXPECT_EQ(row.height(), CIconListBox::kRowHeight);
    const QImage shot = list.viewport()->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(2, row.center().y())), ColorRefToQColor(CIconListBox::m_clrSelectedBack));
    EXPECT_EQ(QColor(shot.pixel(2, 2)), ColorRefToQColor(CIconListBox::m_clrBack));
    // The empty area below the rows.
    EXPECT_EQ(QColor(shot.pixel(2, shot.height() - 3)), ColorRefToQColor(CIconListBox::m_clrBack));
    bool whiteText = false;
    // Looks along the middle line of the row, 15 pixels either side of its centre. Smoothed letter
    // edges are not pure white, so one fully white pixel is enough.
    for (int x = row.width() / 2 - 15; x < row.width() / 2 + 15; ++x)
        whiteText |= QColor(shot.pixel(x, row.center().y())) == QColor(Qt::white);
    EXPECT_TRUE(whiteText);
}

class IconComboTest : public ::testing::Test {
protected:
    void Fill(CSmallIconComboBox& combo)
    {
        // The values differ from the indexes 0 to 2, so a mix-up of the two would show.
        combo.AddIconItem(uikittest::DrawnIcon(24, Qt::red).scaled(32, 32), 101);
        combo.AddIconItem(uikittest::DrawnIcon(24, Qt::green).scaled(32, 32), 205);
        combo.AddIconItem(uikittest::DrawnIcon(24, Qt::blue).scaled(32, 32), 309);
    }
};

TEST_F(IconComboTest, ValuesAreExchangedWithTheDialogsMember)
{
    CLargeIconComboBox combo;
    quint32 member = 7;
    // True copies the selected value to the member, false selects the item holding the member's
    // value. Starting from 7 shows that an empty combo box really writes 0.
    DDX_IconComboIndex(true, &combo, member);
    EXPECT_EQ(member, 0u);
    EXPECT_EQ(combo.SelectValue(205), -1);

    Fill(combo);
    combo.setCurrentIndex(-1);
    DDX_IconComboIndex(true, &combo, member);
    EXPECT_EQ(member, 0u);
    member = 309;
    DDX_IconComboIndex(false, &combo, member);
    EXPECT_EQ(combo.currentIndex(), 2);
    // A value no item holds leaves the selection.
    member = 4;
    DDX_IconComboIndex(false, &combo, member);
    EXPECT_EQ(combo.currentIndex(), 2);
    // The member still holds 4 and is overwritten with 309, the value of the selection that
    // stayed.
    DDX_IconComboIndex(true, &combo, member);
    EXPECT_EQ(member, 309u);

    vortest::LogCapture log;
    // A null combo box has to leave one line in the log.
    DDX_IconComboIndex(true, nullptr, member);
    EXPECT_EQ(log.lines(QStringLiteral("icon combo box:")).size(), 1);
}

TEST_F(IconComboTest, TheUserPicksAnIconFromRowsThirtyFourPixelsHigh)
{
    CLargeIconComboBox large;
    CSmallIconComboBox small;
    EXPECT_EQ(large.FieldHeight(), 34);
    EXPECT_EQ(small.FieldHeight(), 18);
    Fill(large);
    large.resize(60, large.height());
    large.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&large));
    large.showPopup();
    QAbstractItemView* view = large.view();
    // The popup is a window of its own and must be on screen before its rows can be clicked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    const QRect second = view->visualRect(large.model()->index(1, 0));
    EXPECT_EQ(second.height(), CSmallIconComboBox::kItemHeight);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(large.GetSelectedValue(), 205u);

    // The field shows the chosen icon one pixel in from its corner.
    const QImage shot = large.grab().toImage();
    bool green = false;
    for (int y = 0; y < shot.height(); ++y) {
        // 40 columns cover a 32-pixel icon that starts one pixel in.
        for (int x = 0; x < 40; ++x)
            green |= QColor(shot.pixel(x, y)) == QColor(Qt::green);
    }
    EXPECT_TRUE(green);
    large.clear();
    EXPECT_EQ(large.GetSelectedValue(), 0u);
}

} // namespace
