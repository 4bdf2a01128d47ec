/*
 * Shows one file being moved, with its name, progress, sizes and a stop button, and follows the
 * transfer by polling it on timers. InitFex, InitSession or StartDirect ties the item to one of
 * three sources and starts the matching timer; OnTimer then leads to the poll method that reads
 * that source. Items of the first two kinds report their end to the page through EndStacked, while
 * an engine item tells the user, clears the engine and its page entry, and closes itself. Peer uid
 * and serial name the transfer, with the direction added for the engine, so they must be set
 * before the first poll.
 */
#include "FileTransSubPage.h"

#include "ChatFileTransfers.h"
#include "ChatSideOwner.h"
#include "DirectTransferSession.h"
#include "FexTable.h"
#include "FilePage.h"
#include "FileRequestList.h"
#include "FileSizeText.h"
#include "GbkText.h"
#include "InterfaceColors.h"
#include "MyButton.h"
#include "PercentProgressCtrl.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>

namespace {

// One error code with its text for each direction. The texts are UTF-8 patterns with one "%s" for
// the file name, which Notice fills.
struct FailureNotice {
    int code;
    const char* sending;
    const char* receiving;
};

// Codes without an entry, such as 0 and 4, make FailurePattern return null, and ShowFailure then
// tells nothing from this table.
constexpr FailureNotice kFailureNotices[] = {
    {1, "发送文件“%s”错误，打开文件时发生共享冲突。\r\n", "接收文件“%s”错误，打开文件时发生共享冲突。\r\n"},
    {2, "发送文件“%s”错误，写文件时发生共享冲突。\r\n", "接收文件“%s”错误，写文件时发生共享冲突。\r\n"},
    {3, "发送文件“%s”失败，与对方建立链接不成功。\r\n", "接收文件“%s”失败，与对方建立链接不成功。\r\n"},
    {5, "发送文件“%s”错误，网络故障，发送数据超时或网络已经关闭。\r\n",
     "接收文件“%s”错误，网络故障，发送数据超时或网络已经关闭。\r\n"},
    {6, "发送文件“%s”错误，网络故障，您已经离线或网络已经断开。\r\n",
     "接收文件“%s”错误，网络故障，您已经离线或网络已经断开。\r\n"},
    {7, "发送文件“%s”错误，读文件时发生共享冲突。\r\n", "接收文件“%s”错误，读文件时发生共享冲突。\r\n"},
    {8, "发送文件“%s”错误，网络故障，您已经离线或网络已经断开。\r\n",
     "接收文件“%s”错误，网络故障，您已经离线或网络已经断开。\r\n"},
    {9, "发送文件“%s”错误，网络连接失败，出现此问题可能是由于文件服务器忙或本地防火墙限定。\r\n",
     "接收文件“%s”错误，网络连接失败，出现此问题可能是由于文件服务器忙或本地防火墙限定。\r\n"},
    {10, "发送文件“%s”失败，对方没能保存文件。\r\n", "接收文件“%s”失败，对方没能读取文件。\r\n"},
};

// The error code shown when the engine, or the engine's record of the file, is gone.
constexpr int kTransportGone = 6;
// The engine's code of a file that could not be written whole.
constexpr int kWriteFailed = 2;

// A notice from a UTF-8 pattern with one "%s", filled with a GBK text; GBK.
std::string Notice(const char* pattern, const std::string& gbk)
{
    // The pattern is converted in two halves around the name, because the name is GBK already and
    // must not be converted a second time.
    const std::string text(pattern);
    const std::size_t at = text.find("%s");
    if (at == std::string::npos)
        return Utf8ToGbk(text);
    return Utf8ToGbk(text.substr(0, at)) + gbk + Utf8ToGbk(text.substr(at + 2));
}

const char* FailurePattern(int code, bool sending)
{
    for (const FailureNotice& notice : kFailureNotices) {
        if (notice.code == code)
            return sending ? notice.sending : notice.receiving;
    }
    return nullptr;
}

std::string NameOfPath(const std::string& gbkPath)
{
    const std::size_t slash = gbkPath.find_last_of("/\\");
    return slash == std::string::npos ? gbkPath : gbkPath.substr(slash + 1);
}

} // namespace

