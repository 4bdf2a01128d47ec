#pragma once

// The contact tree's context menu as a user reaches it: a right click on an item, then a click on an entry.

#include "ContactTreeCtrl.h"
#include "MainDlg.h"
#include "MenuXP.h"
#include "TreeMenuController.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>

namespace shelltest {

inline QPoint TreeItemCentre(CMainDlg& main, HTREEITEM item)
{
    CContactTreeCtrl& tree = *main.Tree();
    tree.scrollTo(tree.Model().IndexOf(item));
    return tree.GetItemRect(item, true).center();
}

// The right mouse button on the item, as the window system reports it: the press, then the context menu.
inline CMenuXP* RightClickTreeItem(CMainDlg& main, HTREEITEM item)
{
    CContactTreeCtrl& tree = *main.Tree();
    const QPoint at = TreeItemCentre(main, item);
    QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree.viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree.viewport(), &event);
    return main.TreeMenus().ContactTreeMenu();
}

// A right click on the item and a click on the entry (of its submenu when one is named); the command runs
// once the menu has closed, from the event loop.
inline void ChooseFromTreeMenu(CMainDlg& main, HTREEITEM item, const QString& entry, const QString& subEntry = {})
{
    CMenuXP* menu = RightClickTreeItem(main, item);
    ASSERT_NE(menu, nullptr);
    QMenu* target = menu;
    QString text = entry;
    if (!subEntry.isEmpty()) {
        QAction* opener = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == entry)
                opener = action;
        }
        ASSERT_NE(opener, nullptr) << entry.toStdString();
        target = opener->menu();
        text = subEntry;
    }
    for (QAction* action : target->actions()) {
        if (action->text() == text && !action->isSeparator()) {
            action->trigger();
            menu->close();
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            return;
        }
    }
    FAIL() << "no entry " << text.toStdString();
}

} // namespace shelltest
