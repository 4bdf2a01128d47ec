#pragma once

#include "ChatNotify.h"
#include "WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class QWidget;

// The main window tells the current room's window about its conference link (wParam the event: 1 link
// connected, 2 failed, 5 closed, 20 the server answered the UDP login).
constexpr UINT WM_MCU_LOGIN_RESULT = 0x46C;
constexpr int MCU_LINK_CONNECTED = 1;
constexpr int MCU_LINK_FAILED = 2;
constexpr int MCU_LINK_CLOSED = 5;
constexpr int MCU_LINK_LOGGED_IN = 20;
// Notices of a room's screen pages (wParam 11 ready, 12 closing, 13 new size): WM_AVWND_NOTIFY, which
// the chat windows' screen pages send as well.

// The peer short id a conference server listens on.
constexpr int MCU_SHORT_ID = 21;

// What a conference window asks of the main window that opened it. User-interface thread only.
class IMeetingHost {
public:
    virtual ~IMeetingHost() = default;

    virtual std::uint32_t OwnUid() const = 0;
    // Display names (GBK); an unknown user's details are asked for and its uid stands in meanwhile.
    virtual std::string OwnDisplayName() = 0;
    virtual std::string UserDisplayName(std::uint32_t uid) = 0;
    // 1 while signed in to the main server.
    virtual bool IsOnline() const = 0;

    // The media hub's streams of a room (see CMainDlg's wrappers).
    virtual int AddAvRelayStream(DWORD roomId, DWORD peerUid, HWND window, const RECT& localRect,
                                 const RECT& remoteRect, DWORD local, DWORD send, DWORD preview) = 0;
    virtual int AddAvRelaySource(DWORD roomId, DWORD peerUid, DWORD send) = 0;
    virtual int RemoveAvRelayStream(DWORD roomId, DWORD peerUid, DWORD local) = 0;
    virtual int RemoveAvRelaySource(DWORD roomId, DWORD peerUid, DWORD send) = 0;
    // Moves a stream's pictures (under the hub's lock); the received video bytes since the last call.
    virtual void SetVideoRect(DWORD roomId, DWORD peerUid, const RECT& localRect, const RECT& remoteRect, DWORD local,
                              HWND window) = 0;
    virtual DWORD TakeVideoBytes(DWORD roomId, DWORD peerUid, DWORD send) = 0;

    // The conference links: the local one (0 when no local port is set) and the one to the conference
    // server, which replaces any earlier one; its id, or 0.
    virtual int LocalMcuPort() const = 0;
    virtual int ConnectLocalMcu(int port) = 0;
    virtual std::uint32_t OpenMcuConnection(std::uint32_t ip, int port, int peerShortId, std::uint32_t roomId) = 0;
    // The UDP login (control datagram type 1 carrying value) on the current conference-server link.
    virtual int SendMcuHello(std::uint32_t value) = 0;
    virtual void CloseMcuConnection() = 0;
    virtual void CloseMcuLink(std::uint32_t roomId) = 0;

    // The window of the room goes: the main window forgets it and the current room.
    virtual void ForgetMeetingWindow(std::uint32_t roomId, QWidget* window) = 0;
    // A command of the main window (the about box, 40004).
    virtual void PostMainCommand(unsigned id) = 0;
    virtual void OpenAvWizard(QWidget* parent) = 0;
    virtual void OpenAudioSettings(QWidget* parent) = 0;

    // The invite dialog: the uids chosen (at most limit, never 0 or the own uid), empty when cancelled.
    virtual std::vector<std::uint32_t> RunInviteDialog(QWidget* parent, int limit) = 0;
    // Starts the peer address exchange with a member (a "PTP" go datagram).
    virtual void StartPeerExchange(std::uint32_t uid) = 0;
    // The member's direct address (network byte order) and port when the main window knows one.
    virtual bool DirectAddressOf(std::uint32_t, DWORD&, int&) { return false; }
    // Makes sure a direct peer link to the member at the address exists (CMainDlg::SendMcuData): its id, or 0.
    virtual DWORD SendMcuData(DWORD, int, DWORD, int, int) { return 0; }

    // Whiteboard slices (text), shared screens and recordings of a room; a host without them does nothing.
    // uid 0 sends to the whole room; 0 when nothing went out.
    virtual int SendMeetingDataToPeer(DWORD, DWORD, int, const char*, int, int, int) { return 0; }
    // Screens: direction 1 sends the local screen to the uid (0: the room), 0 draws the uid's into window.
    virtual int AddScreenReceiver(DWORD, DWORD, HWND, const RECT&, DWORD) { return 0; }
    virtual int RemoveScreenReceiver(DWORD, DWORD, DWORD) { return 0; }
    virtual int SetScreenSource(DWORD, DWORD, const RECT&, DWORD) { return 0; }
    virtual void SetScreenReceiverValue(DWORD, DWORD, DWORD, DWORD) {}
    virtual int QueryChunkSender(DWORD, DWORD, int) { return 0; }
    // A recording's start (on 1, path and name) or stop, for one stream.
    virtual int ForwardRecordData(DWORD, DWORD, int, const char*, const char*) { return 0; }
    // Enlarged and full-screen videos: a stream's drawing place, and whether the hub keeps the picture's
    // aspect; false when the stream is not there.
    virtual bool FindVideoEntry(DWORD, DWORD, DWORD, HWND*, RECT*, RECT*) { return false; }
    virtual void SetVideoKeepAspect(DWORD, DWORD, DWORD, DWORD) {}
    // The mixer volumes (the position, with the range in minimum and maximum) and the user detail window.
    virtual DWORD GetMicVolume(DWORD& minimum, DWORD& maximum)
    {
        minimum = maximum = 0;
        return 0;
    }
    virtual DWORD GetSpeakerVolume(DWORD& minimum, DWORD& maximum)
    {
        minimum = maximum = 0;
        return 0;
    }
    virtual void SetMicVolume(DWORD) {}
    virtual void SetSpeakerVolume(DWORD) {}
    virtual void OpenUserDetails(std::uint32_t) {}
};
