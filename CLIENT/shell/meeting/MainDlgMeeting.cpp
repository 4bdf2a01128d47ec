#include "MainDlg.h"

#include "UserRecord.h"

#include "BinaryDatagram.h"
#include "ClientSettings.h"
#include "DiscussInviteDlg.h"
#include "GbkText.h"
#include "McuConnectDlg.h"
#include "MediaHubLink.h"
#include "MeetRoomListDlg.h"
#include "MeetingRequests.h"
#include "MainWindowEffects.h"
#include "MessageBoxes.h"
#include "ServerConnection.h"
#include "VideoMeetDlg.h"

#include <QLoggingCategory>

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>

Q_LOGGING_CATEGORY(lcMainMeeting, "vorlan.main.meeting")

namespace {

bool TidIs(const char* tid, const char* prefix)
{
    return std::strncmp(tid, prefix, std::strlen(prefix)) == 0;
}

bool IsEnterTid(const char* tid)
{
    return TidIs(tid, "_qy") || TidIs(tid, "_ac") || TidIs(tid, "_jn");
}

QString RoomText(const char* utf8)
{
    return QString::fromUtf8(utf8).arg(GbkToQString(MeetingRoomWord));
}

} // namespace

void CMainDlg::OpenMeetingList()
{
    if (m_pMeetRoomList) {
        m_pMeetRoomList->showNormal();
        m_pMeetRoomList->raise();
        m_pMeetRoomList->activateWindow();
        return;
    }
    m_pMeetRoomList = new CMeetRoomListDlg(*this);
    m_pMeetRoomList->show();
}

void CMainDlg::ForgetMeetingList(CMeetRoomListDlg* lobby)
{
    if (m_pMeetRoomList == lobby)
        m_pMeetRoomList = nullptr;
}

CVideoMeetDlg* CMainDlg::FindMeetingWindow(DWORD roomId) const
{
    return dynamic_cast<CVideoMeetDlg*>(KeyedListFind(&m_meetWindows, roomId));
}

