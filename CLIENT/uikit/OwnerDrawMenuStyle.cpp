/*
 * Hands the sizing and drawing of a COwnerDrawMenu back to that menu and leaves everything else to
 * the base style. Each override casts the widget first or along with its other test; a null
 * result, for another widget or none, selects the base style's answer. Sizing and drawing an entry
 * both rely on CurrentEntry, so the menu must have filled the style option for that entry just
 * before the call.
 */
#include "OwnerDrawMenuStyle.h"

#include "OwnerDrawMenu.h"
#include "SystemColors.h"

#include <QPainter>
#include <QStyleOptionMenuItem>

namespace {

const COwnerDrawMenu* MenuOf(const QWidget* widget)
{
    return qobject_cast<const COwnerDrawMenu*>(widget);
}

} // namespace

COwnerDrawMenuStyle::COwnerDrawMenuStyle() = default;

int COwnerDrawMenuStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
    QStyleHintReturn* returnData) const
{
    // Greyed entries light up under the mouse too, as in the system menus.
    if (hint == SH_Menu_AllowActiveAndDisabled && MenuOf(widget))
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int COwnerDrawMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (MenuOf(widget)) {
        switch (metric) {
        case PM_MenuPanelWidth:
            return COwnerDrawMenu::kFrameWidth;
        // With no margins between frame and entries, the frame width alone separates them from the
        // menu's edge.
        case PM_MenuHMargin:
        case PM_MenuVMargin:
        case PM_MenuDesktopFrameWidth:
            return 0;
        default:
            break;
        }
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize COwnerDrawMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
    const QWidget* widget) const
{
    const COwnerDrawMenu* menu = MenuOf(widget);
    QSize measured;
    // The measured size is final and bypasses the base style, which would add its own spacing.
    // When EntrySize refuses the entry, the base style sizes it from the contents Qt passed in.
    if (type == CT_MenuItem && menu && menu->EntrySize(menu->CurrentEntry(), measured))
        return measured;
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

void COwnerDrawMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
    const QWidget* widget) const
{
    const COwnerDrawMenu* menu = MenuOf(widget);
    if (menu && element == CE_MenuItem) {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // A false result means the menu did not draw the entry, so control falls through to the
        // base style below. Sizing has the same fallback, which keeps an ordinary entry's size and
        // look consistent.
        if (item && menu->DrawEntry(*painter, *item, menu->CurrentEntry()))
            return;
    }
    if (menu && element == CE_MenuEmptyArea) {
        menu->DrawEmptyArea(*painter, option->rect);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void COwnerDrawMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
    const QWidget* widget) const
{
    const COwnerDrawMenu* menu = MenuOf(widget);
    if (menu && element == PE_PanelMenu) {
        painter->fillRect(option->rect, ColorRefToQColor(menu->MenuBackground()));
        return;
    }
    if (menu && element == PE_FrameMenu) {
        const QRect r = option->rect;
        // The background goes down first because the lines cover just the outermost pixel: with a
        // frame 3 pixels wide, 2 pixels of background remain inside the line.
        painter->fillRect(r, ColorRefToQColor(menu->MenuBackground()));
        const QColor shadow = ColorRefToQColor(GetSysColor(COLOR_BTNSHADOW));
        painter->fillRect(QRect(r.left(), r.top(), r.width(), 1), shadow);
        // QRect's bottom and right are the last pixels inside the rectangle, so these lines need
        // no minus one.
        painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), shadow);
        painter->fillRect(QRect(r.left(), r.top(), 1, r.height()), shadow);
        painter->fillRect(QRect(r.right(), r.top(), 1, r.height()), shadow);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
