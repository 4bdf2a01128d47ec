#include "SmsController.h"

#include "SmsRecordDlg.h"

CSmsController::CSmsController(CMainDlg& main) : m_main(main)
{
}

CSmsController::~CSmsController()
{
    delete m_window;
}

CSmsRecordDlg* CSmsController::Open()
{
    if (m_window) {
        m_window->showNormal();
        m_window->raise();
        m_window->activateWindow();
        return m_window;
    }
    auto* window = new CSmsRecordDlg;
    window->SetMainWnd(&m_main);
    window->OnInitDialog();
    m_window = window;
    window->show();
    return window;
}

CSmsRecordDlg* CSmsController::Window() const
{
    return m_window;
}
