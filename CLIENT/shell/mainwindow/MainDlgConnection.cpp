#include "DiscussController.h"
#include "MainDlg.h"
#include "MeetingController.h"
#include "PresenceController.h"
#include "ServerConnection.h"
#include "TrayController.h"

void CMainDlg::ShowTrayStatus()
{
    m_pTray->SetIcon(m_bOnline ? CTrayController::IconForStatus(m_ownUser.status) : TrayIconKind::Offline);
}

void CMainDlg::ApplySignedInStatus()
{
    m_bOnline = 1;
    m_presence->ApplyOwnStatus();
}

void CMainDlg::CloseAllDiscussions()
{
    m_discussions->QuitAll();
    m_meetings->TellServerClosed();
    CloseMcuServer();
}
