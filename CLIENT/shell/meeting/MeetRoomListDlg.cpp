#include "MeetRoomListDlg.h"

#include "ClientSettings.h"
#include "GbkText.h"
#include "MainDlg.h"
#include "MeetingRequests.h"
#include "MessageBoxes.h"
#include "ResourceStrings.h"
#include "ServerConnection.h"
#include "ServerEvents.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <cstring>

Q_DECLARE_LOGGING_CATEGORY(lcMainMeeting)

namespace {

QString RoomText(const char* utf8)
{
    return QString::fromUtf8(utf8).arg(GbkToQString(MeetingRoomWord));
}

// The room id after a three-character request prefix ("_ac00000801").
std::uint32_t RoomOfTid(const char* tid)
{
    return static_cast<std::uint32_t>(std::strtoul(tid + 3, nullptr, 10));
}

} // namespace

CMeetRoomListDlg::CMeetRoomListDlg(CMainDlg& mainWindow) : m_main(mainWindow)
{
    setObjectName(QStringLiteral("meetRoomListDlg"));
    setWindowTitle(RoomText("%1列表"));
    setStyleSheet(QStringLiteral("CMeetRoomListDlg { background: rgb(240,243,250); }"));
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("roomList"));
    layout->addWidget(m_list);
    auto* buttons = new QHBoxLayout;
    m_enter = new QPushButton(QStringLiteral("进入"), this);
    m_refresh = new QPushButton(QStringLiteral("刷新"), this);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    buttons->addWidget(m_enter);
    buttons->addWidget(m_refresh);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(m_enter, &QPushButton::clicked, this, [this] { EnterSelectedRoom(); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { EnterSelectedRoom(); });
    // The first refresh, once the window runs.
    QMetaObject::invokeMethod(this, [this] { Refresh(); }, Qt::QueuedConnection);
}

CMeetRoomListDlg::~CMeetRoomListDlg() = default;

void CMeetRoomListDlg::Refresh()
{
    m_list->clear();
    m_main.m_roomList.clear();
    m_listComplete = false;
    if (SendMeetingQueryAll())
        m_refresh->setEnabled(false);
}

void CMeetRoomListDlg::OnRoomList(const MeetingListRecord& record)
{
    // Rooms that answer somebody else's query are not this list's.
    if (record.kind != 0)
        return;
    MeetRoomRecord room;
    room.roomId = record.head.mtid;
    GbkSafeCopy(room.title, sizeof room.title, record.title);
    GbkSafeCopy(room.note, sizeof room.note, record.note);
    GbkSafeCopy(room.mcuAddress, sizeof room.mcuAddress, record.mcuip);
    room.mcuPort = static_cast<std::uint32_t>(record.mcuport);
    room.virtualPort = static_cast<std::uint32_t>(record.vport);
    room.capacity = static_cast<std::uint32_t>(record.max);
    room.present = static_cast<std::uint32_t>(record.current);
    m_main.m_roomList.push_back(room);
    auto* item = new QListWidgetItem(GbkToQString(room.title), m_list);
    item->setData(Qt::UserRole, room.roomId);
    m_list->setCurrentRow(0);
}

const MeetRoomRecord* CMeetRoomListDlg::FindRoom(std::uint32_t roomId) const
{
    for (const MeetRoomRecord& room : m_main.m_roomList) {
        if (room.roomId == roomId)
            return &room;
    }
    return nullptr;
}

void CMeetRoomListDlg::EnterSelectedRoom()
{
    const QListWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    if (m_main.m_bLoginDone != 1) {
        AppMessageBox(RoomText("您目前为离线状态，要进入%1，请先登录服务器。"), this, MB_OK);
        return;
    }
    if (!m_main.m_meetWindows.empty()) {
        AppMessageBox(RoomText("您不能同时进入多个%1。"), this, MB_OK);
        return;
    }
    const MeetRoomRecord* room = FindRoom(item->data(Qt::UserRole).toUInt());
    if (!room)
        return;
    m_pendingRoom = *room;
    CloseMcuServer();
    if (m_main.RunNetworkWaitDialog(this, m_pendingRoom.mcuAddress, static_cast<int>(m_pendingRoom.mcuPort),
                                    m_pendingRoom.roomId) <= 0)
        return;
    if (!m_main.m_meetWindows.empty()) {
        AppMessageBox(RoomText("您不能同时进入多个%1。"), this, MB_OK);
        return;
    }
    SendMeetingAccess(m_pendingRoom.roomId, "");
}

void CMeetRoomListDlg::OnEnterResult(const char* tid)
{
    if (std::strncmp(tid, "_qy", 3) == 0) {
        m_listComplete = true;
        m_refresh->setEnabled(true);
        return;
    }
    const bool access = std::strncmp(tid, "_ac", 3) == 0;
    if (!access && std::strncmp(tid, "_jn", 3) != 0)
        return;
    const std::uint32_t roomId = RoomOfTid(tid);
    if (access && !SendMeetingJoin(roomId, m_main.m_localMcuPort)) {
        qCWarning(lcMainMeeting) << "the join of room" << roomId << "could not be sent";
        return;
    }
    OpenRoom(roomId);
}

void CMeetRoomListDlg::OpenRoom(std::uint32_t roomId)
{
    if (const MeetRoomRecord* room = FindRoom(roomId)) {
        m_main.OpenVideoMeeting(room->roomId, room->title, room->note, room->mcuAddress,
                                static_cast<int>(room->mcuPort), static_cast<int>(room->virtualPort));
    } else if (roomId == m_pendingRoom.roomId) {
        m_main.OpenVideoMeeting(roomId, m_pendingRoom.title, m_pendingRoom.note, m_pendingRoom.mcuAddress,
                                static_cast<int>(m_pendingRoom.mcuPort), PEER_CONTROL_DEFAULT_VIRPORT);
    }
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void CMeetRoomListDlg::OnPasswordResult(const char* tid, int code)
{
    if (std::strncmp(tid, "_ac", 3) != 0 && std::strncmp(tid, "_jn", 3) != 0)
        return;
    if (code == 701)
        AppMessageBox(QStringLiteral("     会议室没有开放， 或者没有主持人 。"), this, MB_OK);
    else if (code == 702)
        AppMessageBox(QStringLiteral("      您没有权限进入会议室， 需要向主持人申请 。"), this, MB_OK);
    else
        qCInfo(lcMainMeeting) << "refusal" << code << "of" << tid << "has no prompt in this build";
}

void CMeetRoomListDlg::closeEvent(QCloseEvent* event)
{
    m_main.ForgetMeetingList(this);
    deleteLater();
    QDialog::closeEvent(event);
}
