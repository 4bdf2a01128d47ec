/*
 * Keeps named pictures in a list and paints each as a row. A row exists twice, as a widget item
 * with text and kind and as an entry with name, path and decoded picture, and only the index ties
 * the two together. Rows must therefore be added, removed and cleared through this class, and
 * sorting or moving the widget's items would mismatch them. The delegate fetches the decoded
 * picture by row while painting, so a repaint reads no file.
 */
#include "PortraitListBox.h"

#include "GdiPlusImage.h"

#include <QPainter>
#include <QPen>
#include <QStyledItemDelegate>

namespace {

const QColor kSelectedBack(214, 222, 247);
const QColor kDotLine(236, 233, 216);

// Paints a row as the list wants it: picture, name and a dotted line at the bottom.
class PortraitRowDelegate : public QStyledItemDelegate {
public:
    // The list is also the delegate's parent, so it outlives the delegate and the pointer stays
    // usable.
    explicit PortraitRowDelegate(CPortraitListBox* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect row = option.rect;
        painter->save();
        painter->fillRect(row, option.state & QStyle::State_Selected ? kSelectedBack : QColor(Qt::white));
        // The picture is stretched to 45 pixels wide and two less than the row high, which keeps
        // the bottom line free for the dots.
        if (const CGdiPlusImage* picture = m_list->GetItemPicture(index.row()))
            picture->Draw(painter, row.left() + CPortraitListBox::kPictureLeft, row.top() + 1,
                          CPortraitListBox::kPictureWidth, row.height() - 2, 0, 0, static_cast<int>(picture->GetWidth()),
                          static_cast<int>(picture->GetHeight()));
        painter->setPen(Qt::black);
        // The name starts at 10 + 45 + 6 = 61 pixels from the left edge of the row.
        const int textLeft = CPortraitListBox::kPictureLeft + CPortraitListBox::kPictureWidth + 6;
        painter->drawText(QRect(row.left() + textLeft, row.top(), row.width() - textLeft, row.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, index.data().toString());
        painter->setPen(QPen(kDotLine, 1, Qt::DotLine));
        painter->drawLine(row.left(), row.bottom(), row.right(), row.bottom());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), CPortraitListBox::kPictureWidth);
    }

private:
    CPortraitListBox* m_list;
};

} // namespace

CPortraitListBox::CPortraitListBox(QWidget* parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("portraitList"));
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(13);
    setFont(font);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new PortraitRowDelegate(this));
    setStyleSheet(QStringLiteral("QListWidget { background: white; }"));
}

CPortraitListBox::~CPortraitListBox() = default;

int CPortraitListBox::AddItem(const QString& name, const QString& path, int kind)
{
    auto picture = std::make_unique<CGdiPlusImage>();
    // A picture that cannot be read leaves the row without one.
    if (!picture->Load(path))
        picture.reset();
    // The entry is added before the widget item, so whatever reacts to the new row already finds
    // its path and picture.
    m_entries.push_back(Entry{name, path, std::move(picture)});
    auto* item = new QListWidgetItem(name, this);
    item->setData(kKindRole, kind);
    // The base sizeHint returns this size when it is set. Width 0 keeps long names from widening
    // the list.
    item->setSizeHint(QSize(0, kPictureWidth));
    return count() - 1;
}

void CPortraitListBox::DeleteItem(int row)
{
    if (row < 0 || row >= count())
        return;
    // takeItem gives up ownership, so the item must be deleted here.
    delete takeItem(row);
    m_entries.erase(m_entries.begin() + row);
}

void CPortraitListBox::ResetContent()
{
    clear();
    m_entries.clear();
}

QString CPortraitListBox::GetItemName(int row) const
{
    return row >= 0 && row < static_cast<int>(m_entries.size()) ? m_entries[static_cast<std::size_t>(row)].name : QString();
}

QString CPortraitListBox::GetItemPath(int row) const
{
    return row >= 0 && row < static_cast<int>(m_entries.size()) ? m_entries[static_cast<std::size_t>(row)].path : QString();
}

// Returns -1 when there is no such row, a value that matches neither kind.
int CPortraitListBox::GetItemKind(int row) const
{
    const QListWidgetItem* row_item = item(row);
    return row_item ? row_item->data(kKindRole).toInt() : -1;
}

// The entry keeps ownership. The pointer survives the adding of other rows but not the deletion of
// its own.
const CGdiPlusImage* CPortraitListBox::GetItemPicture(int row) const
{
    return row >= 0 && row < static_cast<int>(m_entries.size()) ? m_entries[static_cast<std::size_t>(row)].picture.get()
                                                                 : nullptr;
}
