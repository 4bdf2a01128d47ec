#include "SortCompare.h"
#include "SortHeaderCtrl.h"
#include "SortListCtrl.h"

#include "SkinTestSupport.h"
#include "TestSupport.h"
#include "SystemColors.h"

#include <QBuffer>
#include <QDataStream>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct CompareCase {
    const char* first;
    const char* second;
    int expected;
};

class CompareSortTextsTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareSortTextsTest, OrdersByTheKindOfTheFirstText)
{
    const CompareCase& c = GetParam();
    EXPECT_EQ(CompareSortTexts(QString::fromUtf8(c.first), QString::fromUtf8(c.second)), c.expected)
        << c.first << " vs " << c.second;
}

INSTANTIATE_TEST_SUITE_P(Rules, CompareSortTextsTest,
    ::testing::Values(
        // Numbers compare by value, not by their characters.
        CompareCase{"12", "9.5", 1}, CompareCase{"9.5", "100", -1}, CompareCase{"100", "100.0", 0},
        // A second text that is no number counts as its leading digits.
        CompareCase{"8", "7abc", 1}, CompareCase{"7", "7abc", 0}, CompareCase{"1", "abc", 1},
        // An empty first text is the number 0.
        CompareCase{"", "3", -1},
        // Two points make text: "1.2.3" sorts before "1.3" by its characters, though 1.2 < 1.3 holds either way.
        CompareCase{"1.2.3", "1.10", 1},
        // Dates: the year first, then the middle field, then the first.
        CompareCase{"05-03-2008", "20-12-2007", 1}, CompareCase{"20-12-2007", "05-03-2008", -1},
        CompareCase{"01-02-2008", "31-01-2008", 1}, CompareCase{"02-01-2008", "01-01-2008", 1},
        CompareCase{"02-01-2008", "02-01-2008", 0},
        // Text otherwise.
        CompareCase{"apple", "banana", -1}, CompareCase{"pear", "pear", 0}));

TEST(SortKinds, NumbersAndDatesAreRecognisedStrictly)
{
    EXPECT_TRUE(IsSortNumber(u"123.45"));
    EXPECT_TRUE(IsSortNumber(u""));
    EXPECT_FALSE(IsSortNumber(u"1.2.3"));
    EXPECT_FALSE(IsSortNumber(u"-4"));
    EXPECT_TRUE(IsSortDate(u"05-03-2008"));
    EXPECT_FALSE(IsSortDate(u"5-03-2008"));
    EXPECT_FALSE(IsSortDate(u"05/03/2008"));
    EXPECT_EQ(LeadingDecimal(u"  7abc"), 7.0);
    EXPECT_EQ(LeadingDecimal(u"x7"), 0.0);
}

class SortListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        list.resize(400, 200);
        ASSERT_TRUE(list.SetColumns(QStringLiteral("Name,80;Amount,70;Joined,90")));
        list.AddRow(0, {QStringLiteral("anna"), QStringLiteral("12"), QStringLiteral("05-03-2008")});
        list.AddRow(1, {QStringLiteral("bert"), QStringLiteral("9.5"), QStringLiteral("20-12-2007")});
        list.AddRow(2, {QStringLiteral("carl"), QStringLiteral("100"), QStringLiteral("01-01-2009")});
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }

    // A user's click on the middle of a column's header.
    void ClickHeader(int column)
    {
        QHeaderView* header = list.Header();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    QStringList Column(int column) const
    {
        QStringList texts;
        for (int i = 0; i < list.RowCount(); ++i)
            texts << list.topLevelItem(i)->text(column);
        return texts;
    }

    CSortListCtrl list;
};

TEST_F(SortListTest, ColumnsComeFromTheColumnList)
{
    ASSERT_EQ(list.ColumnCount(), 3);
    EXPECT_EQ(list.headerItem()->text(1), QStringLiteral("Amount"));
    EXPECT_EQ(list.columnWidth(2), 90);
}

TEST_F(SortListTest, HeaderClicksSortAndASecondClickReverses)
{
    ClickHeader(1);
    EXPECT_EQ(Column(1), (QStringList{"9.5", "12", "100"}));
    EXPECT_TRUE(list.Header()->SortAscending());
    EXPECT_EQ(list.Header()->SortColumn(), 1);

    ClickHeader(1);
    EXPECT_EQ(Column(1), (QStringList{"100", "12", "9.5"}));
    EXPECT_FALSE(list.Header()->SortAscending());

    // Another column starts ascending again.
    ClickHeader(2);
    EXPECT_EQ(Column(2), (QStringList{"20-12-2007", "05-03-2008", "01-01-2009"}));
    EXPECT_TRUE(list.SortAscending());
    EXPECT_TRUE(list.Header()->IsOwnerDrawn(1));
}