// The page becomes the parent and is kept as m_pFilePage, which the other methods use without a
// null check.
CFileTransSubPage::CFileTransSubPage(CFilePage* page) : QWidget(page), m_pFilePage(page)
{
    setObjectName(QStringLiteral("fileItem"));
    resize(kWidth, kHeight);
    m_editName = new QLineEdit(this);
    m_editName->setObjectName(QStringLiteral("edit1394"));
    m_editName->setReadOnly(true);
    m_editName->setFrame(false);
    m_editName->setGeometry(5, 3, kWidth - 10, 16);
    m_progress = new CPercentProgressCtrl(this);
    m_progress->setObjectName(QStringLiteral("progress1392"));
    // The same 0 to 100 that TransferPercent gives.
    m_progress->SetRange(0, 100);
    m_progress->setGeometry(5, 21, kWidth - 32, 14);
    m_btnStop = new CMyButton(this);
    m_btnStop->setObjectName(QStringLiteral("button1981"));
    m_btnStop->setText(QStringLiteral("×"));
    m_btnStop->SetTooltipText(QStringLiteral("中止"));
    m_btnStop->setGeometry(kWidth - 24, 19, 18, 18);
    connect(m_btnStop, &QAbstractButton::clicked, this, &CFileTransSubPage::OnStopButton);
    m_stcSizes = new QLabel(FormatTransferSizes(0, 0), this);
    m_stcSizes->setObjectName(QStringLiteral("static1393"));
    m_stcSizes->setGeometry(5, 37, kWidth - 10, 15);
    m_stcSpeed = new QLabel(QStringLiteral("速度："), this);
    m_stcSpeed->setObjectName(QStringLiteral("static1535"));
    m_stcSpeed->setGeometry(5, 52, kWidth - 10, 15);
    // Only engine items have a speed to show; StartDirect makes the label visible.
    m_stcSpeed->hide();
    QFont font = this->font();
    font.setPixelSize(11);
    for (QWidget* w : std::initializer_list<QWidget*>{m_editName, m_stcSizes, m_stcSpeed})
        w->setFont(font);
    QPalette palette = this->palette();
    // A line edit paints its background with Base, so this makes the name field blend into the
    // item.
    palette.setColor(QPalette::Base, InterfaceColors::Color(InterfaceColors::kChatSidePage));
    palette.setColor(QPalette::Window, InterfaceColors::Color(InterfaceColors::kChatSidePage));
    m_editName->setPalette(palette);
}

// An item can be destroyed with its page without passing through Close, so the timers are stopped
// here as well.
CFileTransSubPage::~CFileTransSubPage()
{
    KillAllTimers();
}

// Answers 0 to every message; the periodic work comes in through OnTimer.
LRESULT CFileTransSubPage::OnWindowMessage(UINT, WPARAM, LPARAM)
{
    return 0;
}

void CFileTransSubPage::SetTimer(UINT_PTR id, UINT ms)
{
    ::SetTimer(GetSafeHwnd(), id, ms);
}

void CFileTransSubPage::KillTimer(UINT_PTR id)
{
    ::KillTimer(GetSafeHwnd(), id);
}

// Goes through the ids of all kinds of item, also those this one never set, so callers need not
// know which kind it is.
void CFileTransSubPage::KillAllTimers()
{
    for (UINT_PTR id : {TIMER_FEX, TIMER_SESSION, TIMER_ENGINE, TIMER_MODE})
        KillTimer(id);
}

void CFileTransSubPage::ShowName(const std::string& name)
{
    // The GBK text is kept beside the shown one, since notices and the announced name are built
    // from it.
    m_strFileName = name;
    m_editName->setText(GbkToQString(name));
    // Setting the text leaves the cursor at its end, which would show the tail of a long name;
    // this brings its beginning into view.
    m_editName->setCursorPosition(0);
}

void CFileTransSubPage::ShowSizes(std::int64_t done, std::int64_t total)
{
    m_stcSizes->setText(FormatTransferSizes(done, total));
}

QString CFileTransSubPage::NameText() const
{
    return m_editName->text();
}

QString CFileTransSubPage::SizesText() const
{
    return m_stcSizes->text();
}

QString CFileTransSubPage::SpeedText() const
{
    return m_stcSpeed->text();
}

int CFileTransSubPage::Progress() const
{
    return static_cast<int>(m_progress->GetPos());
}