CVideoMeetDlg* CMainDlg::OpenVideoMeeting(DWORD roomId, const char* name, const char* subject,
                                          const char* mcuAddress, int mcuPort, int virtualPort)
{
    if (CVideoMeetDlg* existing = FindMeetingWindow(roomId)) {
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
    if (mcuAddress && *mcuAddress) {
        GbkSafeCopy(room->mcuAddress, sizeof room->mcuAddress, mcuAddress);
        room->mcuPort = static_cast<std::uint32_t>(mcuPort);
        room->mcuVport = static_cast<std::uint32_t>(virtualPort);
    }
    // Registered first, so that the link events of its creation find it.
    KeyedListAdd(&m_meetWindows, roomId, static_cast<QWidget*>(room), kKeyedKindOther);
    m_currentRoom = roomId;
    m_recentMeeting = room;
    if (!room->Create()) {
        ForgetMeetingWindow(roomId, room);
        delete room;
        MainMessageBox(QStringLiteral("Create CVideoMeetDlg ERROR!"), MB_OK);
        return nullptr;
    }
    room->setWindowTitle(GbkToQString(room->roomName));
    room->showMaximized();
    room->raise();
    room->activateWindow();
    return room;
}

void CMainDlg::ForgetMeetingWindow(DWORD roomId, QWidget* window)
{
    if (KeyedListFind(&m_meetWindows, roomId) == window)
        KeyedListRemove(&m_meetWindows, roomId);
    if (m_currentRoom == roomId)
        m_currentRoom = 0;
    if (m_recentMeeting == window)
        m_recentMeeting = nullptr;
}

int CMainDlg::RunNetworkWaitDialog(QWidget* parent, const char* address, int port, DWORD roomId)
{
    if (m_hMcuConnectWnd) {
        MainMessageBox(QStringLiteral(" 正在进行网络连接，请等待该连接结束。"), MB_OK);
        return -1;
    }
    qCInfo(lcMainMeeting) << "connecting to the conference server of room" << roomId;
    CMcuConnectDlg dialog(parent);
    dialog.SetTarget(address, port);
    SetMcuConnectWindow(dialog.GetSafeHwnd());
    const int result = dialog.Run();
    SetMcuConnectWindow(0);
    return result;
}

void CMainDlg::OnMcuConnectionEvent(UINT code)
{
    if (m_hMcuConnectWnd)
        PostMessage(m_hMcuConnectWnd, WM_SERVER_MESSAGE, code, 0);
    if (code == SRVMSG_MCU_CLOSED && m_pMeetRoomList)
        PostMessage(m_pMeetRoomList->GetSafeHwnd(), WM_SERVER_MESSAGE, code, 0);
    if (code == SRVMSG_MCU_CLOSED && !m_meetWindows.empty()) {
        if (auto* room = dynamic_cast<CVideoMeetDlg*>(m_meetWindows.front().window))
            PostMessage(room->GetSafeHwnd(), WM_SERVER_MESSAGE, code, 0);
    }
    if (code == SRVMSG_MCU_CONNECT_FAILED && !m_hMcuConnectWnd)
        QueueMessageBox(QStringLiteral("MCU网络连接失败,请检查MCU端口配置是否正确。"), AppTitle(), MB_OK);
}

std::uint32_t CMainDlg::OpenMcuConnection(std::uint32_t ip, int port, int peerShortId, DWORD roomId)
{
    if (m_mcuLink != 0) {
        // The old link's close event finds it no longer current and goes nowhere.
        const std::uint32_t previous = m_mcuLink;
        m_mcuLink = 0;
        if (CMediaHubLink* media = Peers().Media())
            media->SetConferenceLink(0);
        Peers().CloseConferenceLink(previous);
    }
    m_mcuLink = Peers().OpenConferenceLink(ip, port, peerShortId);
    qCInfo(lcMainMeeting) << "conference link" << m_mcuLink << "of room" << roomId << "to port" << port
                          << "short id" << peerShortId;
    return m_mcuLink;
}

int CMainDlg::ConnectLocalMcu(int port)
{
    if (port == 0)
        return 0;
    CloseMcuConnection();
    m_localMcuLink = Peers().OpenConferenceLink(inet_addr("127.0.0.1"), port, MCU_SHORT_ID);
    return 1;
}

void CMainDlg::CloseMcuLink(DWORD roomId)
{
    if (m_mcuLink == 0)
        return;
    const std::uint32_t link = m_mcuLink;
    m_mcuLink = 0;
    if (CMediaHubLink* media = Peers().Media())
        media->SetConferenceLink(0);
    qCInfo(lcMainMeeting) << "conference link of room" << roomId << "closes";
    Peers().CloseConferenceLink(link);
}

void CMainDlg::CloseMcuConnection()
{
    if (m_localMcuLink == 0)
        return;
    const std::uint32_t link = m_localMcuLink;
    m_localMcuLink = 0;
    Peers().CloseConferenceLink(link);
}

int CMainDlg::SendMcuHello(std::uint32_t value)
{
    return m_mcuLink != 0 ? VirConnSendControl(m_mcuLink, 1, value) : 0;
}

void CMainDlg::OnConferenceLinkEvent(std::uint32_t connId, int event, std::uint32_t value)
{
    const bool ended = event == MCU_LINK_FAILED || event == MCU_LINK_CLOSED;
    if (connId == m_localMcuLink && ended)
        m_localMcuLink = 0;
    if (connId != m_mcuLink || connId == 0)
        return;
    CMediaHubLink* media = Peers().Media();
    if (ended) {
        m_mcuLink = 0;
        if (media)
            media->SetConferenceLink(0);
    } else if (event == MCU_LINK_LOGGED_IN && value == m_currentRoom && media) {
        media->SetConferenceLink(connId);
    }
    // Told after the link's handler has returned.
    if (CVideoMeetDlg* room = FindMeetingWindow(m_currentRoom))
        PostMessage(room->GetSafeHwnd(), WM_MCU_LOGIN_RESULT, static_cast<WPARAM>(event), static_cast<LPARAM>(value));
}

int CMainDlg::OnMeetingRecord(const MeetingRecordHead& record)
{
    if (std::strcmp(record.cmd, "qry") == 0) {
        if (m_pMeetRoomList)
            m_pMeetRoomList->OnRoomList(reinterpret_cast<const MeetingListRecord&>(record));
        return 1;
    }
    // Both may run dialogs: they come after the connection's handler returned, with copies of the record.
    if (std::strcmp(record.cmd, "invite") == 0) {
        const MeetingInviteRecord invite = reinterpret_cast<const MeetingInviteRecord&>(record);
        QMetaObject::invokeMethod(this, [this, invite] { OnMeetingInvite(invite); }, Qt::QueuedConnection);
        return 1;
    }
    const auto& apply = reinterpret_cast<const MeetingApplyRecord&>(record);
    if (std::strcmp(record.cmd, "apply") == 0 && apply.isRequest == 0) {
        QMetaObject::invokeMethod(this, [this, apply] { OnMeetingApplyAnswer(apply); }, Qt::QueuedConnection);
        return 1;
    }
    if (std::strcmp(record.cmd, "extend") == 0)
        return 1;
    if (std::strcmp(record.cmd, "control") == 0 && record.mtid == 0)
        return OnPeerAvControl(reinterpret_cast<const MeetingControlRecord&>(record));
    CVideoMeetDlg* room = FindMeetingWindow(record.mtid);
    if (!room) {
        qCInfo(lcMainMeeting) << "conference record" << record.cmd << "for room" << record.mtid
                              << "without a window; dropped";
        return 0;
    }
    room->OnMeetingRecord(record);
    return 1;
}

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
        const auto roomId = static_cast<DWORD>(std::strtoul(tid + 3, nullptr, 10));
        const std::string term(RecordText(MeetingRoomWord));
        OpenVideoMeeting(roomId, term.c_str(), term.c_str(), nullptr, 0, PEER_CONTROL_DEFAULT_VIRPORT);
    }
    return true;
}

