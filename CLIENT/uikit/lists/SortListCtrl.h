#pragma once

#include <QStringList>
#include <QTreeWidget>

#include <memory>
#include <vector>

class CSortHeaderCtrl;

// What a row of a sortable list keeps: its own copies of the column texts (the sort reads these, not the
// displayed cells) and the caller's value.
struct SortRowRecord {
    std::vector<QString> texts;
    quint32 dwData = 0;
};

// A report list whose header sorts the rows: a click on a column sorts by it in ascending order, a second
// click on the same column reverses the order (see CompareSortTexts for how two cells compare).
class CSortListCtrl : public QTreeWidget {
    Q_OBJECT

public:
    explicit CSortListCtrl(QWidget* parent = nullptr);
    ~CSortListCtrl() override;

    // Inserts columns from "name,width;name,width;...". True once no further comma follows (a piece
    // without a comma is left out and logged); false when a column cannot be inserted.
    bool SetColumns(const QString& columns);
    // Inserts a row at position (kept within 0..row count) holding one text per column (missing ones
    // empty, extra ones ignored); its index.
    int AddRow(int position, const QStringList& texts);
    // Drops the row's record; the row and its cells stay.
    void FreeRow(int row);
    void DeleteAllRows();
    // False for a row that does not exist or has no record.
    bool SetRowData(int row, quint32 value);
    // The row's value; 0 for a row that does not exist or has no record.
    quint32 GetRowData(int row) const;
    const SortRowRecord* GetRowRecord(int row) const;
    void Sort(int column, bool ascending);

    int RowCount() const { return topLevelItemCount(); }
    int ColumnCount() const { return m_nColumns; }
    int SortColumn() const { return m_nSortColumn; }
    bool SortAscending() const { return m_bSortAscending; }
    CSortHeaderCtrl* Header() const { return m_ctlHeader; }

    // The order of two rows' records under the current sort column and direction: -1, 0 or 1.
    int CompareRows(const SortRowRecord* first, const SortRowRecord* second) const;

private:
    void OnColumnClick(int column);

    CSortHeaderCtrl* m_ctlHeader;
    int m_nColumns = 0;
    int m_nSortColumn = -1;
    bool m_bSortAscending = true;
};