// The first id, peer uid and serial together name the task, here and in PollFex and StopFex, so
// the three must stay unchanged while the item lives.
void CFileTransSubPage::InitFex(const FexItemSpec& spec)
{
    m_bFex = true;
    m_progress->SetPos(0);
    m_stcSizes->setText(FormatTransferSizes(0, 0));
    m_nFirstId = spec.firstId;
    m_nPeerUid = spec.peerUid;
    m_nSerial = spec.serial;
    m_nDirection = spec.direction;
    m_nLength = spec.length;
    m_strPath = spec.path;
    m_nStartOffset = spec.startOffset;
    ShowName(NameOfPath(spec.path));
    // Without a mode no task is added here; the item only polls for the result under the same
    // three ids.
    if (spec.mode != FEX_MODE_NONE) {
        FexTaskSpec task;
        task.kind = static_cast<int>(spec.firstId);
        task.peerUid = spec.peerUid;
        task.channel = static_cast<int>(spec.serial);
        task.mode = spec.mode;
        task.path = GbkToUtf8(spec.path);
        // The task's size has 32 bits. A length of 5368709120 is passed as 4294967295, where a
        // plain cast would wrap to 1073741824; m_nLength keeps the full length for display.
        task.size = static_cast<std::uint32_t>(std::clamp<std::int64_t>(spec.length, 0, UINT32_MAX));
        task.owner = this;
        task.direction = spec.direction;
        task.address = spec.value1;
        task.port = spec.value2;
        // An offline task carries the file name and no start offset. The name comes from
        // m_strFileName, so ShowName has to run before this.
        if (spec.mode == FEX_MODE_OFFLINE)
            task.announcedName = m_strFileName;
        else
            task.startOffset = static_cast<std::uint32_t>(std::clamp<std::int64_t>(spec.startOffset, 0, UINT32_MAX));
        FexAddTask(task);
    }
    SetTimer(TIMER_FEX, kPollMs);
}

// The session is only borrowed: the item never frees it, and it must stay valid while the timer
// polls it. With null the item shows no name, and the first poll stops the timer.
void CFileTransSubPage::InitSession(DirectTransferSession* session, std::uint32_t serial)
{
    m_pSession = session;
    m_nSerial = serial;
    if (session != nullptr) {
        m_nLength = DirectTransferGetFileLength(session);
        // The session's path is UTF-8, while m_strPath is GBK for every kind of item.
        m_strPath = Utf8ToGbk(DirectTransferGetPath(session));
        m_nPeerUid = session->peerUid;
        m_nDirection = session->direction == DTS_DIRECTION_SEND ? 1 : 0;
        m_nStartOffset = DirectTransferGetResumeOffset(session);
    }
    ShowName(NameOfPath(m_strPath));
    SetTimer(TIMER_SESSION, kPollMs);
}

// Starts two timers: one follows the bytes and the end of the transfer, the other watches which
// road the engine takes, until that is settled and told.
void CFileTransSubPage::StartDirect(const char* path, std::int64_t length, std::uint32_t peerUid, std::int32_t serial,
                                    int sending)
{
    m_strPath = path ? path : "";
    m_nLength = length;
    m_nPeerUid = peerUid;
    m_nSerial = static_cast<std::uint32_t>(serial);
    m_nDirection = sending ? 1 : 0;
    SetTimer(TIMER_ENGINE, kPollMs);
    SetTimer(TIMER_MODE, kModePollMs);
    ShowName(NameOfPath(m_strPath));
    ShowSizes(0, length);
    m_stcSpeed->setText(FormatTransferSpeed(0));
    m_stcSpeed->show();
    // A file of no length is whole at once.
    m_progress->SetPos(TransferPercent(0, length));
    // From here on the stop button acts on an engine item; OnStopButton ignores clicks before
    // this.
    m_bStarted = 1;
}

void CFileTransSubPage::OnTimer(UINT_PTR id)
{
    switch (id) {
    case TIMER_FEX:
        PollFex();
        break;
    case TIMER_SESSION:
        PollSession();
        break;
    case TIMER_ENGINE:
        PollEngine();
        break;
    case TIMER_MODE:
        PollMode();
        break;
    default:
        break;
    }
}

