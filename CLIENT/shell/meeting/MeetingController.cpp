/*
 * Runs the client's side of conference rooms: it holds the open room windows, the room list window
 * and two conference links, and turns server records and acknowledgements into calls on them. A
 * record enters at OnEvent, which hands it straight to HandleEvent or, when a dialog may run,
 * queues it by room. Join ties the steps of entering together: connection dialog, join request,
 * then OpenRoom. A change to the rooms or the links is followed by publishMediaRoutes, so that the
 * media paths match the fields. News about the connection reaches the windows by PostMessage, so
 * they act on it later.
 */
#include "MeetingController.h"

#include "BinaryDatagram.h"
#include "ChatDlg.h"
#include "ClientSettings.h"
#include "DiscussInviteDlg.h"
#include "GbkText.h"
#include "MainWindowEffects.h"
#include "McuConnectDlg.h"
#include "MeetingHost.h"
#include "MeetingRequests.h"
#include "MeetRoomListDlg.h"
#include "MessageBoxes.h"
#include "NeighbourServices.h"
#include "PeerUdpChannel.h"
#include "RoomPlacement.h"
#include "ServerEvents.h"
#include "ServerConnection.h"
#include "TidPrefix.h"
#include "UserLists.h"
#include "UserRecord.h"
#include "UserSettings.h"
#include "VideoMeetDlg.h"
#include "VirConnApi.h"

#include <QLoggingCategory>
#include <QScreen>

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

Q_LOGGING_CATEGORY(lcMainMeeting, "vorlan.main.meeting")

namespace {

// The text must hold %1, which is replaced by the product's word for a room, converted from GBK.
QString RoomText(const char* utf8)
{
    return QString::fromUtf8(utf8).arg(GbkToQString(MeetingRoomWord));
}

// The least size at which the room's columns stay usable and its lists whole, title bar included: a
// strip lower than this cut the list of broadcasts.
constexpr QSize kLeastRoomSize(480, 480);
// A datagram passed on between the conference links stays below this.
constexpr int kConferenceRelayLimit = 700;

} // namespace

// The window, the user lists, the peer services and the popup are held by reference and must
// outlive the controller; the host is owned.
CMeetingController::CMeetingController(QWidget& window, HWND owner, const CUserLists& users, IPeerServices& peers,
                                       INotifyPopup& popup, std::unique_ptr<IMeetingHost> host, MeetingLinks links)
    : m_window(window), m_owner(owner), m_users(users), m_peers(peers), m_popup(popup), m_host(std::move(host)),
      m_links(std::move(links))
{
}

// Defined here, where MeetingHost.h is included, because destroying the unique_ptr needs the
// complete host type.
CMeetingController::~CMeetingController() = default;

// Concerns the connection dialog alone; with no dialog waiting the news is dropped.
void CMeetingController::OnMcuProtocol()
{
    if (m_connectWindow)
        PostMessage(m_connectWindow, WM_SERVER_MESSAGE, SRVMSG_MCU_PROTOCOL, 0);
}

// Bridges the two conference links: what arrives on one is sent on the other. With links 7 and 9,
// a datagram from 7 leaves on 9 and the reverse. The tests against 0 keep an id of 0 from matching
// a link that is not open.
void CMeetingController::PassMedia(std::uint32_t connId, const char* bytes, int length)
{
    std::uint32_t to = 0;
    if (connId != 0 && connId == m_mcuLink)
        to = m_localMcuLink;
    else if (connId != 0 && connId == m_localMcuLink)
        to = m_mcuLink;
    // The datagram came from neither link, or the opposite link is not open.
    if (to == 0)
        return;
    // Lengths from 1 to 699 pass; an empty datagram or one of 700 bytes is logged and dropped.
    if (length < 1 || length >= kConferenceRelayLimit) {
        qCInfo(lcMainMeeting) << "conference datagram of" << length << "bytes not passed on";
        return;
    }
    VirConnSend(to, bytes, length);
}

// Unlike OnMcuClosed, this closes no connection and leaves the connection dialog alone; it tells
// the list window and each open room.
void CMeetingController::TellServerClosed()
{
    if (m_lobby)
        PostMessage(m_lobby->GetSafeHwnd(), WM_SERVER_MESSAGE, SRVMSG_MCU_CLOSED, 0);
    for (const auto& entry : m_rooms) {
        if (auto* room = dynamic_cast<CVideoMeetDlg*>(entry.window))
            PostMessage(room->GetSafeHwnd(), WM_SERVER_MESSAGE, SRVMSG_MCU_CLOSED, 0);
    }
}

