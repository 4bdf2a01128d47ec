/*
 * Receives conference records and the server's answers to conference requests, and turns them into
 * joins, prompts and calls of the room window. OnMeetingEvent is the way in for records: it
 * handles one at once or queues a copy, and HandleMeetingEvent then picks the receiver by cmd.
 * OnMeetingAck and OnMeetingNak take the answers and go by the prefix of the request id.
 * Invitations and answers to applications can run dialogs with their own event loops, so a backlog
 * per room keeps that room's records in order meanwhile.
 */
#include "MainDlg.h"

#include "BinaryDatagram.h"
#include "ChatDlg.h"
#include "ClientSettings.h"
#include "DiscussInviteDlg.h"
#include "GbkText.h"
#include "MainWindowEffects.h"
#include "MeetRoomListDlg.h"
#include "MeetingRequests.h"
#include "MessageBoxes.h"
#include "PeerUdpChannel.h"
#include "ServerConnection.h"
#include "UserRecord.h"
#include "VideoMeetDlg.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

Q_DECLARE_LOGGING_CATEGORY(lcMainMeeting)

namespace {

// Ties a cmd to the size of its full record, which OnMeetingEvent needs to copy a record it knows
// just by its head.
struct MeetingCmd {
    const char* cmd;
    std::size_t size;
};

// A cmd that is missing here has size 0 and is dropped on arrival, so a new record type needs its
// entry before a handler can see it.
constexpr MeetingCmd kMeetingCmds[] = {
    {"qry", sizeof(MeetingListRecord)},       {"control", sizeof(MeetingControlRecord)},
    {"swh", sizeof(MeetingDataRecord)},       {"list", sizeof(MeetingMemberRecord)},
    {"brd", sizeof(MeetingJoinRecord)},       {"apply", sizeof(MeetingApplyRecord)},
    {"dele", sizeof(MeetingLeaveRecord)},     {"invite", sizeof(MeetingInviteRecord)},
    {"bulletin", sizeof(MeetingBulletinRecord)}, {"extend", sizeof(MeetingExtendRecord)},
};

// Switches the room window takes, and those of the media, which travel on the conference links instead.
const char* const kRoomSwitches[] = {"msg", "wbd", "brdscrn", "brdwbd", "brdaudio", "brdvideo", "brdall"};
// OnMeetingSwitch ends these without a word; without this list they would be logged as unknown.
const char* const kMediaSwitches[] = {"video", "audio", "scrn"};

// Outcomes of JoinMeeting: the wait for the server did not succeed, the join could not be sent, or
// the room window was asked for. Its callers answer 0 to the first and 1 to the other two.
constexpr int kJoinGivenUp = 0;
constexpr int kJoinNotSent = 1;
constexpr int kJoinOpened = 2;

bool Is(const MeetingRecordHead& record, const char* cmd)
{
    return std::strcmp(record.cmd, cmd) == 0;
}

template <std::size_t N>
bool OneOf(const char* text, const char* const (&names)[N])
{
    return std::any_of(std::begin(names), std::end(names), [text](const char* name) { return std::strcmp(text, name) == 0; });
}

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
    return Is(record, "invite") || (Is(record, "apply") && reinterpret_cast<const MeetingApplyRecord&>(record).isRequest == 0);
}

QString RoomWord()
{
    return GbkToQString(MeetingRoomWord);
}

bool TidIs(const char* tid, const char* prefix)
{
    return std::strncmp(tid, prefix, std::strlen(prefix)) == 0;
}

// The list query, the access request and the join, whose acknowledgements carry an entry forward;
// those of other conference requests are just logged.
bool IsEnterTid(const char* tid)
{
    return TidIs(tid, "_qy") || TidIs(tid, "_ac") || TidIs(tid, "_jn");
}

// A branch here works only with its name in kRoomSwitches as well, because OnMeetingSwitch drops
// names outside that list first.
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

int CMainDlg::MeetingDisplayPort()
{
    return UdpChannelLocalPort();
}

void CMainDlg::NoteMeetingApplication(DWORD roomId)
{
    // One note admits one answer: OnMeetingApplyAnswer erases it and drops an answer that finds
    // none.
    m_appliedRooms.insert(roomId);
}

int CMainDlg::OnMeetingEvent(const MeetingRecordHead& record)
{
    const std::size_t size = MeetingRecordSize(record);
    if (size == 0) {
        qCInfo(lcMainMeeting) << "conference record with the unknown cmd" << QByteArray(record.cmd) << "dropped";
        return 1;
    }
    // The entry stays in the map while a record of the room is being handled, even when its queue
    // is empty, so a record that arrives during a dialog lines up behind it.
    const bool waiting = m_meetingBacklog.count(record.mtid) != 0;
    if (!waiting && !RunsDialog(record))
        return HandleMeetingEvent(record);
    const auto* bytes = reinterpret_cast<const char*>(&record);
    // Handling comes after this call has returned, so the bytes are copied, and by the size of the
    // whole record, because the reference is typed as the head alone.
    m_meetingBacklog[record.mtid].emplace_back(bytes, bytes + size);
    if (!waiting) {
        const DWORD roomId = record.mtid;
        // Queued, so that a dialog does not start inside the caller. The first record starts the
        // run; later ones are picked up by the same loop.
        QMetaObject::invokeMethod(this, [this, roomId] { RunMeetingBacklog(roomId); }, Qt::QueuedConnection);
    }
    return 1;
}