void CFileTransSubPage::PollFex()
{
    std::uint32_t bytesDone = 0;
    int state = FEX_STATE_RUNNING;
    FexGetTaskResult(static_cast<int>(m_nFirstId), m_nPeerUid, static_cast<int>(m_nSerial), &bytesDone, &state);
    // The task counts from its start offset: resumed at 1000 with 500 bytes moved since, the item
    // shows 1500.
    const std::int64_t done = static_cast<std::int64_t>(bytesDone) + m_nStartOffset;
    ShowSizes(done, m_nLength);
    // A negative state means the task still runs; zero or more is its end code, which goes on to
    // the page.
    if (state < 0) {
        m_progress->SetPos(TransferPercent(done, m_nLength));
        return;
    }
    // The result has been read above, so the task can be removed now. The page is told last, when
    // nothing here polls any more.
    KillTimer(TIMER_FEX);
    FexRemoveTask(static_cast<int>(m_nFirstId), m_nPeerUid, static_cast<int>(m_nSerial));
    EndStacked(state);
}

void CFileTransSubPage::PollSession()
{
    if (m_pSession == nullptr) {
        KillTimer(TIMER_SESSION);
        return;
    }
    const std::int64_t done = DirectTransferGetBytesDone(m_pSession);
    // Read anew at each poll, so a length the session learns later reaches the display.
    m_nLength = DirectTransferGetFileLength(m_pSession);
    ShowSizes(done, m_nLength);
    const int percent = TransferPercent(done, m_nLength);
    // The chat window ends the item when the session reports its end; until then it never reads 100.
    if (percent >= 100) {
        // The bar is held at 99 and polling stops. A file of no length comes here on its first
        // poll, since TransferPercent gives 100 for it.
        m_progress->SetPos(99);
        KillTimer(TIMER_SESSION);
        return;
    }
    m_progress->SetPos(percent);
}

void CFileTransSubPage::PollEngine()
{
    IChatSideOwner* owner = m_pFilePage->Owner();
    IChatFileTransfers* transfers = owner ? owner->FileTransfers() : nullptr;
    // With no engine left there is nothing to ask, so the transfer ends as failed.
    if (transfers == nullptr) {
        KillTimer(TIMER_ENGINE);
        FinishDirect(false);
        return;
    }
    const bool sending = Sending();
    const std::int32_t serial = static_cast<std::int32_t>(m_nSerial);
    const std::int64_t size = transfers->Size(m_nPeerUid, serial, sending);
    const int speed = std::max(transfers->Speed(m_nPeerUid, serial, sending), 0);
    const int state = transfers->State(m_nPeerUid, serial, sending);
    const std::int64_t done = transfers->BytesDone(m_nPeerUid, serial, sending);
    // A negative size is no length, so the last known one stays in use.
    if (size >= 0)
        m_nLength = size;
    ShowSizes(std::max<std::int64_t>(done, 0), m_nLength);
    m_stcSpeed->setText(FormatTransferSpeed(speed) + (sending ? QStringLiteral(" ") : QString()));
    m_progress->SetPos(TransferPercent(done, m_nLength));
    // State 0 is success, 1 and -1 are failure, and other values leave the timer running. The
    // timer is stopped before FinishDirect, so the end is handled once.
    if (state == 0) {
        KillTimer(TIMER_ENGINE);
        FinishDirect(true);
    } else if (state == 1 || state == -1) {
        KillTimer(TIMER_ENGINE);
        FinishDirect(false);
    }
}

