#pragma once

// Choosing from a popup menu as a user does, with the keys: the menu runs its own loop once shown, so the
// choice is queued before whatever opens it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace vortest {

// Chooses the entry with this text from the next popup menu that comes up.
inline void ChooseFromNextPopup(const QString& text)
{
    QTimer::singleShot(0, [text] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        ADD_FAILURE() << "no entry " << text.toStdString();
        menu->close();
    });
}

} // namespace vortest
