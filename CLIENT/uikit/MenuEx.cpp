/*
 * Builds a tree of menus from a resource template, and measures and paints the popup entries
 * itself. LoadMenu fills the top level with plain actions and hands each popup to BuildPopup,
 * which runs on the root at every depth. The root therefore holds the records and the list of
 * submenus, while each popup maps its own actions to those records. MeasureEntry and PaintEntry
 * look an action up in that map and pass its record on; without a record they return false.
 */
#include "MenuEx.h"

#include "DrawHelpers.h"
#include "MenuDrawing.h"
#include "SystemColors.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMenuBar>

namespace {

const QString kCheckText = QStringLiteral("√");
constexpr int kCheckFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextExpandTabs;
constexpr int kSubmenuExtra = 15;

// An image with a quarter of the highlight colour laid over its opaque pixels.
QPixmap Blend25(const QPixmap& image)
{
    // Painting detaches this copy, so the picture in the image list keeps its colours.
    QPixmap blended = image;
    QPainter p(&blended);
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    QColor highlight = ColorRefToQColor(GetSysColor(COLOR_HIGHLIGHT));
    highlight.setAlpha(64);
    p.fillRect(blended.rect(), highlight);
    return blended;
}

} // namespace

CMenuEx::CMenuEx(QWidget* parent)
    : COwnerDrawMenu(parent),
      m_clrBackground(MakeColorRef(239, 243, 255)),
      m_clrSelectedText(GetSysColor(COLOR_HIGHLIGHTTEXT)),
      m_clrText(GetSysColor(COLOR_MENUTEXT))
{
    setFont(QApplication::font());
}

CMenuEx::~CMenuEx() = default;

bool CMenuEx::LoadMenu(UINT id)
{
    clear();
    // Nested submenus are children of the root too, not of each other, so each is deleted exactly
    // once here. They go before the records because their maps point at them.
    for (CMenuEx* sub : m_arrSubMenus)
        delete sub;
    m_arrSubMenus.clear();
    m_entries.clear();
    m_arrItems.clear();

    const MenuTemplate* resource = FindMenuResource(id);
    if (!resource)
        return true;
    for (const MenuTemplateItem& entry : *resource) {
        if (entry.IsSeparator()) {
            addSeparator();
        } else if (entry.isPopup) {
            auto* popup = new CMenuEx(this);
            popup->setTitle(entry.text);
            addMenu(popup);
            BuildPopup(entry.popup, popup);
        } else {
            addAction(entry.text)->setData(entry.id);
        }
    }
    return true;
}

CMenuExItem* CMenuEx::AddRecord(const QString& text, UINT id)
{
    auto record = std::make_unique<CMenuExItem>();
    record->m_strText = text;
    record->m_nID = id;
    record->m_pImageList = &m_imageList;
    // Records are held by pointer so that their addresses, kept in the popups' maps, stay valid
    // while the vector grows.
    m_arrItems.push_back(std::move(record));
    return m_arrItems.back().get();
}

void CMenuEx::BuildPopup(const MenuTemplate& source, CMenuEx* target)
{
    // The popup carries the colours the root has now, as SetBkColor would have spread them.
    target->m_clrBackground = m_clrBackground;
    target->m_clrText = m_clrText;
    target->m_clrSelectedText = m_clrSelectedText;
    m_arrSubMenus.push_back(target);
    for (const MenuTemplateItem& entry : source) {
        if (entry.IsSeparator()) {
            target->m_entries[target->addSeparator()] = AddRecord(QString(), 0);
        } else if (entry.isPopup) {
            auto* popup = new CMenuEx(this);
            popup->setTitle(entry.text);
            target->m_entries[target->addMenu(popup)] = AddRecord(entry.text, CMenuExItem::kSubmenuId);
            BuildPopup(entry.popup, popup);
        } else {
            QAction* action = target->addAction(entry.text);
            action->setData(entry.id);
            if (entry.state & MF_CHECKED) {
                // This has to come first: setChecked has no effect on an action that isn't
                // checkable.
                action->setCheckable(true);
                action->setChecked(true);
            }
            action->setEnabled((entry.state & (MF_GRAYED | MF_DISABLED)) == 0);
            target->m_entries[action] = AddRecord(entry.text, entry.id);
        }
    }
}

void CMenuEx::SetBkColor(COLORREF colour)
{
    m_clrBackground = colour;
    // The root's list is flat, so one pass over it reaches every depth.
    for (CMenuEx* sub : m_arrSubMenus)
        sub->SetBkColor(colour);
    update();
}

CMenuEx* CMenuEx::GetSubMenu(int position) const
{
    // Separators count as positions too.
    const QList<QAction*> entries = actions();
    if (position < 0 || position >= entries.size())
        return nullptr;
    return qobject_cast<CMenuEx*>(entries.at(position)->menu());
}

void CMenuEx::AttachMenuBar(QMenuBar* bar) const
{
    // The bar shares these actions without owning them, so this menu has to outlive their use
    // there.
    for (QAction* action : actions())
        bar->addAction(action);
}

