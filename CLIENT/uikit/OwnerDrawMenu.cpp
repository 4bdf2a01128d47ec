/*
 * Bridges Qt's menu layout and painting to the measuring and painting hooks that a subclass
 * supplies. Before Qt sizes or draws an entry it fills a style option, and that step records the
 * entry in m_current; the menu's private style then reads it back and calls EntrySize or
 * DrawEntry. Command ids travel as action data, with 0 meaning no command.
 */
#include "OwnerDrawMenu.h"

#include "OwnerDrawMenuStyle.h"
#include "SystemColors.h"

#include <QPainter>

COwnerDrawMenu::COwnerDrawMenu(QWidget* parent)
    : QMenu(parent)
{
    // setStyle does not take ownership, so the style is made a child of the menu and is deleted
    // with it.
    auto* style = new COwnerDrawMenuStyle;
    style->setParent(this);
    setStyle(style);
    // Every separator shows, as in the system menus.
    setSeparatorsCollapsible(false);
    connect(this, &QMenu::triggered, this, [this](QAction* action) {
        if (const UINT id = CommandOf(action))
            emit MenuCommand(static_cast<int>(id));
    });
}

int COwnerDrawMenu::TrackPopupMenu(const QPoint& globalPos)
{
    // A choice also fires triggered while exec runs, so a nonzero id has already gone out as
    // MenuCommand when this returns.
    return static_cast<int>(CommandOf(exec(globalPos)));
}

UINT COwnerDrawMenu::CommandOf(const QAction* action)
{
    return action ? action->data().toUInt() : 0;
}

QAction* COwnerDrawMenu::FindCommand(UINT id) const
{
    if (id == 0)
        return nullptr;
    // Depth-first, and the first match wins when an id occurs twice. Entries that open a submenu
    // never match themselves, and only submenus of this class are searched.
    for (QAction* action : actions()) {
        if (!action->isSeparator() && !action->menu() && CommandOf(action) == id)
            return action;
        if (const auto* sub = qobject_cast<const COwnerDrawMenu*>(action->menu())) {
            if (QAction* found = sub->FindCommand(id))
                return found;
        }
    }
    return nullptr;
}

bool COwnerDrawMenu::CheckMenuItem(UINT id, bool checked)
{
    QAction* action = FindCommand(id);
    if (!action)
        return false;
    action->setCheckable(true);
    action->setChecked(checked);
    return true;
}

bool COwnerDrawMenu::EnableMenuItem(UINT id, bool enabled)
{
    QAction* action = FindCommand(id);
    if (!action)
        return false;
    action->setEnabled(enabled);
    return true;
}

bool COwnerDrawMenu::SetMenuDefaultItem(UINT id)
{
    QAction* action = FindCommand(id);
    // FindCommand also looks in submenus, but the default entry must be this menu's own, so a
    // submenu's entry gives false.
    if (!action || !actions().contains(action))
        return false;
    setDefaultAction(action);
    return true;
}

bool COwnerDrawMenu::EntrySize(const QAction* action, QSize& size) const
{
    if (!action || !MeasureEntry(action, size))
        return false;
    // The system widens every owner-drawn entry by the width of a check mark.
    size.rwidth() += kMenuCheckWidth;
    return true;
}

bool COwnerDrawMenu::DrawEntry(QPainter& p, const QStyleOptionMenuItem& option, const QAction* action) const
{
    if (!action)
        return false;
    // Pen, font or clip changes made by PaintEntry must not leak into the next entry.
    p.save();
    const bool drawn = PaintEntry(p, option, action);
    p.restore();
    return drawn;
}

void COwnerDrawMenu::DrawEmptyArea(QPainter& p, const QRect& rect) const
{
    p.fillRect(rect, ColorRefToQColor(MenuBackground()));
}

void COwnerDrawMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    QMenu::initStyleOption(option, action);
    m_current = action;
}
