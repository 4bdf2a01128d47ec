/*
 * Keeps the main window's side of conferences: the room window and its place on the screen, the
 * room list window, and the links to the remote and the local conference server. OpenVideoMeeting
 * admits one room at a time and ForgetMeetingWindow undoes its registration. A link id of 0 stands
 * for no link. Ids are cleared before their link is closed, and PublishMediaRoutes follows each
 * change of a link id or of the room windows, so that the routes match the new state.
 */
#include "MainDlg.h"

#include "UserRecord.h"

#include "BinaryDatagram.h"
#include "ClientSettings.h"
#include "GbkText.h"
#include "MeetRoomListDlg.h"
#include "MessageBoxes.h"
#include "RoomPlacement.h"
#include "VideoMeetDlg.h"

#include <QLoggingCategory>
#include <QScreen>

#include <arpa/inet.h>


Q_LOGGING_CATEGORY(lcMainMeeting, "vorlan.main.meeting")

namespace {

// The literal is UTF-8 and the room word is GBK, so each is decoded by itself before they are
// joined.
QString RoomText(const char* utf8)
{
    return QString::fromUtf8(utf8).arg(GbkToQString(MeetingRoomWord));
}

// The least size at which the room's columns stay usable.
constexpr QSize kLeastRoomSize(480, 360);

} // namespace

void CMainDlg::PlaceRoomWindow(QWidget& room)
{
    QScreen* on = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!on) {
        room.showMaximized();
        return;
    }
    const QRect work = on->availableGeometry();
    const QSize least = room.minimumSizeHint().expandedTo(kLeastRoomSize);
    // A hidden main window is passed as an empty rectangle, as there is nothing on the screen to
    // place the room beside.
    const QRect place = RoomWindowPlace(work, isVisible() ? frameGeometry() : QRect(), least);
    if (place == work) {
        // No room beside: the main window gives up staying on top while the room is open, unless the user
        // asked for it to stay on top always.
        if (isVisible() && !g_Settings.bAlwaysOnTop && IsTopMost()) {
            // The flag records that the topmost state was taken away here; ForgetMeetingWindow
            // gives it back on the strength of that flag alone.
            SetTopMost(false);
            m_bLoweredForRoom = 1;
        }
        room.showMaximized();
        return;
    }
    room.show();
    // The frame is known once the window is shown; the place holds the frame too.
    const QRect frame = room.frameGeometry();
    const QRect inner = room.geometry();
    // resize() takes the size without the frame, so the frame's share is subtracted: in a place
    // 1000 wide, with a frame 16 wider than the inside, the room is made 984 wide.
    room.resize(place.width() - (frame.width() - inner.width()), place.height() - (frame.height() - inner.height()));
    room.move(place.topLeft());
}

void CMainDlg::OpenMeetingList()
{
    if (m_pMeetRoomList) {
        m_pMeetRoomList->showNormal();
        m_pMeetRoomList->raise();
        m_pMeetRoomList->activateWindow();
        return;
    }
    // The window has no parent to delete it: its closeEvent schedules its own deletion, and
    // ForgetMeetingList has to clear this pointer.
    m_pMeetRoomList = new CMeetRoomListDlg(*this);
    m_pMeetRoomList->show();
}

void CMainDlg::ForgetMeetingList(CMeetRoomListDlg* lobby)
{
    // The comparison keeps a late call for an old list window from wiping the pointer to a newer
    // one.
    if (m_pMeetRoomList == lobby)
        m_pMeetRoomList = nullptr;
}

CVideoMeetDlg* CMainDlg::FindMeetingWindow(DWORD roomId) const
{
    // Null also when the window under that key is not a room window.
    return dynamic_cast<CVideoMeetDlg*>(KeyedListFind(&m_meetWindows, roomId));
}

// A room that is already open is brought to the front, a different open room refuses the call with
// a box, and otherwise a window is created. Null means that no window was opened.
CVideoMeetDlg* CMainDlg::OpenVideoMeeting(DWORD roomId, const char* name, const char* subject,
                                          const char* mcuAddress, int mcuPort, int virtualPort)
{
    if (CVideoMeetDlg* existing = FindMeetingWindow(roomId)) {
        m_currentRoom = roomId;
        m_recentMeeting = existing;
        existing->show();
        existing->raise();
        existing->activateWindow();
        return existing;
    }
    if (!m_meetWindows.empty()) {
        MainMessageBox(RoomText("您不能同时进入多个%1。"), MB_OK);
        return nullptr;
    }
    auto* room = new CVideoMeetDlg(MeetingHost());
    room->roomId = roomId;
    room->roomName = name ? name : "";
    room->roomSubject = subject ? subject : "";
    if (mcuAddress && *mcuAddress)
        GbkSafeCopy(room->mcuAddress, sizeof room->mcuAddress, mcuAddress);
    room->mcuPort = static_cast<std::uint32_t>(mcuPort);
    room->mcuVport = static_cast<std::uint32_t>(virtualPort);
    // Registered first, so that the link events of its creation find it.
    KeyedListAdd(&m_meetWindows, roomId, static_cast<QWidget*>(room), kKeyedKindOther);
    PublishMediaRoutes();
    m_currentRoom = roomId;
    m_recentMeeting = room;
    if (!room->Create()) {
        // The registration is undone before the delete; otherwise the window list and
        // m_recentMeeting would keep pointing at a deleted room.
        ForgetMeetingWindow(roomId, room);
        delete room;
        MainMessageBox(QStringLiteral("Create CVideoMeetDlg ERROR!"), MB_OK);
        return nullptr;
    }
    room->setWindowTitle(GbkToQString(room->roomName));
    PlaceRoomWindow(*room);
    room->raise();
    room->activateWindow();
    return room;
}

