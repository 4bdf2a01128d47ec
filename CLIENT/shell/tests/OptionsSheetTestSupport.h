#pragma once

// The options sheet as a user reaches it: the main window's menu button, then "系统参数".

#include "MainWindowTestSupport.h"
#include "SetSheet.h"

#include <QTimer>

#include <functional>

namespace shelltest {

// Opens the sheet, lets act work on it while it runs (a sheet act leaves open is cancelled) and returns once
// it has closed.
inline void RunOptionsSheet(CMainDlg& main, const std::function<void(CSetSheet&)>& act)
{
    bool seen = false;
    // The sheet opens once the menu has closed; a poll finds it in its own event loop.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* sheet = qobject_cast<CSetSheet*>(QApplication::activeModalWidget());
        if (!sheet || seen)
            return;
        seen = true;
        poll.stop();
        act(*sheet);
        if (sheet->isVisible())
            sheet->reject();
    });
    poll.start();
    ChooseFromMainMenu(main, QStringLiteral("系统参数"));
    ASSERT_TRUE(WaitFor([&] { return seen && !QApplication::activeModalWidget(); }));
    RunQueued();
}

} // namespace shelltest