bool CMainDlg::OnMeetingNak(const char* tid, int error)
{
    if (!IsMeetingTid(tid))
        return false;
    if (m_pMeetRoomList && IsEnterTid(tid))
        m_pMeetRoomList->OnPasswordResult(tid, error);
    else
        qCInfo(lcMainMeeting) << "the server refused conference request" << tid << "with error" << error;
    return true;
}

namespace {

// A room the user was let into from outside the lobby: the conference server's connection, the join, the window.
CVideoMeetDlg* JoinRoom(CMainDlg& main, DWORD roomId, const std::string& title, const std::string& note,
                        const char* mcuAddress, int mcuPort, int virtualPort)
{
    CloseMcuServer();
    if (main.RunNetworkWaitDialog(&main, mcuAddress, mcuPort, roomId) <= 0)
        return nullptr;
    if (!SendMeetingJoin(roomId, main.m_localMcuPort))
        return nullptr;
    return main.OpenVideoMeeting(roomId, title.c_str(), note.c_str(), mcuAddress, mcuPort, virtualPort);
}

} // namespace

void CMainDlg::OnMeetingApplyAnswer(const MeetingApplyRecord& record)
{
    const QString term = GbkToQString(MeetingRoomWord);
    if (record.resultOk == 0) {
        m_pPopup->Hide();
        m_pPopup->Show({POPUP_KIND_NETWORK, QStringLiteral("系统提示"),
                        QStringLiteral("\n主持人拒绝了您加入%1的请求。\n").arg(term), {}}, true);
        return;
    }
    if (!m_meetWindows.empty()) {
        if (QWidget* open = m_meetWindows.front().window; open && m_meetWindows.front().key == record.head.mtid)
            open->raise();
        else
            MainMessageBoxText(QStringLiteral("主持人同意了您进入 %1 的请求，但是您不能同时进入多个%1。").arg(term));
        return;
    }
    std::string title(RecordText(MeetingRoomWord));
    std::string note = QStringToGbk(QStringLiteral("欢迎进入%1。").arg(term));
    for (const MeetRoomRecord& room : m_roomList) {
        if (room.roomId == record.head.mtid) {
            title = room.title;
            note = room.note;
        }
    }
    if (!JoinRoom(*this, record.head.mtid, title, note, record.mcuip, record.mcuport, record.vport))
        return;
    m_pPopup->Hide();
    m_pPopup->Show({POPUP_KIND_NETWORK, QStringLiteral("系统提示"),
                    QStringLiteral("\n主持人同意了您加入%1的请求。\n").arg(term), {}}, true);
}

void CMainDlg::OnMeetingInvite(const MeetingInviteRecord& record)
{
    if (CVideoMeetDlg* open = FindMeetingWindow(record.head.mtid)) {
        open->show();
        open->raise();
        return;
    }
    const QString term = GbkToQString(MeetingRoomWord);
    const QString inviter = GbkToQString(MeetingHost().UserDisplayName(record.compere));
    CDiscussInviteDlg invitation(inviter, QStringLiteral("  邀请您进入%1:  ").arg(term) + GbkToQString(record.title),
                                 record.compere, this);
    showNormal();
    activateWindow();
    if (invitation.exec() != QDialog::Accepted)
        return;
    if (!m_meetWindows.empty()) {
        MainMessageBoxText(QStringLiteral("您不能同时进入多个%1。").arg(term));
        return;
    }
    JoinRoom(*this, record.head.mtid, record.title, record.note, record.mcuip, record.mcuport, record.vport);
}

void CMainDlg::EnterMeetingByRequest(DWORD roomId, const char* mcuAddress, int mcuPort)
{
    if (!m_meetWindows.empty()) {
        AppMessageBox(RoomText("您不能同时进入多个%1。"), this, MB_OK);
        return;
    }
    OpenMeetingList();
    if (m_pMeetRoomList)
        m_pMeetRoomList->EnterRoomByRequest(roomId, mcuAddress, mcuPort);
}

void CMainDlg::UpdateMeetingMember(const UserRecord& details)
{
    if (m_meetWindows.empty())
        return;
    auto* room = dynamic_cast<CVideoMeetDlg*>(m_meetWindows.front().window);
    if (!room || !room->FindMember(details.uid))
        return;
    const std::string nick(RecordText(details.nick));
    room->UpdateMemberInfo(details.uid, details.gender, nick.c_str(), MeetingHost().UserDisplayName(details.uid).c_str());
}
