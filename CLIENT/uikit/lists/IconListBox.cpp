/*
 * Draws a list of fixed-height text rows from its own copy of the texts. AddItem puts each text
 * into the widget and into m_arrTexts at the same row, and the delegate paints from that copy
 * through KeptText. The two lists must stay in step, and AddItem is the one place here that
 * changes m_arrTexts.
 */
#include "IconListBox.h"

#include "ToolkitFont.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace {

class IconListDelegate : public QStyledItemDelegate {
public:
    explicit IconListDelegate(CIconListBox& list) : QStyledItemDelegate(&list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {m_list.viewport()->width(), CIconListBox::kRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The row is checked against the widget's count before its text is looked up.
        if (index.row() < 0 || index.row() >= m_list.count())
            return;
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->setFont(m_list.Font());
        painter->fillRect(option.rect,
            ColorRefToQColor(selected ? CIconListBox::m_clrSelectedBack : CIconListBox::m_clrBack));
        painter->setPen(ColorRefToQColor(selected ? CIconListBox::m_clrSelectedText : CIconListBox::m_clrText));
        painter->drawText(option.rect, Qt::AlignCenter | Qt::TextSingleLine, m_list.KeptText(index.row()));
        painter->restore();
    }

private:
    CIconListBox& m_list;
};

} // namespace

CIconListBox::CIconListBox(QWidget* parent)
    : QListWidget(parent),
      m_font(ToolkitFont(13))
{
    setItemDelegate(new IconListDelegate(*this));
    // Lets the view measure one row for the whole list, which holds because sizeHint gives the
    // same height for each.
    setUniformItemSizes(true);
    QPalette back = palette();
    // The view fills the area below the last row with the Base colour.
    back.setColor(QPalette::Base, ColorRefToQColor(m_clrBack));
    setPalette(back);
}

CIconListBox::~CIconListBox() = default;

int CIconListBox::AddItem(int index, const QString& text)
{
    if (index > count())
        return LB_ERR;
    // Each negative index appends; an index equal to count() does the same.
    const int row = index < 0 ? count() : index;
    insertItem(row, text);
    m_arrTexts.insert(row, text);
    return row;
}

QString CIconListBox::KeptText(int index) const
{
    // value() gives an empty string for an index outside the list.
    return m_arrTexts.value(index);
}
