/*
 * Lists the conference rooms and takes the user into one. Refresh sends the query, OnRoomList adds
 * one room per record, and the query's acknowledgement completes the list. Entering goes through a
 * connection to the room's server, an access request, the join and the room window, after which
 * this window closes. Refusals come to OnPasswordResult, which can ask for a password and repeat
 * the access request, or offer an application. m_pendingRoom keeps the room being entered, for the
 * case that the list does not hold it when the answer arrives.
 */
#include "MeetRoomListDlg.h"

#include "AppFolder.h"
#include "ChatRichEd.h"
#include "ChatViewFrame.h"
#include "ClientSettings.h"
#include "DesktopServices.h"
#include "GbkText.h"
#include "MeetingController.h"
#include "MeetingRequests.h"
#include "MessageBoxes.h"
#include "PasswordDlg.h"
#include "Prompter.h"
#include "ScreenArea.h"
#include "ServerConnection.h"
#include "ServerEvents.h"
#include "TimerSource.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <cstring>

Q_DECLARE_LOGGING_CATEGORY(lcMainMeeting)

namespace {

constexpr UINT IDS_ROOM_CLOSED = 32876;
constexpr UINT IDS_NO_RIGHT = 32877;
constexpr UINT IDS_ASK_APPLY = 32880;
constexpr UINT IDS_WARNING = 32829;
constexpr UINT IDS_ERROR = 32841;
// The refusals that OnPasswordResult tells apart; other codes are just logged. kMayApply and
// kPasswordNeeded count for an access request, not for a join.
constexpr int kRoomNotOpen = 701;
constexpr int kNoRight = 702;
constexpr int kMayApply = 25;
constexpr int kPasswordNeeded = 704;
constexpr std::size_t kDetailsMax = 640;

QString RoomText(const char* utf8)
{
    return QString::fromUtf8(utf8).arg(GbkToQString(MeetingRoomWord));
}

std::string RoomGbk(const char* utf8)
{
    return QStringToGbk(RoomText(utf8));
}

// The room id after a three-character request prefix ("_ac00000801").
std::uint32_t RoomOfTid(const char* tid)
{
    return static_cast<std::uint32_t>(std::strtoul(tid + 3, nullptr, 10));
}

// Compares exactly three characters, so it suits prefixes of that length.
bool TidIs(const char* tid, const char* prefix)
{
    return std::strncmp(tid, prefix, 3) == 0;
}

// A twip is a twentieth of a point: the labels' 200 make 10 points and the values' 180 make 9.
QTextCharFormat SongFormat(int twips, const QColor& colour)
{
    QTextCharFormat format;
    format.setFontFamilies({QStringLiteral("宋体")});
    format.setFontPointSize(twips / 20.0);
    format.setForeground(colour);
    return format;
}

} // namespace

