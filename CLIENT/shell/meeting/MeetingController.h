#pragma once

#include "KeyedPtrList.h"
#include "MeetingLinks.h"
#include "MeetRoomRecord.h"
#include "WinTypes.h"

#include <QPointer>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CMeetRoomListDlg;
class CUserLists;
class CVideoMeetDlg;
class IMeetingHost;
class INotifyPopup;
class IPeerServices;
class QWidget;
struct MeetingApplyRecord;
struct MeetingDataRecord;
struct MeetingInviteRecord;
struct MeetingRecordHead;
struct UserRecord;

// Conference rooms of the main window: the lobby, the room windows (keyed by room id), the conference
// server's "VMT" records, the connection dialog and the conference links over the peer channel.
class CMeetingController {
public:
    // window parents the questions and has the rooms placed beside it; owner hears the peer channel's events;
    // users name an inviter; host is how the conference windows see the main window.
    CMeetingController(QWidget& window, HWND owner, const CUserLists& users, IPeerServices& peers, INotifyPopup& popup,
                       std::unique_ptr<IMeetingHost> host, MeetingLinks links);
    ~CMeetingController();

    void OpenList();
    CMeetRoomListDlg* List() const { return m_lobby; }
    void ForgetList(CMeetRoomListDlg* lobby);
    CVideoMeetDlg* OpenRoom(DWORD roomId, const char* name, const char* subject, const char* mcuAddress, int mcuPort,
                            int virtualPort);
    CVideoMeetDlg* FindRoom(DWORD roomId) const;
    CVideoMeetDlg* CurrentRoom() const { return FindRoom(m_currentRoom); }
    // The conference servers of the listed rooms.
    std::vector<std::string> RoomServers() const;
    // Shows a room window beside the main window; maximised, with the main window no longer on top, where
    // no side of the screen holds it.
    void PlaceRoomWindow(QWidget& room);
    void ForgetRoom(DWORD roomId, QWidget* window);
    const KeyedPtrList<QWidget>& Rooms() const { return m_rooms; }
    KeyedPtrList<QWidget>& Rooms() { return m_rooms; }
    // The rooms entered are the open room windows.
    int EnteredRoomCount() const { return static_cast<int>(m_rooms.size()); }
    // The result of the connection dialog (1, 2, 0), or -1 while another one runs.
    int RunNetworkWaitDialog(QWidget* parent, const char* address, int port, DWORD roomId);
    // The window that waits for the conference server connection (0 for none).
    void SetConnectWindow(HWND hWnd) { m_connectWindow = hWnd; }
    // Server events 51 (the conference server connection closed), 52 and 53 (its attempt ended), 62 (its
    // protocol answer).
    int OnMcuClosed();
    int OnMcuConnectResult(int connected);
    void OnMcuProtocol();
    bool IsJoinUnderWay() const { return m_joining != 0; }
    // The conference links over the peer channel: to the room's server and to a server on this machine.
    std::uint32_t OpenMcuConnection(std::uint32_t ip, int port, int peerShortId, DWORD roomId);
    int ConnectLocalMcu(int port);
    void CloseMcuLink(DWORD roomId);
    void CloseMcuConnection();
    int SendMcuHello(std::uint32_t value);
    void OnLinkEvent(std::uint32_t connId, int event, std::uint32_t value);
    std::uint32_t ServerLink() const { return m_mcuLink; }
    std::uint32_t LocalLink() const { return m_localMcuLink; }
    // Conference media that came on one conference link go on to the other; bytes is the whole datagram.
    void PassMedia(std::uint32_t connId, const char* bytes, int length);
    // A "VMT" record of the server: what the main window answers itself, what goes to the room window of its
    // conference. Answers that run a dialog come after the connection's handler returned, and so do the
    // records of the same conference that arrive meanwhile, in their order. 0 when a join was given up.
    int OnEvent(const MeetingRecordHead& record);
    // The user applied to enter the room: its host's answer is awaited.
    void NoteApplication(DWORD roomId);
    // The port a join announces as "disport": the local peer channel's.
    static int DisplayPort();
    // Answers to conference requests; false when the tid is no conference request's.
    bool OnAck(const char* tid);
    bool OnNak(const char* tid, int error);
    void EnterByRequest(DWORD roomId, const char* mcuAddress, int mcuPort);
    // A user's details came: every open room where the user is a member shows the new name; 1.
    int UpdateMember(const UserRecord& details);
    // A contact's remark changed: the conference windows where it is a member show it under the remark.
    void UpdateRemark(std::uint32_t uid, const char* remark);
    // Signing out: the lobby, the rooms and the connection dialog hear that the server link closed.
    void TellServerClosed();
    // The program ends or the user signs out, as they confirmed: the rooms are left without asking.
    void LeaveAll();
    // The configured conference server or one of the listed rooms' servers.
    bool IsKnownServer(const char* address) const;
    IMeetingHost& Host() { return *m_host; }

    // The rooms of the last list query, which the lobby rebuilds, and the port of a conference server on this
    // machine (0 for none).
    std::vector<MeetRoomRecord> m_roomList;
    int m_localMcuPort = 0;

private:
    int HandleEvent(const MeetingRecordHead& record);
    int OnSwitch(const MeetingDataRecord& record);
    void RunBacklog(DWORD roomId);
    // Connects to the room's conference server, joins and opens the window: 0 the wait was given up, 1 the join
    // could not be sent, 2 the window opened.
    int Join(DWORD roomId, const std::string& title, const std::string& note, const char* mcuAddress, int mcuPort,
             int virtualPort);
    int OnApplyAnswer(const MeetingApplyRecord& record);
    int OnInvite(const MeetingInviteRecord& record);

    QWidget& m_window;
    HWND m_owner;
    const CUserLists& m_users;
    IPeerServices& m_peers;
    INotifyPopup& m_popup;
    std::unique_ptr<IMeetingHost> m_host;
    MeetingLinks m_links;
    KeyedPtrList<QWidget> m_rooms;
    CMeetRoomListDlg* m_lobby = nullptr;
    HWND m_connectWindow = 0;
    // Records of conferences whose earlier record waits to run its dialog, oldest first.
    std::map<DWORD, std::deque<std::vector<char>>> m_backlog;
    std::set<DWORD> m_appliedRooms;
    int m_joining = 0;
    std::uint32_t m_mcuLink = 0;
    std::uint32_t m_localMcuLink = 0;
    DWORD m_currentRoom = 0;
    // Set while an open room window took the whole screen and the main window stopped staying on top.
    int m_loweredForRoom = 0;
    QPointer<QWidget> m_recentRoom;
};
