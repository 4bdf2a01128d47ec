#include "ClientSettings.h"
#include "MainDlg.h"
#include "MainRequests.h"
#include "LoginRequests.h"
#include "MediaController.h"
#include "PeerEventController.h"
#include "ServerConnection.h"
#include "ServerDispatch.h"
#include "ServerFields.h"
#include "SessionState.h"
#include "TimerSource.h"
#include "TrayController.h"
#include "UserLinkController.h"
#include "UserSettings.h"

// One case per timer id; an id the main window does not know is left to the skinned dialog.
void CMainDlg::OnTimer(UINT_PTR nIDEvent)
{
    switch (nIDEvent) {
    case TIMER_WAITING_BLINK:
        OnBlinkTimer();
        break;
    case TIMER_RECONNECT:
        Reconnect();
        ++m_nReconnectAttempts;
        if (m_bOnline == 1)
            KillTimer(TIMER_RECONNECT);
        break;
    case TIMER_KEEPALIVE:
        OnKeepAliveTimer();
        break;
    case TIMER_STRANGER_QUERY:
        if (m_bOnline == 1)
            m_userLinks->QueryFirstStrangerStatus();
        break;
    case TIMER_RELEASE_HELD:
        OnReleaseHeldTimer();
        break;
    case TIMER_PEER_CHANNEL:
        KillTimer(TIMER_PEER_CHANNEL);
        m_pPeers->StartChannel(g_dwLoginUid, GetSafeHwnd());
        break;
    case TIMER_HOT_KEYS:
        KillTimer(TIMER_HOT_KEYS);
        m_trayControl->RegisterShowHotKeys();
        break;
    case TIMER_TRAY_CLICK:
        m_trayControl->OnClickTimer();
        break;
    case TIMER_LOGIN_SETTLED:
        KillTimer(TIMER_LOGIN_SETTLED);
        CopySignTexts();
        m_bLoginSettled = 1;
        break;
    case TIMER_PEER_KEEPALIVE:
        m_peerEvents->KeepAliveDirectPeers();
        break;
    case TIMER_PEER_LINKS:
        m_pPeers->CloseIdlePeerLinks();
        m_trayControl->RegisterHotKeys();
        m_media->PublishMediaRoutes();
        break;
    case TIMER_IDLE_CHECK:
        CheckIdle();
        break;
    case TIMER_EDGE_CHECK:
        CheckEdgeDock();
        break;
    case TIMER_LOCAL_RELOGIN_CHECK:
        OnLocalReloginCheck();
        break;
    default:
        break;
    }
}

void CMainDlg::OnBlinkTimer()
{
    g_bBlinkPhase = !g_bBlinkPhase;
    if (m_waitingItems.empty()) {
        KillTimer(TIMER_WAITING_BLINK);
        LightNoticeButton(false);
        ShowTrayStatus();
        return;
    }
    LightNoticeButton(NoticeWaits() && g_bBlinkPhase);
    const WaitingItem& first = *m_waitingItems.front();
    bool blinks = false;
    if (WaitingItemBlinksByKind(first))
        blinks = true;
    else if (first.kind == WAITING_KIND_GROUP_MESSAGE)
        blinks = m_pGroups->Exists() && m_pGroups->FindCluster(first.groupMajor, first.groupMinor);
    else
        blinks = FindContactOrStranger(first.uid) != nullptr;
    m_pTray->SetIcon(blinks && g_bBlinkPhase ? TrayIconKind::Online : TrayIconKind::Blank);
    BlinkWaitingContacts(g_bBlinkPhase);
}

void CMainDlg::OnKeepAliveTimer()
{
    if (m_bOnline != 1) {
        KillTimer(TIMER_KEEPALIVE);
        return;
    }
    const bool silent = GetTickCount() - m_dwLastServerReply > SERVER_SILENCE_LIMIT;
    if (silent || !SendEcho()) {
        CloseServerSocket();
        GoOffline();
    }
}

void CMainDlg::OnReleaseHeldTimer()
{
    KillTimer(TIMER_RELEASE_HELD);
    m_storedLists.CloseListStore(0);
    SetTextParam(g_dwLoginUid, "login_time", g_szServerTime);
    SetServerReady(1);
    // The contacts' presence is known before the held texts, calls and notices are shown.
    FlushHeldPresence();
    FlushHeldMessages();
}
