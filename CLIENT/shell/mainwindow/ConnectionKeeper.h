#pragma once

#include "MainTimers.h"
#include "ReloginHandshake.h"
#include "WinTypes.h"

class CMainDlg;
class INotifyPopup;
struct LoginAckRecord;
struct ServerRedirectRecord;

// The main window's connection after the login: its loss, the reconnection every RECONNECT_PERIOD and the
// relogin on the new connection. It owns the reconnect and relogin state; the main window's timers come here.
class CConnectionKeeper {
public:
    CConnectionKeeper(CMainDlg& main, INotifyPopup& popup);

    // The connection is gone: the window shows everyone offline and reconnecting waits for the relogin check.
    // A connection lost while signed in, not left by the user's choice, is told in the network popup.
    void GoOffline();
    int Reconnect();
    void OnConnectFailed();
    // The transport is ready on a new connection: the relogin is sent.
    void OnTransportReady();
    void OnServerRedirect(const ServerRedirectRecord& record);
    int OnReloginAck(const LoginAckRecord& record);
    // A refused relogin ends the reconnection.
    void OnReloginRefused();
    void OnLoggedInElsewhere();
    // No reconnection until the user picks a status again, or at all.
    void StayOffline();
    void SetManualOffline(bool on) { m_handshake.SetManualOffline(on); }
    bool ManualOffline() const { return m_handshake.ManualOffline(); }
    // A sign of life from the server.
    void NoteServerReply();
    DWORD LastServerReply() const { return m_handshake.LastServerReply(); }
    int ReconnectAttempts() const { return m_handshake.ReconnectAttempts(); }

    void OnReconnectTimer();
    // 1 when it ended the program.
    int OnLocalReloginCheck();
    // The keep-alive echo; a silent server or a failed echo counts as a lost connection.
    void OnKeepAliveTimer();

private:
    // Signing out: every chat window stops the files with a peer who is gone.
    void StopAllTransfers();
    void MarkAllUsersOffline();
    void CheckLocalRelogin();
    // "网络故障, 稍后将重新连接。" in the notification popup.
    void ShowNetworkNotice();
    // 1 when the acknowledged relogin must not be applied.
    int CheckRelogin(const LoginAckRecord& record);

    CMainDlg& m_main;
    INotifyPopup& m_popup;
    CReloginHandshake m_handshake;
    DWORD m_nReconnectPeriod = RECONNECT_PERIOD;
};