void CMeetingController::LeaveAll()
{
    // The windows are copied first because leaving or closing one can take its entry out of
    // m_rooms, which would break a loop over that list. QPointer turns null if a window is deleted
    // before its turn.
    std::vector<QPointer<QWidget>> windows;
    for (const auto& entry : m_rooms)
        windows.emplace_back(entry.window);
    for (const auto& window : windows) {
        if (auto* room = dynamic_cast<CVideoMeetDlg*>(window.data()))
            room->Leave();
        else if (window)
            window->close();
    }
    // The lobby goes with the main window it reads.
    delete std::exchange(m_lobby, nullptr);
}

// Puts the room beside the main window where the screen has space, otherwise maximizes it. A
// hidden main window counts as an empty rectangle, so it takes no space away.
void CMeetingController::PlaceRoomWindow(QWidget& room)
{
    QScreen* on = m_window.screen() ? m_window.screen() : QGuiApplication::primaryScreen();
    if (!on) {
        room.showMaximized();
        return;
    }
    const QRect work = on->availableGeometry();
    // The larger value wins in each direction: a hint of 600 x 300 gives a least size of 600 x
    // 480.
    const QSize least = room.minimumSizeHint().expandedTo(kLeastRoomSize);
    const QRect place = RoomWindowPlace(work, m_window.isVisible() ? m_window.frameGeometry() : QRect(), least);
    if (place == work) {
        // No room beside: the main window gives up staying on top while the room is open, unless the user
        // asked for it to stay on top always.
        if (m_window.isVisible() && !g_Settings.bAlwaysOnTop && m_links.isTopMost()) {
            // m_loweredForRoom records that the controller took the topmost state away, so that
            // ForgetRoom gives it back after the last room and leaves a window alone that was not
            // topmost before.
            m_links.setTopMost(false);
            m_loweredForRoom = 1;
        }
        room.showMaximized();
        return;
    }
    ShowRoomWindowIn(room, place);
}

void CMeetingController::OpenList()
{
    // A second list window would take over m_lobby and leave the first one without records, so the
    // existing one is brought forward.
    if (m_lobby) {
        m_lobby->showNormal();
        m_lobby->raise();
        m_lobby->activateWindow();
        return;
    }
    // The list window asks for the login state through the callback each time it needs it, so a
    // login that ends later is noticed.
    m_lobby = new CMeetRoomListDlg(*this, [this] { return m_host->IsOnline(); });
    m_lobby->show();
}

void CMeetingController::ForgetList(CMeetRoomListDlg* lobby)
{
    // The comparison keeps a late call from an old list window from clearing the pointer to a
    // newer one.
    if (m_lobby == lobby)
        m_lobby = nullptr;
}

// Null when the entry under this id is some other kind of widget, since m_rooms stores plain
// QWidget pointers.
CVideoMeetDlg* CMeetingController::FindRoom(DWORD roomId) const
{
    return dynamic_cast<CVideoMeetDlg*>(KeyedListFind(&m_rooms, roomId));
}

// One address per listed room in list order; rooms on the same server repeat it.
std::vector<std::string> CMeetingController::RoomServers() const
{
    std::vector<std::string> servers;
    for (const MeetRoomRecord& room : m_roomList)
        servers.emplace_back(room.mcuAddress);
    return servers;
}