// Drops each piece of state just where it still refers to this room or window, so a late call for
// an old window leaves its successor registered.
void CMainDlg::ForgetMeetingWindow(DWORD roomId, QWidget* window)
{
    if (KeyedListFind(&m_meetWindows, roomId) == window) {
        KeyedListRemove(&m_meetWindows, roomId);
        PublishMediaRoutes();
    }
    if (m_currentRoom == roomId)
        m_currentRoom = 0;
    if (m_recentMeeting == window)
        m_recentMeeting = nullptr;
    if (m_meetWindows.empty() && m_bLoweredForRoom) {
        m_bLoweredForRoom = 0;
        SetTopMost(true);
    }
}

std::uint32_t CMainDlg::OpenMcuConnection(std::uint32_t ip, int port, int peerShortId, DWORD roomId)
{
    if (m_mcuLink != 0) {
        // The old link's close event finds it no longer current and goes nowhere.
        const std::uint32_t previous = m_mcuLink;
        m_mcuLink = 0;
        PublishMediaRoutes();
        Peers().CloseConferenceLink(previous);
    }
    m_mcuLink = Peers().OpenConferenceLink(ip, port, peerShortId);
    PublishMediaRoutes();
    qCInfo(lcMainMeeting) << "conference link" << m_mcuLink << "of room" << roomId << "to port" << port
                          << "short id" << peerShortId;
    return m_mcuLink;
}

// Returns 0 for port 0 and 1 once the attempt is made; whether there is a link shows in
// m_localMcuLink.
int CMainDlg::ConnectLocalMcu(int port)
{
    if (port == 0)
        return 0;
    CloseMcuConnection();
    m_localMcuLink = Peers().OpenConferenceLink(inet_addr("127.0.0.1"), port, MCU_SHORT_ID);
    PublishMediaRoutes();
    return 1;
}

void CMainDlg::CloseMcuLink(DWORD roomId)
{
    if (m_mcuLink == 0)
        return;
    // Copied and cleared first: an event raised while the link closes then no longer matches
    // m_mcuLink and is not passed to the room.
    const std::uint32_t link = m_mcuLink;
    m_mcuLink = 0;
    PublishMediaRoutes();
    qCInfo(lcMainMeeting) << "conference link of room" << roomId << "closes";
    Peers().CloseConferenceLink(link);
}

void CMainDlg::CloseMcuConnection()
{
    if (m_localMcuLink == 0)
        return;
    const std::uint32_t link = m_localMcuLink;
    m_localMcuLink = 0;
    PublishMediaRoutes();
    Peers().CloseConferenceLink(link);
}

int CMainDlg::SendMcuHello(std::uint32_t value)
{
    return m_mcuLink != 0 ? VirConnSendControl(m_mcuLink, 1, value) : 0;
}

// Takes the events of both links. The end of either clears its id, but the room window hears about
// the current remote link alone.
void CMainDlg::OnConferenceLinkEvent(std::uint32_t connId, int event, std::uint32_t value)
{
    const bool ended = event == MCU_LINK_FAILED || event == MCU_LINK_CLOSED;
    if (connId == m_localMcuLink && ended)
        m_localMcuLink = 0;
    // Without the test for 0, an event with id 0 would match a link that has been cleared.
    const bool current = connId != 0 && connId == m_mcuLink;
    if (current && ended)
        m_mcuLink = 0;
    PublishMediaRoutes();
    if (!current)
        return;
    // Told after the link's handler has returned.
    if (CVideoMeetDlg* room = FindMeetingWindow(m_currentRoom))
        PostMessage(room->GetSafeHwnd(), WM_MCU_LOGIN_RESULT, static_cast<WPARAM>(event), static_cast<LPARAM>(value));
}

void CMainDlg::EnterMeetingByRequest(DWORD roomId, const char* mcuAddress, int mcuPort)
{
    if (!m_meetWindows.empty()) {
        AppMessageBox(RoomText("您不能同时进入多个%1。"), this, MB_OK);
        return;
    }
    // The list window does the entering: it waits on a timer until the room turns up in its list,
    // and then connects.
    OpenMeetingList();
    if (m_pMeetRoomList)
        m_pMeetRoomList->EnterRoomByRequest(roomId, mcuAddress, mcuPort);
}

void CMainDlg::UpdateMeetingRemark(std::uint32_t uid, const char* remark)
{
    for (const auto& entry : m_meetWindows) {
        auto* room = dynamic_cast<CVideoMeetDlg*>(entry.window);
        if (room && room->FindMember(uid))
            room->UpdateMemberRemark(uid, remark);
    }
}

int CMainDlg::UpdateMeetingMember(const UserRecord& details)
{
    const std::string nick(RecordText(details.nick));
    // The details' own name: a member in no list has no other record to take it from.
    const std::string name = GetUserDisplayName(&details);
    for (const auto& entry : m_meetWindows) {
        auto* room = dynamic_cast<CVideoMeetDlg*>(entry.window);
        if (room && room->FindMember(details.uid))
            room->UpdateMemberInfo(details.uid, details.gender, nick.c_str(), name.c_str());
    }
    return 1;
}
