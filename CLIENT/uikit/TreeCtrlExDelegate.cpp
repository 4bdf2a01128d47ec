/*
 * Paints the tree's rows from the styles the tree keeps. In draw style 2, paint hands the row to
 * PaintOwnRow, which draws background, icon and text itself. In other styles the base class
 * paints, and picks up the item's font and colours through initStyleOption. The only state here is
 * the pointer to the tree, which is also this object's parent.
 */
#include "TreeCtrlExDelegate.h"

#include "DrawHelpers.h"
#include "SystemColors.h"
#include "TreeCtrlEx.h"

#include <QPainter>

namespace {

constexpr int kTextFlags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine;

} // namespace

CTreeCtrlExDelegate::CTreeCtrlExDelegate(CTreeCtrlEx* tree)
    : QStyledItemDelegate(tree),
      m_tree(tree)
{
}

void CTreeCtrlExDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QTreeWidgetItem* item = m_tree->itemFromIndex(index);
    if (!m_tree->IsItemBold(item) && !m_tree->StyleOf(item))
        return;
    const TreeItemStyle* style = m_tree->StyleOf(item);
    if (style && style->hasFont)
        option->font = style->lfFont;
    // Must follow the font replacement above, which would otherwise discard the weight. A bold
    // item with a style entry gets DemiBold, one without gets Bold.
    if (m_tree->IsItemBold(item))
        option->font.setWeight(style ? QFont::DemiBold : QFont::Bold);
    // A highlighted row is left out so that its text keeps the palette's own highlight colour.
    if (style && !m_tree->IsHighlighted(item)) {
        const COLORREF colour = style->crText == TreeItemStyle::kDefaultColor ? GetSysColor(COLOR_WINDOWTEXT)
                                                                              : style->crText;
        // A selected row of an unfocused tree keeps the item's colour too.
        option->palette.setColor(QPalette::Text, ColorRefToQColor(colour));
        option->palette.setColor(QPalette::HighlightedText, ColorRefToQColor(colour));
    }
}

void CTreeCtrlExDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (m_tree->DrawStyle() != 2) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // PaintOwnRow changes the pen and font, which must not carry over to whatever the view paints
    // next.
    painter->save();
    PaintOwnRow(*painter, option, index);
    painter->restore();
}

void CTreeCtrlExDelegate::PaintOwnRow(QPainter& p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QTreeWidgetItem* item = m_tree->itemFromIndex(index);
    const TreeItemStyle* style = m_tree->StyleOf(item);
    const bool bold = m_tree->IsItemBold(item);
    // Spans the viewport from x 0, because option.rect starts after the indentation and would
    // leave that part unfilled.
    const QRect row(0, option.rect.top(), m_tree->viewport()->width(), option.rect.height());
    const QRect text = m_tree->TextRect(item);
    p.fillRect(row, ColorRefToQColor(m_tree->m_clrBack));

    const QIcon icon = item->icon(0);
    if (!icon.isNull()) {
        // Negative shifts count as none. With the text at x 60 and a shift of 4, the icon lands at
        // 60 - 19 + 4 = 45.
        const int shift = style && style->nIconShift > 0 ? style->nIconShift : 0;
        p.drawPixmap(text.left() - CTreeCtrlEx::kIconGap + shift, text.top() + 2,
            icon.pixmap(CTreeCtrlEx::kIconSize, CTreeCtrlEx::kIconSize));
    }

    // The highlight uses the tree's own font and colours in place of the item's; only the bold
    // state still counts. It returns early so that the normal text is not drawn on top.
    if (m_tree->IsHighlighted(item)) {
        QFont font = m_tree->m_fontSelected;
        font.setWeight(bold ? QFont::Bold : QFont::Medium);
        p.fillRect(text, ColorRefToQColor(m_tree->m_clrSelectedBack));
        // Comes after the fill, which would otherwise paint over the frame.
        Draw3dRect(p, text, m_tree->m_clrSelectedFrame, m_tree->m_clrSelectedFrame);
        p.setFont(font);
        p.setPen(ColorRefToQColor(m_tree->m_clrSelectedText));
        p.drawText(text, kTextFlags, item->text(0));
        return;
    }
    QFont font = style && style->hasFont ? style->lfFont : m_tree->font();
    if (bold)
        font.setWeight(QFont::Bold);
    // kDefaultColor is a marker, not a colour to paint with, so it is swapped for the window-text
    // colour here.
    const COLORREF colour = style && style->crText != TreeItemStyle::kDefaultColor ? style->crText
                                                                                   : GetSysColor(COLOR_WINDOWTEXT);
    p.setFont(font);
    p.setPen(ColorRefToQColor(colour));
    p.drawText(text, kTextFlags, item->text(0));
}
