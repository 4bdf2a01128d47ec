#pragma once

#include <QStyledItemDelegate>

class CContactTreeCtrl;

// Paints the items of the contact tree (icon, then the text in the selection look, in the item's
// colour or plain) and gives the in-place edit of a group name.
class CContactTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Room between an item's left edge and its text: the icon and a small gap.
    static constexpr int kTextIndent = 19;

    explicit CContactTreeDelegate(CContactTreeCtrl* tree);

    // The box of the item's text inside its row.
    static QRect TextBox(const QRect& row, const QString& text, const QFont& font);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    int m_nHeightExtra = 0;

private:
    CContactTreeCtrl* m_tree;
};