void CMainDlg::RunMeetingBacklog(DWORD roomId)
{
    // Records of the room that come while one of these runs its dialog join the end of the queue.
    for (;;) {
        // Looked up anew in each round, since the handler may have changed the map while its
        // dialog ran.
        const auto found = m_meetingBacklog.find(roomId);
        if (found == m_meetingBacklog.end())
            return;
        if (found->second.empty()) {
            // With the entry gone, the room's next record can be handled directly again.
            m_meetingBacklog.erase(found);
            return;
        }
        // Moved out and popped before it is handled, so the queue can grow meanwhile without
        // disturbing the bytes in use.
        const std::vector<char> record = std::move(found->second.front());
        found->second.pop_front();
        HandleMeetingEvent(*reinterpret_cast<const MeetingRecordHead*>(record.data()));
    }
}

// Records that need no room window are sorted out first; the rest go to the window of their mtid,
// or are dropped when that room is not open.
int CMainDlg::HandleMeetingEvent(const MeetingRecordHead& record)
{
    if (Is(record, "qry")) {
        if (m_pMeetRoomList)
            m_pMeetRoomList->OnRoomList(reinterpret_cast<const MeetingListRecord&>(record));
        return 1;
    }
    if (Is(record, "control"))
        return OnPeerAvControl(reinterpret_cast<const MeetingControlRecord&>(record));
    if (Is(record, "swh"))
        return OnMeetingSwitch(reinterpret_cast<const MeetingDataRecord&>(record));
    // An "apply" with any other isRequest is somebody's request to enter and goes on to the room
    // window below.
    if (Is(record, "apply") && reinterpret_cast<const MeetingApplyRecord&>(record).isRequest == 0)
        return OnMeetingApplyAnswer(reinterpret_cast<const MeetingApplyRecord&>(record));
    if (Is(record, "invite"))
        return OnMeetingInvite(reinterpret_cast<const MeetingInviteRecord&>(record));
    if (Is(record, "extend"))
        return 1;
    CVideoMeetDlg* room = FindMeetingWindow(record.mtid);
    if (!room) {
        qCInfo(lcMainMeeting) << "conference record" << record.cmd << "for room" << record.mtid
                              << "without a window; dropped";
        return 1;
    }
    room->OnMeetingRecord(record);
    return 1;
}

int CMainDlg::OnMeetingSwitch(const MeetingDataRecord& record)
{
    if (OneOf(record.subcmd, kMediaSwitches))
        return 1;
    if (!OneOf(record.subcmd, kRoomSwitches)) {
        qCInfo(lcMainMeeting) << "conference switch" << QByteArray(record.subcmd) << "unknown; dropped";
        return 1;
    }
    CVideoMeetDlg* room = FindMeetingWindow(record.head.mtid);
    if (room)
        PassSwitchToRoom(*room, record);
    // Whiteboard data of room 0 belongs to a chat and is found by its sender: "wbd" with mtid 0
    // from 10001 goes to the chat window of 10001.
    if (record.head.mtid == 0 && std::strcmp(record.subcmd, "wbd") == 0) {
        if (CChatDlg* chat = FindChatWindow(record.src))
            return chat->OnWhiteboardData(record);
        qCInfo(lcMainMeeting) << "whiteboard data of" << record.src << "without a chat window; dropped";
    } else if (!room) {
        qCInfo(lcMainMeeting) << "conference switch" << record.subcmd << "for room" << record.head.mtid
                              << "without a window; dropped";
    }
    return 1;
}

// Closes the old server connection, waits for the new one, sends the join and then opens the
// window; a step that fails ends the sequence. m_bMeetingJoining is set for that whole time, which
// makes OnMcuConnectResult show its failure box even though a dialog is waiting.
int CMainDlg::JoinMeeting(DWORD roomId, const std::string& title, const std::string& note, const char* mcuAddress,
                          int mcuPort, int virtualPort)
{
    CloseMcuServer();
    m_bMeetingJoining = 1;
    int outcome = kJoinGivenUp;
    if (RunNetworkWaitDialog(this, mcuAddress, mcuPort, roomId) > 0) {
        outcome = kJoinNotSent;
        if (SendMeetingJoin(roomId, MeetingDisplayPort())) {
            OpenVideoMeeting(roomId, title.c_str(), note.c_str(), mcuAddress, mcuPort, virtualPort);
            outcome = kJoinOpened;
        }
    }
    m_bMeetingJoining = 0;
    return outcome;
}

