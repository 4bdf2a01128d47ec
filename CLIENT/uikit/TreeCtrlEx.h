#pragma once

#include "InterfaceColors.h"

#include <QFont>
#include <QTreeWidget>

#include <unordered_map>

// What a styled item keeps: text colour (kDefaultColor: the window-text colour), an own font (used when
// its family is set) and the shift of its icon in pixels.
struct TreeItemStyle {
    static constexpr COLORREF kDefaultColor = 0xFFFFFFFF;

    COLORREF crText = kDefaultColor;
    QFont lfFont;
    bool hasFont = false;
    int nIconShift = 0;
};

// A tree whose items can have their own text colour, bold state and a small shift of their icon. In
// draw style 2 the control paints every row itself: a plain background, the icon 19 pixels left of the
// text, the text centred in its box, and a framed light box behind the text of the highlighted row.
// Any other style keeps the usual painting and only recolours and emboldens styled items.
class CTreeCtrlEx : public QTreeWidget {
    Q_OBJECT

public:
    static constexpr int kIconSize = 16;
    static constexpr int kIconGap = 19; // from the icon's left edge to the text box

    explicit CTreeCtrlEx(QWidget* parent = nullptr);
    ~CTreeCtrlEx() override;

    void SetItemBold(QTreeWidgetItem* item, bool bold);
    bool IsItemBold(const QTreeWidgetItem* item) const;
    void SetItemColor(QTreeWidgetItem* item, COLORREF colour);
    // Shifts the item's icon right by shift pixels (0 or less: no shift) and repaints its icon area.
    void SetItemMark(QTreeWidgetItem* item, int shift);
    // The item's shift, or -1 when the item has no style.
    int GetItemMark(const QTreeWidgetItem* item) const;
    void SetDrawStyle(int style) { m_nDrawStyle = style; }
    int DrawStyle() const { return m_nDrawStyle; }

    const TreeItemStyle* StyleOf(const QTreeWidgetItem* item) const;
    // The box the item's text is drawn in (viewport coordinates); empty for a hidden item.
    QRect TextRect(const QTreeWidgetItem* item) const;
    // Whether the item is drawn highlighted: selected or current while the tree has the focus.
    bool IsHighlighted(const QTreeWidgetItem* item) const;

    COLORREF m_clrSelectedBack;
    COLORREF m_clrSelectedFrame;
    QFont m_fontSelected;
    COLORREF m_clrSelectedText = MakeColorRef(0, 0, 0);
    COLORREF m_clrBack = MakeColorRef(255, 255, 255);

protected:
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

private:
    TreeItemStyle& StyleFor(const QTreeWidgetItem* item, COLORREF colour);
    void ForgetStyles(const QModelIndex& parent, int first, int last);

    std::unordered_map<const QTreeWidgetItem*, TreeItemStyle> m_mapItemStyle;
    int m_nDrawStyle = 1;
};
