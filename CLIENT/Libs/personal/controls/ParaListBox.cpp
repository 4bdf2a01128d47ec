/*
 * Keeps the page list's texts in a vector beside the Qt items and draws the rows from it.
 * InsertItem() adds an empty Qt item and stores the text at the same position; the delegate later
 * fetches it by row through ItemText(). Row number and vector index therefore have to stay in
 * step.
 */
#include "ParaListBox.h"

#include "GbkText.h"
#include "InterfaceColors.h"
#include "ToolkitFont.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Draws each item from the list's own copy of its text.
class CParaListBoxDelegate final : public QStyledItemDelegate {
public:
    // The list is also the delegate's QObject parent and deletes it, so the reference stays valid
    // for the delegate's life.
    explicit CParaListBoxDelegate(CParaListBox& list) : QStyledItemDelegate(&list), m_list(list) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        // The painter is shared with the other rows, so its font and pen are restored afterwards.
        p->save();
        p->fillRect(option.rect, ColorRefToQColor(selected ? CParaListBox::kSelectedBackground
                                                           : CParaListBox::kItemBackground));
        p->setFont(m_list.font());
        p->setPen(ColorRefToQColor(selected ? CParaListBox::kSelectedTextColour : CParaListBox::kTextColour));
        p->drawText(option.rect, Qt::AlignCenter | Qt::TextSingleLine, GbkToQString(m_list.ItemText(index.row())));
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), CParaListBox::kItemHeight);
    }

private:
    CParaListBox& m_list;
};

} // namespace

CParaListBox::CParaListBox(QWidget* parent)
    : QListWidget(parent)
{
    setFont(ToolkitFont(13));
    setItemDelegate(new CParaListBoxDelegate(*this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets the view measure one item for all, which holds because sizeHint gives every row the
    // same height.
    setUniformItemSizes(true);
    QPalette colours = palette();
    // The view fills its viewport with Base, so the space below the last row matches the rows.
    colours.setColor(QPalette::Base, ColorRefToQColor(kItemBackground));
    setPalette(colours);
}

int CParaListBox::InsertItem(int index, const std::string& text)
{
    if (index < 0 || index > count())
        index = count();
    auto* item = new QListWidgetItem;
    insertItem(index, item);
    const int position = row(item);
    const auto at = static_cast<std::size_t>(position);
    // Items added through QListWidget's own functions have no text here. With three of those and
    // no texts, inserting at 3 first pads the vector with three empty strings, so the new text
    // lands at index 3.
    if (at > m_texts.size())
        m_texts.resize(at);
    m_texts.insert(m_texts.begin() + static_cast<std::ptrdiff_t>(at), text);
    return position;
}

std::string CParaListBox::ItemText(int index) const
{
    // The bound is the number of texts, which can be smaller than count().
    if (index < 0 || static_cast<std::size_t>(index) >= m_texts.size())
        return {};
    return m_texts[static_cast<std::size_t>(index)];
}