CMeetRoomListDlg::CMeetRoomListDlg(CMeetingController& meetings, std::function<bool()> loginDone)
    : m_meetings(meetings), m_loginDone(std::move(loginDone)), m_labelFormat(SongFormat(200, Qt::red)),
      m_valueFormat(SongFormat(180, QColor(0, 0, 255)))
{
    setObjectName(QStringLiteral("meetRoomListDlg"));
    setWindowTitle(RoomText("%1列表"));
    KeepOnScreenWhenShown(*this);
    setStyleSheet(QStringLiteral("CMeetRoomListDlg { background: rgb(240,243,250); }"));
    auto* layout = new QVBoxLayout(this);
    auto* rows = new QHBoxLayout;
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("roomList"));
    // Without this policy the list would not emit customContextMenuRequested, on which
    // ShowListMenu depends.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    rows->addWidget(m_list, 1);
    m_detailsView = new ChatViewFrame(this);
    m_detailsView->Create(this, QRect(0, 0, 220, 240));
    m_detailsView->setObjectName(QStringLiteral("roomDetails"));
    m_detailsView->GetRichEdit()->SetDisplayOnly(1);
    m_detailsView->SetBackgroundPicture(Utf8ToGbk(GetAppPath("MeetBack/BulletinBack.bmp")));
    m_detailsView->setMinimumSize(220, 240);
    m_detailsView->show();
    rows->addWidget(m_detailsView);
    layout->addLayout(rows, 1);
    auto* buttons = new QHBoxLayout;
    m_enter = new QPushButton(QStringLiteral("进入"), this);
    m_enter->setObjectName(QStringLiteral("button1252"));
    m_refresh = new QPushButton(QStringLiteral("刷新"), this);
    m_refresh->setObjectName(QStringLiteral("button1206"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    auto* tradeRoom = new QPushButton(QStringLiteral("进入采购洽谈室"), this);
    tradeRoom->setObjectName(QStringLiteral("button1587"));
    buttons->addWidget(m_enter);
    buttons->addWidget(m_refresh);
    buttons->addWidget(tradeRoom);
    buttons->addWidget(close);
    // The address is read at the click, so a setting that changes while the window is open still
    // counts.
    connect(tradeRoom, &QPushButton::clicked, this, [] { OpenUrlInBrowser(g_ClientSettings.szTradeRoomUrl); });
    layout->addLayout(buttons);
    connect(m_enter, &QPushButton::clicked, this, [this] { EnterSelectedRoom(); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { EnterSelectedRoom(); });
    connect(m_list, &QListWidget::itemClicked, this, [this](const QListWidgetItem* item) { OnRoomClicked(item); });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { ShowListMenu(at); });
    // The first refresh, once the window runs.
    QMetaObject::invokeMethod(this, [this] { Refresh(); }, Qt::QueuedConnection);
}

CMeetRoomListDlg::~CMeetRoomListDlg()
{
    // closeEvent stops the timer too; this covers a window that is destroyed without having been
    // closed.
    KillTimer(GetSafeHwnd(), TIMER_ENTER_BY_REQUEST);
}

void CMeetRoomListDlg::Refresh()
{
    m_list->clear();
    // Rows and records go together, because a row finds its record by room id.
    m_meetings.m_roomList.clear();
    m_listComplete = false;
    // The button comes back when the query is acknowledged in OnEnterResult; if nothing was sent,
    // it stays enabled for another try.
    if (SendMeetingQueryAll())
        m_refresh->setEnabled(false);
}

void CMeetRoomListDlg::OnRoomList(const MeetingListRecord& record)
{
    // Rooms that answer somebody else's query are not this list's.
    if (record.kind != 0)
        return;
    if (FindRoom(record.head.mtid)) {
        qCWarning(lcMainMeeting) << "room" << record.head.mtid << "listed twice; the second row is dropped";
        return;
    }
    MeetRoomRecord room;
    room.roomId = record.head.mtid;
    GbkSafeCopy(room.title, sizeof room.title, record.title);
    GbkSafeCopy(room.note, sizeof room.note, record.note);
    GbkSafeCopy(room.mcuAddress, sizeof room.mcuAddress, record.mcuip);
    room.mcuPort = static_cast<std::uint32_t>(record.mcuport);
    room.virtualPort = static_cast<std::uint32_t>(record.vport);
    room.capacity = static_cast<std::uint32_t>(record.max);
    room.present = static_cast<std::uint32_t>(record.current);
    // Tested before the push_back, so the first room of a list fills the details, in step with row
    // 0 being made current below.
    if (m_meetings.m_roomList.empty())
        ShowDetails(room);
    m_meetings.m_roomList.push_back(room);
    auto* item = new QListWidgetItem(GbkToQString(room.title), m_list);
    // The row keeps the id and not a pointer to the record, as the records are added to here and
    // cleared by Refresh.
    item->setData(Qt::UserRole, room.roomId);
    m_list->setCurrentRow(0);
}

void CMeetRoomListDlg::ShowDetails(const MeetRoomRecord& room)
{
    m_shownRoomId = room.roomId;
    CChatRichEd* view = m_detailsView->GetRichEdit();
    view->ClearContent();
    const std::string rows[] = {
        RoomGbk("%1ID: \r\n"), std::to_string(room.roomId) + "\r\n\r\n",
        RoomGbk("%1名称: \r\n"), std::string(room.title) + "\r\n\r\n",
        RoomGbk("%1介绍: \r\n"), std::string(room.note) + "\r\n\r\n",
    };
    // Labels stand at even places and their values at odd ones, so the index alone picks the
    // format.
    for (std::size_t i = 0; i < std::size(rows); ++i)
        view->AppendText(rows[i], i % 2 == 0 ? m_labelFormat : m_valueFormat);
}

void CMeetRoomListDlg::OnRoomClicked(const QListWidgetItem* item)
{
    const MeetRoomRecord* room = item ? FindRoom(item->data(Qt::UserRole).toUInt()) : nullptr;
    // m_shownRoomId is set by ShowDetails; a click on the room already shown changes nothing.
    if (!room || room->roomId == m_shownRoomId)
        return;
    ShowDetails(*room);
    const QString term = GbkToQString(MeetingRoomWord);
    // With several strings in one call, arg() fills the markers in a single pass, so a "%2" inside
    // a room's title stays as it is, where chained calls would replace it.
    const QString text = QStringLiteral("%1ID：\r\n%2\r\n\r\n%1名称：\r\n%3\r\n\r\n%1介绍：\r\n%4\r\n\r\n创建时间：%5\r\n")
                             .arg(term, QString::number(room->roomId), GbkToQString(room->title),
                                  GbkToQString(room->note), GbkToQString(room->created));
    const std::string gbk = QStringToGbk(text);
    // The limit counts GBK bytes; as a Chinese character takes two, 640 hold at most 320 of them.
    m_detailsText.assign(gbk, 0, GbkSafeLength(gbk.data(), gbk.size(), kDetailsMax));
}

void CMeetRoomListDlg::ShowListMenu(const QPoint& at)
{
    if (!m_list->currentItem())
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("roomListMenu"));
    menu.addAction(QStringLiteral("进入会议室"), this, [this] { EnterSelectedRoom(); });
    menu.addAction(QStringLiteral("刷新会议室列表"), this, [this] { Refresh(); });
    // For a scroll area such as the list, the requested position is in viewport coordinates, so
    // the viewport has to map it.
    menu.exec(m_list->viewport()->mapToGlobal(at));
}

