#pragma once

#include <QPointer>

class CMainDlg;
class CSmsRecordDlg;

// The one short-message record window of the main window: raised when it exists, else made. The window has
// no parent; it ends with this.
class CSmsController {
public:
    explicit CSmsController(CMainDlg& main);
    ~CSmsController();

    CSmsRecordDlg* Open();
    CSmsRecordDlg* Window() const;

private:
    CMainDlg& m_main;
    QPointer<CSmsRecordDlg> m_window;
};