int CMainDlg::OnMeetingApplyAnswer(const MeetingApplyRecord& record)
{
    const DWORD roomId = record.head.mtid;
    if (m_appliedRooms.erase(roomId) == 0) {
        qCInfo(lcMainMeeting) << "answer to an application for room" << roomId << "that was never made; dropped";
        return 1;
    }
    const QString term = RoomWord();
    if (record.resultOk == 0) {
        m_pPopup->Hide();
        m_pPopup->Show({POPUP_KIND_NETWORK, QStringLiteral("系统提示"),
                        QStringLiteral("\n主持人拒绝了您加入%1的请求。\n").arg(term), {}}, true);
        return 1;
    }
    // One room at a time: if the open one is the room applied for, it is raised, otherwise a box
    // says why the consent leads nowhere.
    if (!m_meetWindows.empty()) {
        const auto& first = m_meetWindows.front();
        if (first.key == roomId && first.window)
            first.window->raise();
        else
            MainMessageBoxText(QStringLiteral("主持人同意了您进入 %1 的请求，但是您不能同时进入多个%1。").arg(term));
        return 0;
    }
    std::string title(RecordText(MeetingRoomWord));
    std::string note = QStringToGbk(QStringLiteral("欢迎进入%1。").arg(term));
    // The general title and welcome above stand for a room that is not in the list.
    for (const MeetRoomRecord& room : m_roomList) {
        if (room.roomId == roomId) {
            title = room.title;
            note = room.note;
        }
    }
    const int joined = JoinMeeting(roomId, title, note, record.mcuip, record.mcuport, record.vport);
    if (joined != kJoinOpened)
        return joined == kJoinGivenUp ? 0 : 1;
    m_pPopup->Hide();
    m_pPopup->Show({POPUP_KIND_NETWORK, QStringLiteral("系统提示"),
                    QStringLiteral("\n主持人同意了您加入%1的请求。\n").arg(term), {}}, true);
    return 1;
}

int CMainDlg::OnMeetingInvite(const MeetingInviteRecord& record)
{
    if (CVideoMeetDlg* open = FindMeetingWindow(record.head.mtid)) {
        open->show();
        open->raise();
        return 1;
    }
    // The number stands in for an inviter who is in no list or has an empty nick name.
    std::string inviter = std::to_string(record.compere);
    if (const UserRecord* user = FindUserAnyList(record.compere); user && user->nick[0] != '\0')
        inviter = RecordText(user->nick);
    const QString term = RoomWord();
    CDiscussInviteDlg invitation(GbkToQString(inviter),
                                 QStringLiteral("  邀请您进入%1:  ").arg(term) + GbkToQString(record.title),
                                 record.compere, this);
    showNormal();
    raise();
    activateWindow();
    if (invitation.exec() != QDialog::Accepted)
        return 1;
    // Checked after the prompt, because exec() runs an event loop in which another room may have
    // been opened.
    if (!m_meetWindows.empty()) {
        MainMessageBoxText(QStringLiteral("您不能同时进入多个%1。").arg(term));
        return 0;
    }
    return JoinMeeting(record.head.mtid, record.title, record.note, record.mcuip, record.mcuport, record.vport)
                   == kJoinGivenUp
               ? 0
               : 1;
}

// False means that the id belongs to no conference request; true means that the answer has been
// dealt with, even if it was just logged.
bool CMainDlg::OnMeetingAck(const char* tid)
{
    if (!IsMeetingTid(tid))
        return false;
    if (!IsEnterTid(tid)) {
        qCDebug(lcMainMeeting) << "conference request" << tid << "acknowledged";
        return true;
    }
    if (m_pMeetRoomList) {
        m_pMeetRoomList->OnEnterResult(tid);
    } else if (TidIs(tid, "_jn")) {
        // "_jn00000801" gives 801; the fixed base 10 keeps the leading zeros from being read as
        // octal.
        const auto roomId = static_cast<DWORD>(std::strtoul(tid + 3, nullptr, 10));
        const std::string term(RecordText(MeetingRoomWord));
        const std::string welcome = QStringToGbk(QStringLiteral("欢迎进入%1。").arg(RoomWord()));
        OpenVideoMeeting(roomId, term.c_str(), welcome.c_str(), nullptr, 0, 0);
    }
    return true;
}

bool CMainDlg::OnMeetingNak(const char* tid, int error)
{
    if (!IsMeetingTid(tid))
        return false;
    // A refused list query goes to the log, as the list window deals with refusals of access and
    // join alone.
    if (m_pMeetRoomList && (TidIs(tid, "_ac") || TidIs(tid, "_jn")))
        m_pMeetRoomList->OnPasswordResult(tid, error);
    else
        qCInfo(lcMainMeeting) << "the server refused conference request" << tid << "with error" << error;
    return true;
}
