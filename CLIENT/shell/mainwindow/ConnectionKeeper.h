#pragma once

#include "MainTimers.h"
#include "ReloginHandshake.h"
#include "WinTypes.h"

#include <functional>

class INotifyPopup;
class QString;
struct LoginAckRecord;
struct ServerRedirectRecord;
struct UserRecord;

// What the keeper asks of the main window; the main window fills each.
struct ConnectionKeeperHooks {
    std::function<void(UINT_PTR, UINT)> setTimer;
    std::function<void(UINT_PTR)> killTimer;
    std::function<bool()> online;
    // The window offline and unsettled, the own presence shown with the status in the tray and the header.
    std::function<void(const char*)> wentOffline;
    // A new login is on its way: the window waits for it to settle again.
    std::function<void()> loginUnsettled;
    // Every chat window stops the files with a peer who is gone.
    std::function<void()> stopTransfers;
    // Each contact and stranger changed by mark and shown so; the media routes published again.
    std::function<void(const std::function<void(UserRecord&)>& mark)> markUsers;
    std::function<void()> showGroupsOffline;
    // The peer links, the discussions and the group file sends closed.
    std::function<void()> closeSessions;
    std::function<void()> signedIn;
    std::function<void()> resumeLists;
    // The text in a message box; the program ends once the user closed it.
    std::function<void(const QString&)> tellAndShutDown;
};

// The main window's connection after the login: its loss, the reconnection every RECONNECT_PERIOD and the
// relogin on the new connection. It owns the reconnect and relogin state; the main window's timers come here.
class CConnectionKeeper {
public:
    // The connections it opens report to window.
    CConnectionKeeper(HWND window, INotifyPopup& popup, ConnectionKeeperHooks hooks);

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
    void CheckLocalRelogin();
    // "网络故障, 稍后将重新连接。" in the notification popup.
    void ShowNetworkNotice();
    // 1 when the acknowledged relogin must not be applied.
    int CheckRelogin(const LoginAckRecord& record);

    HWND m_window;
    INotifyPopup& m_popup;
    ConnectionKeeperHooks m_hooks;
    CReloginHandshake m_handshake;
    DWORD m_nReconnectPeriod = RECONNECT_PERIOD;
};
