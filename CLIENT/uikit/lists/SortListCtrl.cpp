/*
 * A list that sorts its rows by records kept beside the displayed cells. AddRow builds a record
 * and hands it to a SortRowItem, which owns it until FreeRow or the item's deletion. A header
 * click goes through OnColumnClick to Sort, which stores the column and direction and calls
 * sortItems; Qt then calls the items' operator<, which comes back to CompareRows for the stored
 * column. Row numbers are positions, so a sort can change which row a number means.
 */
#include "SortListCtrl.h"

#include "SortCompare.h"
#include "SortHeaderCtrl.h"

#include <algorithm>

namespace {

// A row with its record; the sort asks the list for the column and direction.
class SortRowItem : public QTreeWidgetItem {
public:
    explicit SortRowItem(std::unique_ptr<SortRowRecord> record) : m_record(std::move(record)) {}

    SortRowRecord* Record() const { return m_record.get(); }
    // The item outlives its record, so Record() may return null from here on and callers must test
    // for it.
    void FreeRecord() { m_record.reset(); }

    // Qt sorts descending by asking right < left, which is the swap of the two texts that the order needs.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const auto* list = qobject_cast<const CSortListCtrl*>(treeWidget());
        const auto* row = dynamic_cast<const SortRowItem*>(&other);
        // An item outside a list has no sort column to ask for, so Qt's own comparison of the
        // cells applies.
        if (!list)
            return QTreeWidgetItem::operator<(other);
        return list->CompareRows(Record(), row ? row->Record() : nullptr) < 0;
    }

private:
    std::unique_ptr<SortRowRecord> m_record;
};

SortRowItem* RowItem(const QTreeWidget& list, int row)
{
    if (row < 0 || row >= list.topLevelItemCount())
        return nullptr;
    // Null also for a top-level item of another type, which callers treat like a row that does not
    // exist.
    return dynamic_cast<SortRowItem*>(list.topLevelItem(row));
}

QString CellText(const SortRowRecord* record, int column)
{
    // A record keeps the number of texts it had when its row was added, so a column added later
    // lies past its end. Such a cell, like one of a freed row, counts as empty text, which
    // compares as the number 0 when it comes first.
    if (!record || column < 0 || static_cast<std::size_t>(column) >= record->texts.size())
        return QString();
    return record->texts[static_cast<std::size_t>(column)];
}

} // namespace

CSortListCtrl::CSortListCtrl(QWidget* parent)
    : QTreeWidget(parent),
      m_ctlHeader(new CSortHeaderCtrl(this))
{
    setHeader(m_ctlHeader);
    // The list sorts itself on clicks; the tree's own sorting (which would also sort every insertion) stays off.
    m_ctlHeader->setSectionsClickable(true);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    // A QTreeWidget starts with one column; removing it makes the tree agree with m_nColumns,
    // which starts at 0.
    setColumnCount(0);
    connect(m_ctlHeader, &QHeaderView::sectionClicked, this, &CSortListCtrl::OnColumnClick);
}

CSortListCtrl::~CSortListCtrl() = default;

bool CSortListCtrl::SetColumns(const QString& columns)
{
    qsizetype pos = 0;
    for (;;) {
        // For "Name,120;Size,60" the first round finds the comma at 4 and the semicolon at 8,
        // giving Name with width 120 and pos 9. The second finds no semicolon, takes 60 up to the
        // end and sets pos to 16, which ends the loop without a warning.
        const qsizetype comma = columns.indexOf(u',', pos);
        if (comma < 0)
            break;
        const QString name = columns.mid(pos, comma - pos);
        const qsizetype semicolon = columns.indexOf(u';', comma + 1);
        const qsizetype widthEnd = semicolon < 0 ? columns.size() : semicolon;
        const int width = static_cast<int>(LeadingDecimal(QStringView(columns).mid(comma + 1, widthEnd - comma - 1)));
        // The column must exist before its width can be set. Counting on from m_nColumns makes a
        // second call append to the columns already there.
        setColumnCount(m_nColumns + 1);
        headerItem()->setText(m_nColumns, name);
        headerItem()->setTextAlignment(m_nColumns, Qt::AlignLeft | Qt::AlignVCenter);
        setColumnWidth(m_nColumns, width);
        ++m_nColumns;
        pos = semicolon < 0 ? columns.size() : semicolon + 1;
    }
    if (pos < columns.size())
        qWarning("sort list: column piece \"%s\" has no width and was left out", qUtf8Printable(columns.mid(pos)));
    return true;
}

int CSortListCtrl::AddRow(int position, const QStringList& texts)
{
    auto record = std::make_unique<SortRowRecord>();
    record->texts.resize(static_cast<std::size_t>(m_nColumns));
    for (int i = 0; i < m_nColumns && i < texts.size(); ++i)
        record->texts[static_cast<std::size_t>(i)] = texts[i];
    if (texts.size() != m_nColumns)
        qWarning("sort list: a row of %d texts for %d columns", static_cast<int>(texts.size()), m_nColumns);

    auto* item = new SortRowItem(std::move(record));
    // The record has been moved into the item, so the texts are read back through it.
    for (int i = 0; i < m_nColumns; ++i)
        item->setText(i, item->Record()->texts[static_cast<std::size_t>(i)]);
    // With 3 rows, position -5 becomes 0 and 99 becomes 3, which appends.
    const int index = std::clamp(position, 0, topLevelItemCount());
    insertTopLevelItem(index, item);
    return index;
}

void CSortListCtrl::FreeRow(int row)
{
    if (SortRowItem* item = RowItem(*this, row))
        item->FreeRecord();
}

void CSortListCtrl::DeleteAllRows()
{
    clear();
}

bool CSortListCtrl::SetRowData(int row, quint32 value)
{
    SortRowItem* item = RowItem(*this, row);
    if (!item || !item->Record())
        return false;
    item->Record()->dwData = value;
    return true;
}

quint32 CSortListCtrl::GetRowData(int row) const
{
    const SortRowRecord* record = GetRowRecord(row);
    // A stored 0 looks the same as a missing record; GetRowRecord tells them apart.
    return record ? record->dwData : 0;
}

const SortRowRecord* CSortListCtrl::GetRowRecord(int row) const
{
    const SortRowItem* item = RowItem(*this, row);
    return item ? item->Record() : nullptr;
}

void CSortListCtrl::Sort(int column, bool ascending)
{
    // Stored before sortItems, because the comparisons it triggers read the column from here.
    m_nSortColumn = column;
    m_bSortAscending = ascending;
    m_ctlHeader->SetSortArrow(column, ascending);
    sortItems(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

int CSortListCtrl::CompareRows(const SortRowRecord* first, const SortRowRecord* second) const
{
    // The direction plays no part in the result; sortItems applies it.
    return CompareSortTexts(CellText(first, m_nSortColumn), CellText(second, m_nSortColumn));
}

void CSortListCtrl::OnColumnClick(int column)
{
    // No column is sorted at first (-1), so the first click on any column sorts ascending.
    if (column != m_nSortColumn)
        Sort(column, true);
    else
        Sort(column, !m_bSortAscending);
}