// Tells the user which road the file takes. The timer runs on through the attempt at a direct
// connection and stops after the notice that settles it, so later changes of mode are not told.
void CFileTransSubPage::PollMode()
{
    IChatSideOwner* owner = m_pFilePage->Owner();
    IChatFileTransfers* transfers = owner ? owner->FileTransfers() : nullptr;
    if (transfers == nullptr)
        return;
    const std::int32_t serial = static_cast<std::int32_t>(m_nSerial);
    const int mode = transfers->Mode(m_nPeerUid, serial, Sending());
    const std::int64_t done = transfers->BytesDone(m_nPeerUid, serial, Sending());
    const char* text = nullptr;
    if (mode == 1 && !m_bTryingDirectShown) {
        // The direct road is chosen before it is known to work: only bytes that move over it prove it.
        m_bTryingDirectShown = 1;
        // The count at the first sight of mode 1 is the mark to beat: if it is 4096, a poll that
        // still reads 4096 tells nothing, and one that reads 5000 reports success.
        m_nDirectFirstDone = done;
        owner->ShowNotice(Utf8ToGbk("正在尝试与对方建立UDP直连 ......\r\n").c_str());
        return;
    } else if (mode == 1 && done > m_nDirectFirstDone) {
        text = Sending() ? "建立UDP直连成功，开始发送文件。\r\n" : "建立UDP直连成功，开始接收文件。\r\n";
    } else if (mode == 3 && m_bTryingDirectShown) {
        // The same mode 3 is worded as a fallback if a direct attempt was announced before, and as
        // a plain TCP connection otherwise.
        text = Sending() ? "UDP直连没有成功，改用服务器中转发送文件。\r\n" : "UDP直连没有成功，改用服务器中转接收文件。\r\n";
    } else if (mode == 3) {
        text = Sending() ? "使用TCP连接发送文件。\r\n" : "使用TCP连接接收文件。\r\n";
    }
    // Another mode, or a direct attempt with no new bytes yet: the timer stays and the next poll
    // looks again.
    if (text == nullptr)
        return;
    KillTimer(TIMER_MODE);
    owner->ShowNotice(Utf8ToGbk(text).c_str());
}

// Ends an engine item after success or failure: tells the user, clears the engine, frees the
// page's entry, then closes.
void CFileTransSubPage::FinishDirect(bool success)
{
    KillTimer(TIMER_MODE);
    IChatSideOwner* owner = m_pFilePage->Owner();
    IChatFileTransfers* transfers = owner ? owner->FileTransfers() : nullptr;
    const bool sending = Sending();
    const std::int32_t serial = static_cast<std::int32_t>(m_nSerial);
    if (!success) {
        // Must come before the Cancel and DropQueued below, because it asks the engine for the
        // error and reason of this very transfer.
        ShowFailure(transfers);
    } else if (owner != nullptr) {
        if (sending) {
            owner->ShowNotice(Notice("发送文件“%s”成功。\r\n", m_strFileName).c_str());
            // The notice names only the file, the local record its whole path.
            owner->AddLocalRecord(Notice("发送文件“%s”成功。\r\n", m_strPath).c_str(), 2);
        } else {
            const std::string text = Notice("接收文件成功，文件已经保存到“%s”。", m_strPath);
            owner->ShowNotice(text.c_str());
            owner->OfferOpenLinks(m_strPath.c_str());
            owner->AddLocalRecord(text.c_str(), 1);
        }
    }
    // Done after success too, so no finished or queued transfer is left to the engine under this
    // serial by an item that is gone.
    if (transfers != nullptr) {
        transfers->Cancel(m_nPeerUid, serial, sending);
        transfers->DropQueued(m_nPeerUid, serial, sending);
    }
    // The page names its entries by serial and kind, 1 for sending and 2 for receiving, so a sent
    // and a received file may share a serial.
    m_pFilePage->RemoveDirectEntry(serial, sending ? 1 : 2);
    Close();
}

// Tells why an engine transfer failed. The engine's own reason text comes first; the table of
// codes is used only when there is none.
void CFileTransSubPage::ShowFailure(IChatFileTransfers* transfers)
{
    const bool sending = Sending();
    // A file the engine no longer knows, or no engine at all, failed for the network's sake: it is told.
    int code = kTransportGone;
    if (transfers != nullptr) {
        const int error = transfers->Error(m_nPeerUid, static_cast<std::int32_t>(m_nSerial), sending);
        // A negative error is no code of the table and is told as a lost connection.
        code = error < 0 ? kTransportGone : error;
    }
    IChatSideOwner* owner = m_pFilePage->Owner();
    // A file that could not be made, written or read here is told with the real cause (a missing folder,
    // no right, a full disk), never as a sharing conflict.
    const std::string reason = transfers != nullptr
        ? transfers->FailureReason(m_nPeerUid, static_cast<std::int32_t>(m_nSerial), sending)
        : std::string();
    if (!reason.empty() && owner != nullptr) {
        // The words about the deleted partial file are added only when receiving failed with the
        // write error; a file being sent is the user's own.
        const bool partRemoved = !sending && code == kWriteFailed;
        owner->ShowNotice(Notice(sending ? "发送文件“%s”失败，" : "接收文件“%s”失败，", m_strFileName)
                              .append(Utf8ToGbk(reason + (partRemoved ? "，未完成的文件已删除。\r\n" : "。\r\n")))
                              .c_str());
        return;
    }
    const char* pattern = FailurePattern(code, sending);
    if (pattern != nullptr && owner != nullptr)
        owner->ShowNotice(Notice(pattern, m_strFileName).c_str());
}

