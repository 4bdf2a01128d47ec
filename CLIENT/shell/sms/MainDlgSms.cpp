/*
 * Keeps to one short-message record window: while m_pSmsRecordDlg is set, that window is brought
 * forward, otherwise a new one is filled, remembered and shown.
 */
#include "MainDlg.h"

#include "SmsRecordDlg.h"

CSmsRecordDlg* CMainDlg::OpenSmsRecords()
{
    if (m_pSmsRecordDlg) {
        m_pSmsRecordDlg->showNormal();
        m_pSmsRecordDlg->raise();
        m_pSmsRecordDlg->activateWindow();
        return m_pSmsRecordDlg;
    }
    auto* window = new CSmsRecordDlg;
    window->SetMainWnd(this);
    window->OnInitDialog();
    m_pSmsRecordDlg = window;
    window->show();
    return window;
}

CSmsRecordDlg* CMainDlg::SmsRecordWindow() const
{
    return m_pSmsRecordDlg;
}