// Returns the window of the room, or null when another room is open or creation fails. The name
// and the subject may be null and become empty texts; a null or empty address leaves the window's
// own address field as it was.
CVideoMeetDlg* CMeetingController::OpenRoom(DWORD roomId, const char* name, const char* subject, const char* mcuAddress,
                                            int mcuPort, int virtualPort)
{
    // Must come before the check for other rooms, or asking again for the open room would be
    // refused as a second one.
    if (CVideoMeetDlg* existing = FindRoom(roomId)) {
        m_currentRoom = roomId;
        m_recentRoom = existing;
        existing->show();
        existing->raise();
        existing->activateWindow();
        return existing;
    }
    if (!m_rooms.empty()) {
        MainMessageBox(RoomText("您不能同时进入多个%1。"), MB_OK);
        return nullptr;
    }
    auto* room = new CVideoMeetDlg(Host());
    room->roomId = roomId;
    room->roomName = name ? name : "";
    room->roomSubject = subject ? subject : "";
    if (mcuAddress && *mcuAddress)
        GbkSafeCopy(room->mcuAddress, sizeof room->mcuAddress, mcuAddress);
    room->mcuPort = static_cast<std::uint32_t>(mcuPort);
    room->mcuVport = static_cast<std::uint32_t>(virtualPort);
    // Registered first, so that the link events of its creation find it.
    KeyedListAdd(&m_rooms, roomId, static_cast<QWidget*>(room), kKeyedKindOther);
    m_links.publishMediaRoutes();
    m_currentRoom = roomId;
    m_recentRoom = room;
    // On failure the registration made above is undone before the window is deleted, so that
    // neither m_rooms nor the current and recent room refer to a deleted object.
    if (!room->Create()) {
        ForgetRoom(roomId, room);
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

void CMeetingController::ForgetRoom(DWORD roomId, QWidget* window)
{
    // The entry goes only if it still belongs to this window; a different window under the same id
    // stays registered.
    if (KeyedListFind(&m_rooms, roomId) == window) {
        KeyedListRemove(&m_rooms, roomId);
        m_links.publishMediaRoutes();
    }
    if (m_currentRoom == roomId)
        m_currentRoom = 0;
    if (m_recentRoom == window)
        m_recentRoom = nullptr;
    // The topmost state returns only after the last room has gone, and once, because the flag is
    // cleared first.
    if (m_rooms.empty() && m_loweredForRoom) {
        m_loweredForRoom = 0;
        m_links.setTopMost(true);
    }
}

// Replaces the conference link of the room and returns the new id, or 0 on failure. A failure is
// also posted to the room window, in the same form as a link event, so the room has one place to
// handle it.
std::uint32_t CMeetingController::OpenMcuConnection(std::uint32_t ip, int port, int peerShortId, DWORD roomId)
{
    if (m_mcuLink != 0) {
        // The old link's close event finds it no longer current and goes nowhere.
        const std::uint32_t previous = m_mcuLink;
        m_mcuLink = 0;
        // Published before the old link closes, so that media is no longer routed to an id that is
        // about to end.
        m_links.publishMediaRoutes();
        m_peers.CloseConferenceLink(previous);
    }
    // The link goes on the peer channel, which starts a moment after the login; a room entered sooner
    // starts it now.
    m_peers.StartChannel(g_dwLoginUid, m_owner);
    m_mcuLink = m_peers.OpenConferenceLink(ip, port, peerShortId);
    m_links.publishMediaRoutes();
    if (m_mcuLink == 0) {
        qCWarning(lcMainMeeting) << "no conference link for room" << roomId << "to port" << port;
        if (CVideoMeetDlg* room = FindRoom(roomId))
            PostMessage(room->GetSafeHwnd(), WM_MCU_LOGIN_RESULT, static_cast<WPARAM>(MCU_LINK_FAILED), 0);
        return 0;
    }
    qCInfo(lcMainMeeting) << "conference link" << m_mcuLink << "of room" << roomId << "to port" << port << "short id"
                          << peerShortId;
    return m_mcuLink;
}

// Opens the second link, to a conference server on this same machine, which PassMedia pairs with
// m_mcuLink. Port 0 means there is none and returns 0 with an existing local link untouched.
int CMeetingController::ConnectLocalMcu(int port)
{
    if (port == 0)
        return 0;
    CloseMcuConnection();
    m_localMcuLink = m_peers.OpenConferenceLink(inet_addr("127.0.0.1"), port, MCU_SHORT_ID);
    m_links.publishMediaRoutes();
    return 1;
}

// The room id serves the log alone; there is one such link, whatever the room.
void CMeetingController::CloseMcuLink(DWORD roomId)
{
    if (m_mcuLink == 0)
        return;
    const std::uint32_t link = m_mcuLink;
    // Cleared before the close, so that OnLinkEvent finds the closing link no longer current and
    // posts no result to the room.
    m_mcuLink = 0;
    m_links.publishMediaRoutes();
    qCInfo(lcMainMeeting) << "conference link of room" << roomId << "closes";
    m_peers.CloseConferenceLink(link);
}

// Closes the local link opened by ConnectLocalMcu, despite the broad name; the connection to the
// conference server is ended by CloseMcuServer and the room's link by CloseMcuLink.
void CMeetingController::CloseMcuConnection()
{
    if (m_localMcuLink == 0)
        return;
    const std::uint32_t link = m_localMcuLink;
    m_localMcuLink = 0;
    m_links.publishMediaRoutes();
    m_peers.CloseConferenceLink(link);
}

// Returns 0 without sending when no conference link is open.
int CMeetingController::SendMcuHello(std::uint32_t value)
{
    return m_mcuLink != 0 ? VirConnSendControl(m_mcuLink, 1, value) : 0;
}

// Keeps both link ids in step with the link's state and passes events of the room's link to the
// current room. Events of the local link or of a replaced link update the routes but reach no
// window.
void CMeetingController::OnLinkEvent(std::uint32_t connId, int event, std::uint32_t value)
{
    const bool ended = event == MCU_LINK_FAILED || event == MCU_LINK_CLOSED;
    if (connId == m_localMcuLink && ended)
        m_localMcuLink = 0;
    // Worked out before m_mcuLink is cleared; otherwise the event that ends the link would no
    // longer count as current and the room would not hear of it.
    const bool current = connId != 0 && connId == m_mcuLink;
    if (current && ended)
        m_mcuLink = 0;
    m_links.publishMediaRoutes();
    if (!current)
        return;
    // Told after the link's handler has returned.
    if (CVideoMeetDlg* room = FindRoom(m_currentRoom))
        PostMessage(room->GetSafeHwnd(), WM_MCU_LOGIN_RESULT, static_cast<WPARAM>(event), static_cast<LPARAM>(value));
}

// The open rooms are checked first, so a refused request does not bring up the list window. The
// message box belongs to the main window.
void CMeetingController::EnterByRequest(DWORD roomId, const char* mcuAddress, int mcuPort)
{
    if (!m_rooms.empty()) {
        AppMessageBox(RoomText("您不能同时进入多个%1。"), &m_window, MB_OK);
        return;
    }
    OpenList();
    if (m_lobby)
        m_lobby->EnterRoomByRequest(roomId, mcuAddress, mcuPort);
}

void CMeetingController::UpdateRemark(std::uint32_t uid, const char* remark)
{
    for (const auto& entry : m_rooms) {
        auto* room = dynamic_cast<CVideoMeetDlg*>(entry.window);
        if (room && room->FindMember(uid))
            room->UpdateMemberRemark(uid, remark);
    }
}

// Rooms in which the user is not a member are skipped. The texts are copied into local strings
// first, so their pointers stay valid throughout the loop.
int CMeetingController::UpdateMember(const UserRecord& details)
{
    const std::string nick(RecordText(details.nick));
    // The details' own name: a member in no list has no other record to take it from.
    const std::string name = GetUserDisplayName(&details);
    for (const auto& entry : m_rooms) {
        auto* room = dynamic_cast<CVideoMeetDlg*>(entry.window);
        if (room && room->FindMember(details.uid))
            room->UpdateMemberInfo(details.uid, details.gender, nick.c_str(), name.c_str());
    }
    return 1;
}

namespace {

QString McuFailureText()
{
    return QStringLiteral("MCU网络连接失败,请检查MCU端口配置是否正确。");
}

} // namespace

// Blocks until the connection dialog ends and returns its result; Join takes a value above 0 as
// connected. Only one such dialog can run at a time, and a second call returns -1 after a message.
int CMeetingController::RunNetworkWaitDialog(QWidget* parent, const char* address, int port, DWORD roomId)
{
    if (m_connectWindow) {
        AppMessageBox(QStringLiteral(" 正在进行网络连接，请等待该连接结束。"), parent ? parent : &m_window, MB_OK);
        return -1;
    }
    qCInfo(lcMainMeeting) << "connecting to the conference server of room" << roomId;
    CMcuConnectDlg dialog(parent);
    dialog.SetTarget(address, port);
    // Set before Run, because connection news is posted to this handle while the dialog runs, and
    // cleared after it so that later news is not sent to a finished dialog.
    SetConnectWindow(dialog.GetSafeHwnd());
    const int result = dialog.Run();
    SetConnectWindow(0);
    return result;
}

// A dead link is closed at once, so that nobody takes its address for a live one; the connection object
// survives being closed from inside its own report.
int CMeetingController::OnMcuClosed()
{
    CloseMcuServer();
    if (!m_rooms.empty()) {
        // OpenRoom refuses a second room, so the first entry is the one to tell.
        if (auto* room = dynamic_cast<CVideoMeetDlg*>(m_rooms.front().window))
            PostMessage(room->GetSafeHwnd(), WM_SERVER_MESSAGE, SRVMSG_MCU_CLOSED, 0);
    }
    if (m_connectWindow)
        PostMessage(m_connectWindow, WM_SERVER_MESSAGE, SRVMSG_MCU_CLOSED, 0);
    if (m_lobby)
        PostMessage(m_lobby->GetSafeHwnd(), WM_SERVER_MESSAGE, SRVMSG_MCU_CLOSED, 0);
    return 1;
}

// A success matters to the waiting dialog alone. A failure closes the connection, then reports it:
// during Join a message box is queued as well as the dialog told, and with no dialog waiting a box
// is queued unless Join's has been already.
int CMeetingController::OnMcuConnectResult(int connected)
{
    if (connected) {
        if (m_connectWindow)
            PostMessage(m_connectWindow, WM_SERVER_MESSAGE, SRVMSG_MCU_CONNECTED, 0);
        return 1;
    }
    CloseMcuServer();
    bool shown = false;
    if (m_joining) {
        // Queued rather than shown here, so that this report returns without waiting for the user.
        m_links.queueMessageBox(McuFailureText());
        shown = true;
    }
    if (m_connectWindow) {
        PostMessage(m_connectWindow, WM_SERVER_MESSAGE, SRVMSG_MCU_CONNECT_FAILED, 0);
        return 1;
    }
    qCInfo(lcMainMeeting) << "the conference server connection failed with no dialog waiting for it";
    if (!shown)
        m_links.queueMessageBox(McuFailureText());
    return 1;
}

namespace {

// Pairs a command with the full size of its record, which OnEvent needs to copy a record it is
// holding back.
struct MeetingCmd {
    const char* cmd;
    std::size_t size;
};

// A command without a row here is dropped by OnEvent before HandleEvent sees it, so a new command
// needs its row as well as its handling.
constexpr MeetingCmd kMeetingCmds[] = {
    {"qry", sizeof(MeetingListRecord)},          {"control", sizeof(MeetingControlRecord)},
    {"swh", sizeof(MeetingDataRecord)},          {"list", sizeof(MeetingMemberRecord)},
    {"brd", sizeof(MeetingJoinRecord)},          {"apply", sizeof(MeetingApplyRecord)},
    {"dele", sizeof(MeetingLeaveRecord)},        {"invite", sizeof(MeetingInviteRecord)},
    {"bulletin", sizeof(MeetingBulletinRecord)}, {"extend", sizeof(MeetingExtendRecord)},
};

// Switches the room window takes, and those of the media, which travel on the conference links instead.
const char* const kRoomSwitches[] = {"msg", "wbd", "brdscrn", "brdwbd", "brdaudio", "brdvideo", "brdall"};
// OnSwitch ignores these quietly, instead of logging them as unknown.
const char* const kMediaSwitches[] = {"video", "audio", "scrn"};

// The outcomes of Join: no connection was made, the join request could not be sent, or it was sent
// and the room opened. OnInvite and OnApplyAnswer return 0 for the first and 1 for the others.
constexpr int kJoinGivenUp = 0;
constexpr int kJoinNotSent = 1;
constexpr int kJoinOpened = 2;

// The command must end in a null character, as strcmp reads up to it.
bool Is(const MeetingRecordHead& record, const char* cmd)
{
    return std::strcmp(record.cmd, cmd) == 0;
}

template <std::size_t N> bool OneOf(const char* text, const char* const (&names)[N])
{
    return std::any_of(std::begin(names), std::end(names),
                       [text](const char* name) { return std::strcmp(text, name) == 0; });
}

// Returns 0 for an unknown command, which OnEvent takes as the sign to drop the record.
std::size_t MeetingRecordSize(const MeetingRecordHead& record)
{
    for (const MeetingCmd& known : kMeetingCmds) {
        if (Is(record, known.cmd))
            return known.size;
    }
    return 0;
}

// An answer to the own application, and an invitation, may run the network wait and the invitation dialogs.
bool RunsDialog(const MeetingRecordHead& record)
{
    // An "apply" with isRequest set is someone asking to enter; it opens no dialog here and goes
    // to the room window.
    return Is(record, "invite")
        || (Is(record, "apply") && reinterpret_cast<const MeetingApplyRecord&>(record).isRequest == 0);
}

QString RoomWord()
{
    return GbkToQString(MeetingRoomWord);
}

// These are the acknowledgements the list window waits for; OnAck merely logs the other conference
// requests.
bool IsEnterTid(const char* tid)
{
    return TidIs(tid, "_qy") || TidIs(tid, "_ac") || TidIs(tid, "_jn");
}

// Expects a subcmd from kRoomSwitches; a name added there without a branch here would pass
// OnSwitch and then be ignored without a log line. The audio, video and combined broadcasts share
// one handler, which tells them apart by its last argument.
void PassSwitchToRoom(CVideoMeetDlg& room, const MeetingDataRecord& record)
{
    const auto is = [&record](const char* subcmd) { return std::strcmp(record.subcmd, subcmd) == 0; };
    if (is("msg"))
        room.OnTextMsg(record);
    else if (is("wbd"))
        room.OnWhiteBoardData(record);
    else if (is("brdscrn"))
        room.OnScreenBroadcast(record.src, record.resultTrue);
    else if (is("brdwbd"))
        room.OnWhiteBoardBroadcast(record.src, record.resultTrue);
    else if (is("brdaudio"))
        room.OnAvBroadcast(record.src, record.resultTrue, 11);
    else if (is("brdvideo"))
        room.OnAvBroadcast(record.src, record.resultTrue, 10);
    else if (is("brdall"))
        room.OnAvBroadcast(record.src, record.resultTrue, 9);
}

} // namespace

// The port sent with the join request is the local port of the peer UDP channel.
int CMeetingController::DisplayPort()
{
    return UdpChannelLocalPort();
}

// Must be called when an application is made, since OnApplyAnswer drops answers for rooms not
// noted here.
void CMeetingController::NoteApplication(DWORD roomId)
{
    m_appliedRooms.insert(roomId);
}

// The reference must be the head of a complete record of its command, because up to the full size
// is read from it. Records of one room keep their order: while an invitation to room 5 shows its
// dialog, a "list" record for room 5 joins the queue instead of overtaking it.
int CMeetingController::OnEvent(const MeetingRecordHead& record)
{
    const std::size_t size = MeetingRecordSize(record);
    if (size == 0) {
        qCInfo(lcMainMeeting) << "conference record with the unknown cmd" << QByteArray(record.cmd) << "dropped";
        return 1;
    }
    // An entry counts even when its queue is empty: RunBacklog leaves it in place while it handles
    // the last record.
    const bool waiting = m_backlog.count(record.mtid) != 0;
    if (!waiting && !RunsDialog(record))
        return HandleEvent(record);
    const auto* bytes = reinterpret_cast<const char*>(&record);
    // The bytes are copied because the caller's record need not exist any more when the queue
    // runs.
    m_backlog[record.mtid].emplace_back(bytes, bytes + size);
    // Only the record that creates the entry schedules a run; later ones are picked up by the same
    // loop.
    if (!waiting) {
        const DWORD roomId = record.mtid;
        // Queued so that the caller gets control back before a dialog opens. With the main window
        // as context, Qt drops the call if that window is destroyed first.
        QMetaObject::invokeMethod(
            &m_window, [this, roomId] { RunBacklog(roomId); }, Qt::QueuedConnection);
    }
    return 1;
}

void CMeetingController::RunBacklog(DWORD roomId)
{
    // Records of the room that come while one of these runs its dialog join the end of the queue.
    for (;;) {
        // Looked up afresh each time round, because a dialog run by HandleEvent lets further
        // events change the map.
        const auto found = m_backlog.find(roomId);
        if (found == m_backlog.end())
            return;
        // The entry is erased here, after the last handler has returned. Erasing it sooner would
        // let a new record of the room be handled in the middle of that handler's dialog.
        if (found->second.empty()) {
            m_backlog.erase(found);
            return;
        }
        // Moved into a local before the pop, so the bytes stay valid for as long as the handler
        // and its dialog take.
        const std::vector<char> record = std::move(found->second.front());
        found->second.pop_front();
        HandleEvent(*reinterpret_cast<const MeetingRecordHead*>(record.data()));
    }
}

// The order matters: commands the controller deals with itself are picked out first, and what
// remains, such as "list", "brd", "dele", "bulletin" and a request to apply, goes to the window of
// its room.
int CMeetingController::HandleEvent(const MeetingRecordHead& record)
{
    if (Is(record, "qry")) {
        // Room entries that arrive after the list window has closed are dropped.
        if (m_lobby)
            m_lobby->OnRoomList(reinterpret_cast<const MeetingListRecord&>(record));
        return 1;
    }
    if (Is(record, "control"))
        return m_links.peerAvControl(reinterpret_cast<const MeetingControlRecord&>(record));
    if (Is(record, "swh"))
        return OnSwitch(reinterpret_cast<const MeetingDataRecord&>(record));
    if (Is(record, "apply") && reinterpret_cast<const MeetingApplyRecord&>(record).isRequest == 0)
        return OnApplyAnswer(reinterpret_cast<const MeetingApplyRecord&>(record));
    if (Is(record, "invite"))
        return OnInvite(reinterpret_cast<const MeetingInviteRecord&>(record));
    if (Is(record, "extend"))
        return 1;
    // The window is looked up at the time of handling, so a queued record whose room has closed
    // meanwhile is dropped.
    CVideoMeetDlg* room = FindRoom(record.mtid);
    if (!room) {
        qCInfo(lcMainMeeting) << "conference record" << record.cmd << "for room" << record.mtid
                              << "without a window; dropped";
        return 1;
    }
    room->OnMeetingRecord(record);
    return 1;
}

// Sorts a switch three ways: media switches are ignored, unknown ones logged, the others passed to
// their room.
int CMeetingController::OnSwitch(const MeetingDataRecord& record)
{
    if (OneOf(record.subcmd, kMediaSwitches))
        return 1;
    if (!OneOf(record.subcmd, kRoomSwitches)) {
        qCInfo(lcMainMeeting) << "conference switch" << QByteArray(record.subcmd) << "unknown; dropped";
        return 1;
    }
    CVideoMeetDlg* room = FindRoom(record.head.mtid);
    if (room)
        PassSwitchToRoom(*room, record);
    // Whiteboard data with room id 0 belongs to a chat with one user rather than a room, so the
    // sender's id picks the chat window.
    if (record.head.mtid == 0 && std::strcmp(record.subcmd, "wbd") == 0) {
        if (CChatDlg* chat = m_links.chatWindow(record.src))
            return chat->OnWhiteboardData(record);
        qCInfo(lcMainMeeting) << "whiteboard data of" << record.src << "without a chat window; dropped";
    } else if (!room) {
        qCInfo(lcMainMeeting) << "conference switch" << record.subcmd << "for room" << record.head.mtid
                              << "without a window; dropped";
    }
    return 1;
}

// Connects to the room's conference server, sends the join request and opens the window. It blocks
// while the dialog runs, and other events are handled meanwhile. If the dialog returns -1, nothing
// is sent and the outcome is kJoinGivenUp.
int CMeetingController::Join(DWORD roomId, const std::string& title, const std::string& note, const char* mcuAddress,
                             int mcuPort, int virtualPort)
{
    // An existing connection is ended first, so the dialog starts a new one to the address given
    // here.
    CloseMcuServer();
    // While this is set, OnMcuConnectResult queues a message box for a failure. It has to be reset
    // on each way out, which is why the function has a single return.
    m_joining = 1;
    int outcome = kJoinGivenUp;
    if (RunNetworkWaitDialog(&m_window, mcuAddress, mcuPort, roomId) > 0) {
        outcome = kJoinNotSent;
        if (SendMeetingJoin(roomId, DisplayPort())) {
            OpenRoom(roomId, title.c_str(), note.c_str(), mcuAddress, mcuPort, virtualPort);
            outcome = kJoinOpened;
        }
    }
    m_joining = 0;
    return outcome;
}

// Deals with the host's answer to the user's own application: a refusal is shown in the popup, a
// consent leads to Join.
int CMeetingController::OnApplyAnswer(const MeetingApplyRecord& record)
{
    const DWORD roomId = record.head.mtid;
    // Erasing the note lets one application accept one answer; a repeated or unasked answer finds
    // nothing to erase and is dropped.
    if (m_appliedRooms.erase(roomId) == 0) {
        qCInfo(lcMainMeeting) << "answer to an application for room" << roomId << "that was never made; dropped";
        return 1;
    }
    const QString term = RoomWord();
    if (record.resultOk == 0) {
        m_popup.Hide();
        m_popup.Show({POPUP_KIND_NETWORK,
                      QStringLiteral("系统提示"),
                      QStringLiteral("\n主持人拒绝了您加入%1的请求。\n").arg(term),
                      {}},
                     true);
        return 1;
    }
    // The user may have entered a room while the host was deciding. If it is the same room its
    // window is raised; otherwise a message says why the consent cannot be used.
    if (!m_rooms.empty()) {
        const auto& first = m_rooms.front();
        if (first.key == roomId && first.window)
            first.window->raise();
        else
            MainMessageBoxText(QStringLiteral("主持人同意了您进入 %1 的请求，但是您不能同时进入多个%1。").arg(term));
        return 0;
    }
    // Stand-by texts for a room that is not in the list received from the server; a listed room
    // replaces both below.
    std::string title(RecordText(MeetingRoomWord));
    std::string note = QStringToGbk(QStringLiteral("欢迎进入%1。").arg(term));
    for (const MeetRoomRecord& room : m_roomList) {
        if (room.roomId == roomId) {
            title = room.title;
            note = room.note;
        }
    }
    const int joined = Join(roomId, title, note, record.mcuip, record.mcuport, record.vport);
    if (joined != kJoinOpened)
        return joined == kJoinGivenUp ? 0 : 1;
    m_popup.Hide();
    m_popup.Show({POPUP_KIND_NETWORK,
                  QStringLiteral("系统提示"),
                  QStringLiteral("\n主持人同意了您加入%1的请求。\n").arg(term),
                  {}},
                 true);
    return 1;
}

// Runs the invitation dialog and joins on acceptance. An invitation to a room that is already open
// just brings its window forward.
int CMeetingController::OnInvite(const MeetingInviteRecord& record)
{
    if (CVideoMeetDlg* open = FindRoom(record.head.mtid)) {
        open->show();
        open->raise();
        return 1;
    }
    // The number is shown when the user is in no list or has an empty nick: id 1234 appears as
    // "1234".
    std::string inviter = std::to_string(record.compere);
    if (const UserRecord* user = m_users.FindUserAnyList(record.compere); user && user->nick[0] != '\0')
        inviter = RecordText(user->nick);
    const QString term = RoomWord();
    CDiscussInviteDlg invitation(GbkToQString(inviter),
                                 QStringLiteral("  邀请您进入%1:  ").arg(term) + GbkToQString(record.title),
                                 record.compere, &m_window);
    m_window.showNormal();
    m_window.raise();
    m_window.activateWindow();
    if (invitation.exec() != QDialog::Accepted)
        return 1;
    // Checked after the dialog, because a room can be opened while it is on screen, and someone
    // who declines needs no message.
    if (!m_rooms.empty()) {
        MainMessageBoxText(QStringLiteral("您不能同时进入多个%1。").arg(term));
        return 0;
    }
    return Join(record.head.mtid, record.title, record.note, record.mcuip, record.mcuport, record.vport) == kJoinGivenUp
        ? 0
        : 1;
}

// True means the id belonged to a conference request and is dealt with, even if it was merely
// logged; false leaves it to the caller.
bool CMeetingController::OnAck(const char* tid)
{
    if (!IsMeetingTid(tid))
        return false;
    if (!IsEnterTid(tid)) {
        qCDebug(lcMainMeeting) << "conference request" << tid << "acknowledged";
        return true;
    }
    // An open list window carries out the next step of entering itself; without one, an accepted
    // join is completed here.
    if (m_lobby) {
        m_lobby->OnEnterResult(tid);
    } else if (TidIs(tid, "_jn")) {
        // The room id follows the three characters of the prefix, so "_jn1234" gives 1234.
        const auto roomId = static_cast<DWORD>(std::strtoul(tid + 3, nullptr, 10));
        const std::string term(RecordText(MeetingRoomWord));
        const std::string welcome = QStringToGbk(QStringLiteral("欢迎进入%1。").arg(RoomWord()));
        // If the room's window exists already, OpenRoom just brings it forward and these general
        // texts go unused. A new window gets no address and ports of 0.
        OpenRoom(roomId, term.c_str(), welcome.c_str(), nullptr, 0, 0);
    }
    return true;
}

// Uses the same return rule as OnAck.
bool CMeetingController::OnNak(const char* tid, int error)
{
    if (!IsMeetingTid(tid))
        return false;
    // A refused access or join goes to the list window with its error code; a refused list query,
    // or a refusal with no list window open, is logged.
    if (m_lobby && (TidIs(tid, "_ac") || TidIs(tid, "_jn")))
        m_lobby->OnPasswordResult(tid, error);
    else
        qCInfo(lcMainMeeting) << "the server refused conference request" << tid << "with error" << error;
    return true;
}