void CFileTransSubPage::EndStacked(int code)
{
    m_pFilePage->OnStackedItemEnded(this, code);
}

// Only marks the task as aborted. The item and its timer stay, and PollFex ends them once the
// task's state is no longer negative.
void CFileTransSubPage::StopFex()
{
    IChatSideOwner* owner = m_pFilePage->Owner();
    FexSendCancelRecord(owner ? owner->OwnUid() : 0, m_nPeerUid);
    FexSetTaskValue(static_cast<int>(m_nFirstId), m_nPeerUid, static_cast<int>(m_nSerial), FEX_STOP_ABORTED);
}

// The kind of item decides the way: a task is marked and ends through its poll, a session is
// cancelled and ended at once, and an engine transfer is taken down here step by step.
void CFileTransSubPage::OnStopButton()
{
    if (m_bFex) {
        StopFex();
        return;
    }
    if (m_pSession != nullptr) {
        DirectTransferCancel(m_pSession);
        KillTimer(TIMER_SESSION);
        EndStacked(kStoppedByUser);
        return;
    }
    if (!m_bStarted)
        return;
    IChatSideOwner* owner = m_pFilePage->Owner();
    IChatFileTransfers* transfers = owner ? owner->FileTransfers() : nullptr;
    CFileRequestList* requests = owner ? owner->FileRequests() : nullptr;
    // Nothing is touched yet, so the timers go on, and PollEngine ends the item if the engine is
    // gone.
    if (transfers == nullptr || requests == nullptr)
        return;
    // Stopped first, so that no later poll takes the cancelled transfer for a failure and tells
    // the user so. Close stops the mode timer.
    KillTimer(TIMER_ENGINE);
    const bool sending = Sending();
    const std::int32_t serial = static_cast<std::int32_t>(m_nSerial);
    transfers->Cancel(m_nPeerUid, serial, sending);
    m_pFilePage->RemoveDirectEntry(serial, sending ? 1 : 2);
    // "send" or "recv" is the direction as seen from this side.
    requests->SendCancel(serial, sending ? "send" : "recv");
    owner->ShowNotice(Notice(sending ? "您终止发送文件“%s”。\r\n" : "您终止接收文件“%s”。\r\n", m_strFileName).c_str());
    transfers->DropQueued(m_nPeerUid, serial, sending);
    Close();
}

// Ends an engine transfer without a notice to the user. Unlike OnStopButton it does not remove the
// page's entry, so that is left to the caller.
void CFileTransSubPage::Stop()
{
    KillAllTimers();
    IChatSideOwner* owner = m_pFilePage->Owner();
    IChatFileTransfers* transfers = owner ? owner->FileTransfers() : nullptr;
    CFileRequestList* requests = owner ? owner->FileRequests() : nullptr;
    if (transfers == nullptr || requests == nullptr)
        return;
    const bool sending = Sending();
    const std::int32_t serial = static_cast<std::int32_t>(m_nSerial);
    transfers->Cancel(m_nPeerUid, serial, sending);
    requests->SendCancel(serial, sending ? "send" : "recv");
    transfers->DropQueued(m_nPeerUid, serial, sending);
    Close();
}

void CFileTransSubPage::Close()
{
    // Several paths can end an item; the flag makes a second call do nothing.
    if (m_bClosed)
        return;
    m_bClosed = true;
    KillAllTimers();
    hide();
    // Close is reached from the item's own timer and click handlers, so it is hidden now and
    // deleted only when control is back in the event loop.
    deleteLater();
}

void CFileTransSubPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(InterfaceColors::Color(InterfaceColors::kFrame));
    p.setBrush(InterfaceColors::Color(InterfaceColors::kChatSidePage));
    // A one pixel pen draws the right and bottom edges just past the rectangle; one pixel less
    // keeps them inside the widget.
    p.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 4, 4);
}
