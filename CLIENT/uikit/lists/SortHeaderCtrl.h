#pragma once

#include <QHeaderView>

#include <set>

class QDataStream;

// The column header of a sortable list: the sort column shows an engraved arrow pointing up for ascending
// and down for descending order. A column that once showed the arrow stays drawn by this class.
class CSortHeaderCtrl : public QHeaderView {
    Q_OBJECT

public:
    explicit CSortHeaderCtrl(QWidget* parent = nullptr);

    void SetSortArrow(int column, bool ascending);
    int SortColumn() const { return m_nSortColumn; }
    bool SortAscending() const { return m_bSortAscending; }
    bool IsOwnerDrawn(int column) const { return m_ownerDrawn.count(column) != 0; }

    // Storing writes the number of columns and each width (32-bit each). Loading applies the widths only
    // when the stored count matches the columns the header has now; a short stream changes nothing.
    void Serialize(QDataStream& archive, bool storing);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void DrawArrow(QPainter& p, const QRect& rect) const;

    int m_nSortColumn = -1;
    bool m_bSortAscending = true;
    std::set<int> m_ownerDrawn;
    int m_pressed = -1;
};
