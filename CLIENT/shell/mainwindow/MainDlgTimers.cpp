/*
 * Turns the main window's timer ticks into calls on the controllers that do the work. Cases that
 * call KillTimer first run once per SetTimer; the others leave their timer running as far as this
 * switch goes. OnReleaseHeldTimer ends the hold on incoming items after login, and its steps
 * depend on their order.
 */
#include "ClientSettings.h"
#include "EdgeDock.h"
#include "ConnectionKeeper.h"
#include "MainDlg.h"
#include "MainRequests.h"
#include "LoginRequests.h"
#include "MainTimers.h"
#include "MediaController.h"
#include "PeerEventController.h"
#include "PresenceController.h"
#include "ServerConnection.h"
#include "ServerDispatch.h"
#include "ServerFields.h"
#include "SessionState.h"
#include "TimerSource.h"
#include "TrayController.h"
#include "UserLinkController.h"
#include "UserSettings.h"
#include "WaitingQueue.h"

// One case per timer id; an id the main window does not know is left to the skinned dialog.
void CMainDlg::OnTimer(UINT_PTR nIDEvent)
{
    switch (nIDEvent) {
    case TIMER_WAITING_BLINK:
        m_ctl.waiting->OnBlinkTimer();
        break;
    case TIMER_RECONNECT:
        m_ctl.connection->OnReconnectTimer();
        break;
    case TIMER_KEEPALIVE:
        m_ctl.connection->OnKeepAliveTimer();
        break;
    case TIMER_STRANGER_QUERY:
        // While m_bOnline is not 1 the tick passes without a query, and the timer stays set for
        // the next one.
        if (m_bOnline == 1)
            m_ctl.userLinks->QueryFirstStrangerStatus();
        break;
    case TIMER_RELEASE_HELD:
        OnReleaseHeldTimer();
        break;
    case TIMER_PEER_CHANNEL:
        // A window timer repeats until killed, so without this the channel would be started again
        // on each tick.
        KillTimer(TIMER_PEER_CHANNEL);
        m_pPeers->StartChannel(g_dwLoginUid, GetSafeHwnd());
        break;
    case TIMER_HOT_KEYS:
        KillTimer(TIMER_HOT_KEYS);
        m_ctl.trayControl->RegisterShowHotKeys();
        break;
    case TIMER_TRAY_CLICK:
        m_ctl.trayControl->OnClickTimer();
        break;
    case TIMER_LOGIN_SETTLED:
        KillTimer(TIMER_LOGIN_SETTLED);
        // The texts are copied before m_bLoginSettled is set, so code that sees the flag finds the
        // copy done.
        CopySignTexts();
        m_bLoginSettled = 1;
        break;
    case TIMER_PEER_KEEPALIVE:
        m_ctl.peerEvents->KeepAliveDirectPeers();
        break;
    case TIMER_PEER_LINKS:
        m_pPeers->CloseIdlePeerLinks();
        // This runs on every tick, so it has to bear repeated calls, unlike RegisterShowHotKeys
        // above, which follows a KillTimer.
        m_ctl.trayControl->RegisterHotKeys();
        m_ctl.media->PublishMediaRoutes();
        break;
    case TIMER_IDLE_CHECK:
        m_ctl.presence->CheckIdle();
        break;
    case TIMER_EDGE_CHECK:
        m_ctl.edgeDock->Check();
        break;
    case TIMER_LOCAL_RELOGIN_CHECK:
        m_ctl.connection->OnLocalReloginCheck();
        break;
    default:
        break;
    }
}

void CMainDlg::OnReleaseHeldTimer()
{
    KillTimer(TIMER_RELEASE_HELD);
    m_storedLists.CloseListStore(0);
    SetTextParam(g_dwLoginUid, "login_time", g_szServerTime);
    // The ready state is set before the two flushes, so whatever they set off already finds it.
    SetServerReady(1);
    // The contacts' presence is known before the held texts, calls and notices are shown.
    FlushHeldPresence();
    FlushHeldMessages();
}