// Returns a pointer into the shared room list, good until that list changes; code that runs a
// dialog has to copy the record first.
const MeetRoomRecord* CMeetRoomListDlg::FindRoom(std::uint32_t roomId) const
{
    for (const MeetRoomRecord& room : m_meetings.m_roomList) {
        if (room.roomId == roomId)
            return &room;
    }
    return nullptr;
}

// Also tells the user why, so callers just return when this is true.
bool CMeetRoomListDlg::RoomWindowOpen()
{
    if (m_meetings.Rooms().empty())
        return false;
    AppMessageBox(RoomText("您不能同时进入多个%1。"), this, MB_OK);
    return true;
}

void CMeetRoomListDlg::EnterSelectedRoom()
{
    // A new attempt starts with the plain password prompt and not with the one about a wrong
    // password.
    m_passwordAsked = false;
    const QListWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    if (!m_loginDone()) {
        AppMessageBox(RoomText("您目前为离线状态，要进入%1，请先登录服务器。"), this, MB_OK);
        return;
    }
    if (RoomWindowOpen())
        return;
    const MeetRoomRecord* room = FindRoom(item->data(Qt::UserRole).toUInt());
    if (!room)
        return;
    // Kept as a copy, so that OpenRoom still has the title, address and port if a refresh empties
    // the list before the server answers.
    m_pendingRoom = *room;
    ConnectAndAskAccess(m_pendingRoom);
}

void CMeetRoomListDlg::ConnectAndAskAccess(const MeetRoomRecord& room)
{
    // room may refer into the list or to m_pendingRoom, and either can change while the wait
    // dialog runs its event loop.
    const MeetRoomRecord target = room;
    CloseMcuServer();
    if (m_meetings.RunNetworkWaitDialog(this, target.mcuAddress, static_cast<int>(target.mcuPort), target.roomId) <= 0)
        return;
    // Asked after the wait, since a room may have been opened during it.
    if (RoomWindowOpen())
        return;
    // Consent comes back to OnEnterResult, a refusal to OnPasswordResult.
    SendMeetingAccess(target.roomId, "");
}

void CMeetRoomListDlg::EnterRoomByRequest(std::uint32_t roomId, const char* mcuAddress, int mcuPort)
{
    m_passwordAsked = false;
    // Reset as a whole, so that nothing of an earlier attempt, such as its virtual port, is
    // carried over.
    m_pendingRoom = MeetRoomRecord{};
    m_pendingRoom.roomId = roomId;
    GbkSafeCopy(m_pendingRoom.mcuAddress, sizeof m_pendingRoom.mcuAddress, mcuAddress ? mcuAddress : "");
    m_pendingRoom.mcuPort = static_cast<std::uint32_t>(mcuPort);
    const std::string welcome = RoomGbk("欢迎进入%1\r\n");
    GbkSafeCopy(m_pendingRoom.title, sizeof m_pendingRoom.title, welcome);
    GbkSafeCopy(m_pendingRoom.note, sizeof m_pendingRoom.note, welcome);
    // The room may not be listed yet, for instance when the list window has just been created, so
    // OnTimer looks for it at each tick.
    SetTimer(GetSafeHwnd(), TIMER_ENTER_BY_REQUEST, ENTER_BY_REQUEST_MS);
    raise();
    activateWindow();
}

void CMeetRoomListDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != TIMER_ENTER_BY_REQUEST)
        return;
    if (const MeetRoomRecord* room = FindRoom(m_pendingRoom.roomId)) {
        // Stopped before connecting: the wait dialog's event loop would otherwise let the timer
        // fire again and start a second attempt.
        KillTimer(GetSafeHwnd(), TIMER_ENTER_BY_REQUEST);
        ConnectAndAskAccess(*room);
        return;
    }
    // Until the query is acknowledged the room may still arrive, so the next tick looks again.
    if (!m_listComplete)
        return;
    KillTimer(GetSafeHwnd(), TIMER_ENTER_BY_REQUEST);
    Prompter().MessageBox(this, RoomText("%1不存在"), QStringLiteral("提示"), MB_OK);
}

