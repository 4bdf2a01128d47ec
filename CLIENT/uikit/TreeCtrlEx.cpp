/*
 * Keeps extra styling for tree items and gives the delegate the text box and highlight state it
 * paints from. Colours, fonts and icon shifts sit in a map keyed by item pointer, while the bold
 * flag is stored in the item's own data. The setters create a map entry on first use and StyleOf
 * only looks one up. The model's removal and reset signals erase entries while the items can still
 * be reached.
 */
#include "TreeCtrlEx.h"

#include "DrawHelpers.h"
#include "SystemColors.h"
#include "ToolkitFont.h"
#include "TreeCtrlExDelegate.h"

#include <QPainter>

namespace {

constexpr int kBoldRole = Qt::UserRole + 0x7E1;

} // namespace

CTreeCtrlEx::CTreeCtrlEx(QWidget* parent)
    : QTreeWidget(parent),
      m_clrSelectedBack(InterfaceColors::Get(InterfaceColors::kTreeSelection)),
      m_clrSelectedFrame(InterfaceColors::Get(InterfaceColors::kFrame)),
      m_fontSelected(ToolkitFont(12))
{
    setHeaderHidden(true);
    setItemDelegate(new CTreeCtrlExDelegate(this));
    // An item that leaves the tree takes its style along, so a new item at the same address starts plain.
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, &CTreeCtrlEx::ForgetStyles);
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_mapItemStyle.clear(); });
}

CTreeCtrlEx::~CTreeCtrlEx()
{
    // The base class empties the model after this object's members are gone.
    disconnect(model(), nullptr, this, nullptr);
}

void CTreeCtrlEx::ForgetStyles(const QModelIndex& parent, int first, int last)
{
    for (int row = first; row <= last; ++row) {
        const QTreeWidgetItem* item = itemFromIndex(model()->index(row, 0, parent));
        if (!item)
            continue;
        // The signal names only the top rows being removed, so their descendants are walked here
        // with an explicit stack; otherwise the entries of children would stay under dead
        // pointers.
        std::vector<const QTreeWidgetItem*> pending{item};
        while (!pending.empty()) {
            const QTreeWidgetItem* next = pending.back();
            pending.pop_back();
            m_mapItemStyle.erase(next);
            for (int i = 0; i < next->childCount(); ++i)
                pending.push_back(next->child(i));
        }
    }
}

void CTreeCtrlEx::SetItemBold(QTreeWidgetItem* item, bool bold)
{
    if (item)
        item->setData(0, kBoldRole, bold);
}

bool CTreeCtrlEx::IsItemBold(const QTreeWidgetItem* item) const
{
    return item && item->data(0, kBoldRole).toBool();
}

TreeItemStyle& CTreeCtrlEx::StyleFor(const QTreeWidgetItem* item, COLORREF colour)
{
    auto [it, added] = m_mapItemStyle.try_emplace(item);
    // The colour applies to a new entry only. SetItemMark passes the default colour and so must
    // not wipe one that SetItemColor set earlier.
    if (added)
        it->second.crText = colour;
    return it->second;
}

void CTreeCtrlEx::SetItemColor(QTreeWidgetItem* item, COLORREF colour)
{
    if (!item)
        return;
    StyleFor(item, colour).crText = colour;
}

void CTreeCtrlEx::SetItemMark(QTreeWidgetItem* item, int shift)
{
    if (!item)
        return;
    StyleFor(item, TreeItemStyle::kDefaultColor).nIconShift = shift;
    const QRect text = TextRect(item);
    // Repaints just the strip between the icon's left edge and the text: with the text at x 50 it
    // starts at 31 and is 18 wide. A hidden item has an empty box and needs no repaint.
    if (!text.isEmpty())
        viewport()->update(QRect(text.left() - kIconGap, text.top(), kIconGap - 1, text.height()));
}

int CTreeCtrlEx::GetItemMark(const QTreeWidgetItem* item) const
{
    const TreeItemStyle* style = StyleOf(item);
    // An item that was only given a colour returns 0 here, since a new style starts without a
    // shift.
    return style ? style->nIconShift : -1;
}

const TreeItemStyle* CTreeCtrlEx::StyleOf(const QTreeWidgetItem* item) const
{
    const auto it = m_mapItemStyle.find(item);
    return it == m_mapItemStyle.end() ? nullptr : &it->second;
}

QRect CTreeCtrlEx::TextRect(const QTreeWidgetItem* item) const
{
    const QRect cell = visualItemRect(item);
    if (cell.isEmpty())
        return {};
    QFont font = this->font();
    // Bold glyphs are usually wider, so measuring with the plain weight could make the box too
    // narrow.
    if (IsItemBold(item))
        font.setWeight(QFont::Bold);
    // The 6 extra pixels leave 3 on each side once the delegate centres the text: a 40-pixel text
    // gets a 46-pixel box.
    const int width = QFontMetrics(font).horizontalAdvance(item->text(0)) + 6;
    return QRect(cell.left() + kIconGap, cell.top(), width, cell.height());
}

bool CTreeCtrlEx::IsHighlighted(const QTreeWidgetItem* item) const
{
    // The keyboard's item counts as well, selected or not.
    return item && (item->isSelected() || item == currentItem()) && hasFocus();
}

void CTreeCtrlEx::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    // The rows of draw style 2 are plain: no lines and no expand buttons.
    if (m_nDrawStyle == 2) {
        painter->fillRect(rect, ColorRefToQColor(m_clrBack));
        return;
    }
    QTreeWidget::drawBranches(painter, rect, index);
}
