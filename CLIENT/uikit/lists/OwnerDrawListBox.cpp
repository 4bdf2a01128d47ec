/*
 * Shows wrapped text rows with optional icons, each row able to own a record with its value,
 * image, flags and alignment. The delegate passes measuring and painting back to MeasureItem and
 * DrawItem, which read the row's text and record. Rows made by InsertItem have a record from the
 * start; those from AddString get one through SetItemRecord and stay undrawn until then. Layout
 * depends on the viewport width and icon size, so a change to either lays the rows out again.
 */
#include "OwnerDrawListBox.h"

#include "DrawHelpers.h"
#include "SystemColors.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <memory>

namespace {

constexpr quint32 DT_CENTER = 0x1;
constexpr quint32 DT_RIGHT = 0x2;
// Shared by measuring and drawing, so both follow the same wrapping and tab rules.
constexpr int kTextFlags = Qt::TextWordWrap | Qt::TextExpandTabs;

// A row with its record, freed with the row.
class RecordItem : public QListWidgetItem {
public:
    explicit RecordItem(const QString& text) : QListWidgetItem(text) {}

    ListItemRecord* record() const { return m_record.get(); }
    // Takes ownership; the previous record is freed, and null leaves the row without one.
    void setRecord(std::unique_ptr<ListItemRecord> record) { m_record = std::move(record); }

private:
    std::unique_ptr<ListItemRecord> m_record;
};

int AlignmentOf(quint32 textFlags)
{
    // Centring wins when both bits are set, and neither bit means left.
    if (textFlags & DT_CENTER)
        return Qt::AlignHCenter;
    return (textFlags & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
}

class OwnerDrawDelegate : public QStyledItemDelegate {
public:
    explicit OwnerDrawDelegate(COwnerDrawListBox& list) : QStyledItemDelegate(&list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        return {m_list.viewport()->width(), m_list.MeasureItem(index.row())};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        m_list.DrawItem(*painter, index.row(), option.rect, option.state & QStyle::State_Selected,
            option.state & QStyle::State_HasFocus);
    }

private:
    COwnerDrawListBox& m_list;
};

} // namespace

COwnerDrawListBox::COwnerDrawListBox(QWidget* parent)
    : QListWidget(parent)
{
    setItemDelegate(new OwnerDrawDelegate(*this));
    setResizeMode(QListView::Adjust);
    // Rows differ in height with their wrapped text, so each must be measured.
    setUniformItemSizes(false);
    setWordWrap(true);
    // Text wraps at the viewport width, which leaves nothing to scroll sideways to.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

COwnerDrawListBox::~COwnerDrawListBox() = default;

void COwnerDrawListBox::SetImageList(const QList<QPixmap>* images, int cx, int cy)
{
    // Keeps the pointer, not a copy: the list must outlive its use here. Null removes the icon
    // column.
    m_pImageList = images;
    m_cxIcon = cx;
    m_cyIcon = cy;
    // The icon height takes part in the row height, so the rows have to be measured again.
    doItemsLayout();
}

int COwnerDrawListBox::InsertItem(int index, const QString& text, int image)
{
    if (index > count())
        return LB_ERR;
    // A negative index appends, as does one equal to count().
    const int row = index < 0 ? count() : index;
    auto* item = new RecordItem(text);
    auto record = std::make_unique<ListItemRecord>();
    record->nImage = image;
    // Attached before the row enters the list, so the row is never in the list without its record.
    // The list widget then owns the item, and the item its record.
    item->setRecord(std::move(record));
    insertItem(row, item);
    return row;
}

int COwnerDrawListBox::AddString(const QString& text)
{
    addItem(new RecordItem(text));
    return count() - 1;
}

// Null has three causes: an index out of range, a row that is not a RecordItem, or a RecordItem
// holding no record. The returned pointer lasts until the record is replaced or the row is freed.
ListItemRecord* COwnerDrawListBox::Record(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    // The inherited QListWidget calls can add plain items, so the type is checked at run time.
    const auto* row = dynamic_cast<const RecordItem*>(item(index));
    return row ? row->record() : nullptr;
}

int COwnerDrawListBox::SetItemRecord(int index, quint32 value, quint32 reserved, int image, quint32 flags,
    quint32 mask)
{
    auto* row = index >= 0 && index < count() ? dynamic_cast<RecordItem*>(item(index)) : nullptr;
    if (!row)
        return LB_ERR;
    // Gives a row from AddString its first record, after which DrawItem starts to draw it.
    if (!row->record())
        row->setRecord(std::make_unique<ListItemRecord>());
    ListItemRecord& record = *row->record();
    // Each mask bit lets one argument through: with kMaskImage alone the image changes and the
    // value, reserved and flags arguments are ignored.
    if (mask & kMaskValue)
        record.dwValue = value;
    if (mask & kMaskReserved)
        record.dwReserved = reserved;
    if (mask & kMaskImage)
        record.nImage = image;
    if (mask & kMaskFlags)
        record.dwFlags = flags;
    // The record lies outside the item's model data, so the view does not learn of the change by
    // itself.
    viewport()->update();
    return 0;
}

qint64 COwnerDrawListBox::GetItemValue(int index) const
{
    const ListItemRecord* record = Record(index);
    // The 64-bit result leaves room for -1 as "no record" beside the unsigned 32-bit values that
    // SetItemRecord takes.
    return record ? static_cast<qint64>(record->dwValue) : -1;
}

const ListItemRecord* COwnerDrawListBox::GetItemRecord(int index) const
{
    return Record(index);
}

bool COwnerDrawListBox::IsItemEnabled(int index) const
{
    const ListItemRecord* record = Record(index);
    // A row without a record counts as enabled.
    return !record || !(record->dwFlags & kDisabled);
}

void COwnerDrawListBox::FreeItemData(int index)
{
    // Frees the record but keeps the row and its text; DrawItem skips the row from then on.
    if (auto* row = index >= 0 && index < count() ? dynamic_cast<RecordItem*>(item(index)) : nullptr)
        row->setRecord(nullptr);
}

void COwnerDrawListBox::FreeAllItemData()
{
    for (int i = count() - 1; i >= 0; --i)
        FreeItemData(i);
}

void COwnerDrawListBox::DeleteItem(int index)
{
    FreeItemData(index);
    // takeItem hands the item over to the caller, who must delete it. For a bad index it returns
    // null, and deleting null does nothing.
    delete takeItem(index);
}

void COwnerDrawListBox::ResetContent()
{
    FreeAllItemData();
    clear();
}

// An unknown index is measured as empty text. With icons 16 high, a text 15 high gives max(15, 16
// + 4) + 4 = 24, and a text 40 high gives 44.
int COwnerDrawListBox::MeasureItem(int index) const
{
    const QListWidgetItem* row = index >= 0 && index < count() ? item(index) : nullptr;
    const QString text = row ? row->text() : QString();
    const QFontMetrics metrics(font());
    int height = metrics.boundingRect(QRect(0, 0, viewport()->width(), 0), kTextFlags, text).height();
    if (m_pImageList)
        height = std::max(height, m_cyIcon + 4);
    return height + 4;
}

void COwnerDrawListBox::DrawItem(QPainter& p, int index, const QRect& rect, bool selected, bool focused) const
{
    const ListItemRecord* record = Record(index);
    // Not even the background is painted for such a row.
    if (!record)
        return;
    const QColor window = ColorRefToQColor(GetSysColor(COLOR_WINDOW));
    const QColor highlight = ColorRefToQColor(GetSysColor(COLOR_HIGHLIGHT));
    const bool disabled = !isEnabled() || (record->dwFlags & kDisabled);

    // An icon 16 by 16 gets a box 22 wide and 20 high, so the text begins 22 pixels in. Without an
    // image list the box is empty and the text takes the full width.
    const QRect imageBox = m_pImageList ? QRect(rect.left(), rect.top(), m_cxIcon + 6, m_cyIcon + 4)
                                        : QRect(rect.left(), rect.top(), 0, 0);
    const QRect textBox(QPoint(imageBox.left() + imageBox.width(), rect.top()), rect.bottomRight());
    const int flags = kTextFlags | AlignmentOf(record->nTextFlags);
    const QString text = item(index)->text();
    // The height of 0 is only a start: boundingRect returns the space the wrapped text takes.
    QRect measured = p.fontMetrics().boundingRect(QRect(textBox.topLeft(), QSize(textBox.width(), 0)), flags, text);
    // Centres the text block vertically: text 16 high in a row of 40 moves down by 12.
    measured.translate(0, (textBox.height() - measured.height()) / 2);

    if (m_pImageList) {
        // Fills the full row height, since the image box itself can be shorter than a row of
        // several text lines.
        DrawIconBackground(p, QRect(imageBox.left(), rect.top(), imageBox.width(), rect.height()),
            selected && !disabled ? highlight : window);
    }
    QColor textColour = m_textColour;
    QColor fill = window;
    // Tested before selected, so a disabled row that is selected still gets grey text on the
    // window colour.
    if (disabled) {
        textColour = ColorRefToQColor(GetSysColor(COLOR_GRAYTEXT));
    } else if (selected) {
        textColour = QColor(0, 255, 255);
        fill = highlight;
    }
    // Both backgrounds are filled before the icon and text, which they would otherwise cover.
    DrawTextBackground(p, textBox, fill);
    if (m_pImageList)
        DrawItemIcon(p, imageBox, record->nImage, disabled);
    p.setPen(textColour);
    p.drawText(measured, flags, text);
    if (focused && !disabled)
        DrawFocusRect(p, rect);
}

void COwnerDrawListBox::DrawTextBackground(QPainter& p, const QRect& box, const QColor& fill) const
{
    p.fillRect(box, fill);
}

void COwnerDrawListBox::DrawIconBackground(QPainter& p, const QRect& column, const QColor& fill) const
{
    p.fillRect(column, fill);
}

void COwnerDrawListBox::DrawItemIcon(QPainter& p, const QRect& imageBox, int image, bool disabled) const
{
    // An image number outside the list, such as -1, leaves the icon column blank.
    if (!m_pImageList || image < 0 || image >= m_pImageList->size())
        return;
    const QIcon icon((*m_pImageList)[image]);
    // Centres the icon in its box, with 3 pixels at each side and 2 above and below. The box
    // starts at the row's top, so in a tall row the icon stays beside the first lines.
    const QRect at(imageBox.left() + 3, imageBox.top() + 2, m_cxIcon, m_cyIcon);
    // QIcon makes the greyed look itself from the normal pixmap.
    icon.paint(&p, at, Qt::AlignCenter, disabled ? QIcon::Disabled : QIcon::Normal);
}

void COwnerDrawListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int row = indexAt(event->position().toPoint()).row();
    // A double click on a disabled row ends here: neither DoubleClicked nor the base class's own
    // signals follow.
    if (row >= 0 && !IsItemEnabled(row)) {
        event->accept();
        return;
    }
    // Below the last row the index is invalid and row is -1, so receivers must expect that value.
    emit DoubleClicked(row);
    QListWidget::mouseDoubleClickEvent(event);
}

void COwnerDrawListBox::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    // Row heights follow the width the text wraps in.
    doItemsLayout();
}