void CMeetRoomListDlg::OnEnterResult(const char* tid)
{
    if (TidIs(tid, "_qy")) {
        m_listComplete = true;
        m_refresh->setEnabled(true);
        return;
    }
    const bool access = TidIs(tid, "_ac");
    if (!access && !TidIs(tid, "_jn"))
        return;
    const std::uint32_t roomId = RoomOfTid(tid);
    // Once access is granted, the join is sent and the room is opened without waiting for the
    // join's own answer.
    if (access && !SendMeetingJoin(roomId, CMeetingController::DisplayPort())) {
        qCWarning(lcMainMeeting) << "the join of room" << roomId << "could not be sent";
        return;
    }
    OpenRoom(roomId);
}

void CMeetRoomListDlg::OpenRoom(std::uint32_t roomId)
{
    // The list's record is preferred, as it carries the room's own virtual port; a pending room
    // that is not listed gets the default one.
    if (const MeetRoomRecord* room = FindRoom(roomId)) {
        m_meetings.OpenRoom(room->roomId, room->title, room->note, room->mcuAddress, static_cast<int>(room->mcuPort),
                            static_cast<int>(room->virtualPort));
    } else if (roomId == m_pendingRoom.roomId) {
        m_meetings.OpenRoom(roomId, m_pendingRoom.title, m_pendingRoom.note, m_pendingRoom.mcuAddress,
                            static_cast<int>(m_pendingRoom.mcuPort), PEER_CONTROL_DEFAULT_VIRPORT);
    }
    // Queued, so that the window is not closed within the handler that is still running.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void CMeetRoomListDlg::OnPasswordResult(const char* tid, int code)
{
    const bool access = TidIs(tid, "_ac");
    if (!access && !TidIs(tid, "_jn"))
        return;
    // Read now, because the text behind tid may be gone when the queued lambda runs; the lambda
    // captures the number instead.
    const std::uint32_t roomId = RoomOfTid(tid);
    // The refusal arrives inside the connection's handler: boxes and the prompt come after it returned.
    QMetaObject::invokeMethod(this, [this, access, roomId, code] {
        if (code == kRoomNotOpen) {
            ResMessageBox(IDS_ROOM_CLOSED, IDS_ERROR, this, MB_OK);
        } else if (code == kNoRight) {
            ResMessageBox(IDS_NO_RIGHT, IDS_ERROR, this, MB_OK);
        } else if (access && code == kMayApply) {
            // Nothing is sent after a No, and the application is noted only when it went out.
            if (ResMessageBox(IDS_ASK_APPLY, IDS_WARNING, this, MB_YESNO) == IDYES && SendMeetingApply(roomId))
                m_meetings.NoteApplication(roomId);
        } else if (access && code == kPasswordNeeded) {
            AskPassword(roomId);
        } else {
            qCInfo(lcMainMeeting) << "refusal" << code << "of room" << roomId << "ignored";
        }
    }, Qt::QueuedConnection);
}

void CMeetRoomListDlg::AskPassword(std::uint32_t roomId)
{
    CPasswordDlg prompt(this);
    // Being asked again after a password was sent in this attempt means that the server did not
    // accept it.
    prompt.SetPrompt(m_passwordAsked ? QStringLiteral("密码错误，请重新输入。") : RoomText("该%1需要密码才能进入。"));
    if (prompt.exec() != QDialog::Accepted)
        return;
    std::string password = prompt.TakePassword();
    SendMeetingAccess(roomId, password.c_str());
    // The typed password lives no longer than its request.
    std::fill(password.begin(), password.end(), '\0');
    m_passwordAsked = true;
}

// Boxes can be shown directly here: the reports are posted, so the connection's handler has
// already returned.
LRESULT CMeetRoomListDlg::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM)
{
    if (msg != WM_SERVER_MESSAGE)
        return 0;
    if (wParam == SRVMSG_MCU_CLOSED) {
        const QString term = GbkToQString(MeetingRoomWord);
        AppMessageBox(QStringLiteral("进入%1失败, %1人数已满或网络连接错误!").arg(term), this, MB_OK | MB_ICONINFORMATION);
    } else if (wParam == SRVMSG_MCU_CONNECT_FAILED) {
        m_refresh->setEnabled(false);
        AppMessageBox(QStringLiteral("MCU网络连接失败,请检查MCU端口配置是否正确。"), this, MB_OK);
    }
    return 0;
}

void CMeetRoomListDlg::closeEvent(QCloseEvent* event)
{
    KillTimer(GetSafeHwnd(), TIMER_ENTER_BY_REQUEST);
    m_meetings.ForgetList(this);
    // Deletion waits for the event loop, so the object is still alive for the base class's
    // closeEvent below.
    deleteLater();
    QDialog::closeEvent(event);
}