const CMenuExItem* CMenuEx::ItemOf(const QAction* action) const
{
    const auto it = m_entries.find(action);
    return it == m_entries.end() ? nullptr : it->second;
}

QSize CMenuEx::MeasureItem(const CMenuExItem& item) const
{
    if (item.m_nID == 0)
        return QSize(0, m_nSeparatorHeight);
    // With the default icon size, a text 50 pixels wide asks for 66 by 19, or 81 by 19 when it
    // opens a submenu.
    int width = QFontMetrics(font()).horizontalAdvance(item.m_strText) + m_nIconWidth;
    if (item.m_nID == CMenuExItem::kSubmenuId)
        width += kSubmenuExtra;
    return QSize(width, m_nIconHeight + 4);
}

bool CMenuEx::MeasureEntry(const QAction* action, QSize& size) const
{
    const CMenuExItem* item = ItemOf(action);
    if (!item)
        return false;
    size = MeasureItem(*item);
    return true;
}

bool CMenuEx::PaintEntry(QPainter& p, const QStyleOptionMenuItem& option, const QAction* action) const
{
    const CMenuExItem* item = ItemOf(action);
    if (!item)
        return false;
    DrawItem(p, option, *item);
    return true;
}

void CMenuEx::DrawItem(QPainter& p, const QStyleOptionMenuItem& option, const CMenuExItem& item) const
{
    const QRect r = option.rect;
    const int left = r.left();
    const int top = r.top();
    // Right and bottom are exclusive edges here; QRect::right() would give one pixel less.
    const int right = r.left() + r.width();
    const int bottom = r.top() + r.height();
    const bool selected = option.state & QStyle::State_Selected;
    const bool disabled = !(option.state & QStyle::State_Enabled);
    const QColor textColour = ColorRefToQColor(selected ? m_clrSelectedText : m_clrText);

    FillSolid(p, r, m_clrBackground);
    // With the default icon width of 16 the grey band is 21 pixels wide and the text starts at 26.
    FillSolid(p, RectLTRB(left, top, left + m_nIconWidth + 5, bottom), MakeColorRef(210, 210, 210));
    const QRect textBox = RectLTRB(left + m_nIconWidth + 10, top, right, bottom);
    p.setFont(font());

    if (item.m_nID == 0) {
        // In an entry 10 high with top 0 the line takes rows 5 and 6. The return below keeps the
        // selection frame off separators.
        const int mid = top + (bottom - top) / 2;
        Draw3dRect(p, RectLTRB(textBox.left(), mid, right - 2, mid + 2), MakeColorRef(64, 0, 128),
            MakeColorRef(255, 255, 255));
        return;
    }
    if (selected) {
        p.fillRect(r, QColor(49, 106, 197));
        // The inner fill leaves one pixel of the darker blue as a frame. The selection covers the
        // grey band, so the tick or image has to be drawn after it.
        p.fillRect(r.adjusted(1, 1, -1, -1), QColor(193, 210, 238));
    }
    constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs | Qt::TextShowMnemonic;
    if (disabled) {
        p.setPen(ColorRefToQColor(GetSysColor(COLOR_BTNHIGHLIGHT)));
        p.drawText(textBox.translated(1, 1), kTextFlags, item.m_strText);
        p.setPen(ColorRefToQColor(GetSysColor(COLOR_BTNSHADOW)));
        p.drawText(textBox, kTextFlags, item.m_strText);
    } else {
        p.setPen(textColour);
        p.drawText(textBox.translated(0, 4), kTextFlags, item.m_strText);
    }

    const QRect box = RectLTRB(left, top, left + m_nIconWidth + 4, top + m_nIconHeight + 4);
    // The tick takes the place of the image: a checked entry doesn't show its picture.
    if (option.checked && disabled) {
        p.setPen(Qt::white);
        p.drawText(box.translated(1, 1), kCheckFlags, kCheckText);
        p.setPen(QColor(127, 127, 127));
        p.drawText(box, kCheckFlags, kCheckText);
    } else if (option.checked) {
        p.setPen(ColorRefToQColor(m_clrText));
        p.drawText(box.adjusted(2, 2, -2, -2), kCheckFlags, kCheckText);
    } else if (item.m_nImage >= 0 && item.m_pImageList
        && item.m_nImage < static_cast<int>(item.m_pImageList->size())) {
        // The index is checked against the root's list at each paint, so images may be added after
        // the menu is built.
        const QPixmap& image = (*item.m_pImageList)[static_cast<std::size_t>(item.m_nImage)];
        p.drawPixmap(left + 2, selected ? top + 1 : top + 2, disabled ? Blend25(image) : image);
    }
    // The arrow sits in the width MeasureItem added for it, so both must use kSubmenuExtra.
    if (item.m_nID == CMenuExItem::kSubmenuId)
        DrawSubmenuArrow(p, RectLTRB(right - kSubmenuExtra, top, right, bottom), textColour);
}
