/*
 * Runs one modal dial pad at a time, m_pDialPad being valid during exec(), and opens call windows
 * through OpenChatWindow.
 */
#include "MainDlg.h"

#include "CallDialDlg.h"

void CMainDlg::OnDialPad()
{
    if (m_pDialPad) {
        m_pDialPad->raise();
        return;
    }
    CCallDialDlg dialPad(*this, this);
    m_pDialPad = &dialPad;
    dialPad.exec();
    m_pDialPad = nullptr;
}

CChatDlg* CMainDlg::OpenCallWindow(UserRecord* user)
{
    return OpenChatWindow(user, nullptr, true);
}
