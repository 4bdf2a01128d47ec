/*
 * Declares an item delegate bound to one tree control: it overrides Qt's paint and style-option
 * hooks and keeps a private const routine that draws a row from painter, option and index.
 */
#pragma once

#include <QStyledItemDelegate>

class CTreeCtrlEx;

// Paints the rows of a CTreeCtrlEx in its draw style.
class CTreeCtrlExDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit CTreeCtrlExDelegate(CTreeCtrlEx* tree);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    void PaintOwnRow(QPainter& p, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    CTreeCtrlEx* m_tree;
};