TEST_F(SortListTest, TheSortReadsTheRowsOwnCopiesAndKeepsTheirValues)
{
    ASSERT_TRUE(list.SetRowData(0, 111));
    ASSERT_TRUE(list.SetRowData(1, 222));
    // What the cell shows is not what the row sorts by.
    list.topLevelItem(2)->setText(0, QStringLiteral("aaa"));
    list.Sort(0, true);
    EXPECT_EQ(Column(0), (QStringList{"anna", "bert", "aaa"}));
    EXPECT_EQ(list.GetRowData(0), 111u);
    EXPECT_EQ(list.GetRowData(1), 222u);
}

TEST_F(SortListTest, RowIndexesOutOfRangeAndFreedRowsAnswerSafely)
{
    EXPECT_FALSE(list.SetRowData(3, 5));
    EXPECT_FALSE(list.SetRowData(-1, 5));
    EXPECT_EQ(list.GetRowData(3), 0u);
    list.FreeRow(1);
    EXPECT_EQ(list.GetRowRecord(1), nullptr);
    EXPECT_FALSE(list.SetRowData(1, 5));
    EXPECT_EQ(list.GetRowData(1), 0u);
    // A row without its record sorts as empty texts, which come first as the number 0.
    list.Sort(1, true);
    EXPECT_EQ(Column(0).first(), QStringLiteral("bert"));
    list.DeleteAllRows();
    EXPECT_EQ(list.RowCount(), 0);
}

TEST_F(SortListTest, RowsWithTooFewTextsAreFilledWithEmptyCells)
{
    vortest::LogCapture log;
    const int row = list.AddRow(99, {QStringLiteral("dora")});
    EXPECT_EQ(row, 3);
    ASSERT_NE(list.GetRowRecord(row), nullptr);
    EXPECT_EQ(list.GetRowRecord(row)->texts.size(), 3u);
    EXPECT_EQ(list.topLevelItem(row)->text(2), QString());
    EXPECT_EQ(log.lines(QStringLiteral("sort list:")).size(), 1);
}

TEST(SortListColumns, AColumnListWithoutACommaInsertsNothing)
{
    vortest::LogCapture log;
    CSortListCtrl list;
    EXPECT_TRUE(list.SetColumns(QStringLiteral("Name")));
    EXPECT_EQ(list.ColumnCount(), 0);
    EXPECT_EQ(list.columnCount(), 0);
    EXPECT_EQ(log.lines(QStringLiteral("sort list:")).size(), 1);
    EXPECT_TRUE(list.SetColumns(QStringLiteral("Name,50;Age")));
    EXPECT_EQ(list.ColumnCount(), 1);
}

TEST_F(SortListTest, TheSortColumnShowsAnEngravedArrowThatTurnsAround)
{
    list.Sort(1, true);
    CSortHeaderCtrl& header = *list.Header();
    const int q = header.height() / 4;
    const int r = header.sectionViewportPosition(1) + header.sectionSize(1);
    const int b = header.height();
    const QColor dark = ColorRefToQColor(GetSysColor(COLOR_BTNSHADOW));
    const QColor light = ColorRefToQColor(GetSysColor(COLOR_BTNHIGHLIGHT));
    ASSERT_NE(dark, light);
    QImage shot = header.viewport()->grab().toImage();
    // Ascending: the dark side starts at the bottom left of the arrow, the light base runs along the bottom.
    EXPECT_EQ(QColor(shot.pixel(r - 3 * q - 1, b - q - 1)), dark);
    EXPECT_EQ(QColor(shot.pixel(r - 2 * q, b - q - 1)), light);

    list.Sort(1, false);
    shot = header.viewport()->grab().toImage();
    // Descending: the dark base runs along the top, the light side down to the right of the point.
    EXPECT_EQ(QColor(shot.pixel(r - 2 * q, q)), dark);
    int lightPixels = 0;
    for (int y = q + 1; y <= b - q; ++y) {
        for (int x = r - 2 * q - 1; x <= r - q - 1; ++x)
            lightPixels += QColor(shot.pixel(x, y)) == light ? 1 : 0;
    }
    EXPECT_GE(lightPixels, b - 2 * q - 1);
}

TEST_F(SortListTest, ColumnWidthsAreStoredAndLoadedOnlyForTheSameColumns)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        list.Header()->Serialize(out, true);
    }
    EXPECT_EQ(bytes.size(), 4 * 4);
    list.setColumnWidth(0, 33);
    {
        QDataStream in(bytes);
        list.Header()->Serialize(in, false);
    }
    EXPECT_EQ(list.columnWidth(0), 80);

    // Widths of another column count, or cut short, leave the header alone.
    QByteArray other = bytes;
    other[0] = 2;
    list.setColumnWidth(0, 33);
    QDataStream wrongCount(other);
    list.Header()->Serialize(wrongCount, false);
    EXPECT_EQ(list.columnWidth(0), 33);
    QDataStream cut(bytes.left(10));
    list.Header()->Serialize(cut, false);
    EXPECT_EQ(list.columnWidth(0), 33);
}

} // namespace
