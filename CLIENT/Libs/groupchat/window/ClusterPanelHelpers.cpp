/*
 * Draws the frame and title band of a side panel and opens command menus without blocking, handing
 * the picked command back through a callback after the opening call has returned.
 */
#include "ClusterPanelHelpers.h"

#include "MenuXP.h"

#include <QPainter>
#include <QWidget>

void PaintPanelBand(QWidget& panel, const QString& title)
{
    QPainter painter(&panel);
    painter.fillRect(panel.rect(), QColor(0xDE, 0xE7, 0xFF));
    painter.setPen(QColor(0x39, 0x8E, 0xCE));
    painter.setBrush(Qt::white);
    // The pen also paints the right and bottom edge of the rectangle, so both move in by one pixel
    // to stay inside the widget.
    painter.drawRoundedRect(panel.rect().adjusted(0, 0, -1, -1), 5, 5);
    QLinearGradient band(0, 0, 0, kPanelBandHeight);
    band.setColorAt(0, QColor(0xF4, 0xF8, 0xFF));
    band.setColorAt(1, QColor(0xC6, 0xD7, 0xF7));
    painter.fillRect(QRect(1, 1, panel.width() - 2, kPanelBandHeight - 1), band);
    QFont bold = panel.font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(Qt::black);
    painter.drawText(QRect(6, 0, panel.width() - 6, kPanelBandHeight), Qt::AlignVCenter | Qt::AlignLeft, title);
}

void PopUpCommandMenu(QWidget& owner, const std::vector<std::pair<int, QString>>& entries, int checked,
                      const QPoint& at, std::function<void(int)> chosen)
{
    auto* menu = new CMenuXP(&owner);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->m_clrSelectedBar = RGB(102, 153, 255);
    for (const auto& [id, text] : entries) {
        if (id == 0)
            menu->AppendSeparator();
        else
            menu->AppendItem(static_cast<UINT>(id), text);
    }
    if (checked)
        menu->CheckMenuItem(static_cast<UINT>(checked), true);
    // The owner is the context of the connection, so Qt drops the callback if the owner is
    // destroyed while the menu is open.
    QObject::connect(menu, &QMenu::triggered, &owner, [chosen = std::move(chosen)](QAction* action) {
        chosen(static_cast<int>(COwnerDrawMenu::CommandOf(action)));
    });
    menu->popup(at);
}
