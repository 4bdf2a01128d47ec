/*
 * Sends one file at a time to a chat window's peer and changes the road when one fails. An offer
 * sets m_busy and waits; the peer's "yes" names a mode and an offset, which start either an
 * exchange task or a direct session. When a road breaks down, the peer is asked for another, and a
 * timer limits the wait for its answer. The host supplies the window, the file, the peer and the
 * sending of messages. The flags m_busy, m_bOlderOfferSent, m_bRetryPending and m_bDirectSwitched
 * decide which answers and events still count.
 */
#include "ChatExchange.h"

#include "CTransferManage.h"
#include "ChatExchangeHost.h"
#include "ChatFileNames.h"
#include "ChatFileTasks.h"
#include "ChatHost.h"
#include "DelayedCall.h"
#include "DirectTransferSession.h"
#include "FexTable.h"
#include "FileTransSubPage.h"
#include "GbkText.h"
#include "ServerEvents.h"
#include "SessionState.h"
#include "UserSettings.h"
#include "UserRecord.h"

#include <QLoggingCategory>
#include <QMetaObject>

#include <algorithm>
#include <cstring>

Q_LOGGING_CATEGORY(lcChatExchange, "vorlan.chat.exchange")

namespace {

constexpr const char* kDirectKind = "cht";
constexpr std::int16_t kModeDirectUdp = FEX_MODE_DIRECT;
constexpr std::int16_t kModeRelayed = FEX_MODE_RELAYED;
constexpr std::int16_t kModeDirectSession = 4;
// How long a stopped exchange's worker has to end before its task is removed.
constexpr UINT kExchangeRemoveDelayMs = 300;
// A direct UDP path to the peer that its answer confirmed.
constexpr std::uint32_t kUdpConfirmed = 1;

std::string Gbk(const char* utf8)
{
    return Utf8ToGbk(utf8);
}

// A fixed field may be filled to its end without a closing zero, so the search stops at the
// field's size.
std::string Bounded(const char* text, std::size_t size)
{
    return std::string(text, strnlen(text, size));
}

struct ExchangeNotice {
    int code;
    const char* text;
    // The value m_busy takes after the notice: 1 while the exchange goes on, 0 once it is over.
    int busyAfter;
};

// EndExchange looks the codes up here; a code without a row shows nothing and leaves m_busy as it
// was. The %s in row 12 is replaced by the file's path.
constexpr ExchangeNotice kExchangeNotices[] = {
    {1, "正在发送文件。\r\n", 1},
    {11, "正在接收文件。\r\n", 1},
    {2, "文件发送成功!\r\n", 0},
    {3, "文件发送失败!\r\n", 0},
    {4, "对方终止了文件传输!\r\n", 0},
    {5, "对方在服务器中保存的公文太多!\r\n", 0},
    {12, "文件接收成功，保存为：%s 。\r\n", 0},
    {13, "网络超时或对方取消了文件传输，文件接收失败!\r\n", 0},
    {14, "您终止了文件传输!\r\n", 0},
    {23, "网络已经断开，文件发送失败!\r\n", 0},
    {24, "对方已经离线或者网络故障，文件发送失败!\r\n", 0},
};

struct DirectNotice {
    int state;
    const char* text;
};

// The DTS_CLOSED row is the one that does not end the matter: OnDirectTransferState then asks the
// peer for the relay.
constexpr DirectNotice kDirectNotices[] = {
    {DTS_SENT, "文件传输成功。\r\n"},
    {DTS_CANCELLED, "对方终止了文件传输!\r\n"},
    {DTS_CLOSED, "对方网络连接超时，正在转换到文件中转传输模式，请稍等 ...\r\n"},
    {DTS_PEER_LATE, "您已经离线或者网络故障，文件传输失败!\r\n"},
    {DTS_RECEIVING, "对方已经离线或者网络故障，文件发送失败!\r\n"},
};

// The session's own failures that the table above does not name end the exchange too: a window that
// waited on them would wait for ever. The window's session only sends, where DTS_RECEIVED means the file
// could not be read.
constexpr int kDirectFailures[] = {DTS_AT_RELAY,     DTS_NO_RELAY,      DTS_CONTROL_UNSENT,
                                   DTS_REFUSED,      DTS_PEER_NO_RELAY, DTS_RELAY_SEND_FAILED,
                                   DTS_WRITE_FAILED, DTS_PEER_FAILED,   DTS_RECEIVED};

// Null means that the state is no end of the session, and a caller still waiting on it carries on.
const char* DirectNoticeOf(int state)
{
    for (const DirectNotice& notice : kDirectNotices) {
        if (notice.state == state)
            return notice.text;
    }
    if (std::find(std::begin(kDirectFailures), std::end(kDirectFailures), state) != std::end(kDirectFailures))
        return "文件传输失败!\r\n";
    return nullptr;
}

// Modes named by the peer pass through here before they are used.
bool IsExchangeMode(std::int32_t mode)
{
    return mode == kModeDirectUdp || mode == kModeRelayed || mode == kModeDirectSession;
}

} // namespace

CChatExchange::CChatExchange(IChatExchangeHost& host) : m_host(host)
{
}

CChatExchange::~CChatExchange() = default;

void CChatExchange::Notice(const char* utf8)
{
    m_host.ShowExchangeNotice(Utf8ToGbk(utf8));
}

// Two things must come together: the engine answers -1 for the peer's version, and the version
// text sorts after kDirectSessionVersion, an equal one not counting. A window to many, an unknown
// or hidden peer and a missing engine rule it out beforehand.
bool CChatExchange::UsesOlderExchange()
{
    const UserRecord* peer = m_host.ExchangePeerRecord();
    CTransferManage* engine = CTransferManage::Instance();
    if (m_host.ExchangeBroadcasting() || !peer || peer->presenceClass >= kPresenceHidden || !engine)
        return false;
    return engine->CheckPeerVersion(m_host.ExchangePeer()) == -1
        && std::strcmp(peer->clientVersion, kDirectSessionVersion) > 0;
}

// A confirmed path counts only with both an address and a port on record.
bool CChatExchange::PeerDirectOverUdp()
{
    const UserRecord* peer = m_host.ExchangePeerRecord();
    return peer && peer->udpDirect == kUdpConfirmed && peer->udpIp != 0 && peer->udpPort != 0;
}

// ---- Offers and answers ----

int CChatExchange::SendOlderRequest(std::int16_t mode, int changeMode)
{
    // The same request serves two purposes, told apart by changeMode: 0 offers the file, 1 asks
    // for another road for an exchange already under way.
    OlderFileMessage message;
    message.result = "go";
    message.fileName = m_host.ExchangeFile().title.c_str();
    message.fileExt = m_host.ExchangeFile().ext.c_str();
    message.fileSize = static_cast<std::uint32_t>(m_host.ExchangeFile().size);
    message.fileSerial = static_cast<std::int32_t>(kExchangeSerial);
    return SendOlderMessage(message, mode, changeMode);
}

int CChatExchange::SendOlderMessage(OlderFileMessage& message, std::int16_t mode, int changeMode)
{
    message.mode = mode;
    message.changeMode = changeMode;
    message.version = g_szClientVersion;
    return m_host.SendExchangeMessage(message);
}

int CChatExchange::SendOlderResult(const char* result)
{
    OlderFileMessage message;
    message.result = result;
    // Marks a message that carries just the result; mode, version and file details are not filled
    // in.
    message.resultOnly = true;
    return m_host.SendExchangeMessage(message);
}

// Returns 1 on each path, also when nothing was sent, because the user has been told the outcome
// by then.
int CChatExchange::OfferOverOlderExchange()
{
    if (m_busy) {
        Notice("您正在与对方进行文件传输或者正在等待对方的回应。\r\n");
        return 1;
    }
    if (!SendOlderRequest(kModeDirectUdp, 0)) {
        Notice("文件发送请求没有发出，请检查网络连接后再试。\r\n");
        return 1;
    }
    // Set after the request has gone out, so a failed one leaves the window free for another try.
    m_busy = 1;
    m_bOlderOfferSent = true;
    m_host.ShowExchangeNotice(QStringToGbk(
        QStringLiteral("等待 %1 接收文件“%2(%3)”。\r\n")
            .arg(m_host.ExchangePeerName(), GbkToQString(m_host.ExchangeFile().title + m_host.ExchangeFile().ext),
                 GbkToQString(SizeText(m_host.ExchangeFile().size)))));
    m_host.FocusExchangeInput();
    m_host.TouchExchangePeer();
    return 1;
}

// Sorts the peer's messages: first answers to a channel change, then answers to an offer, then
// withdrawals, and what remains is an offer from the peer.
void CChatExchange::OnOlderFileRequest(const FileRequestRecord* record)
{
    if (record == nullptr)
        return;
    // The version is noted before the message is sorted, since the choice of road in
    // OnExchangeEvent depends on it.
    UserRecord* peer = m_host.ExchangePeerRecord();
    if (!m_host.ExchangeBroadcasting() && record->version[0] != '\0' && peer)
        SetRecordText(peer->clientVersion, record->version);
    const std::string result = Bounded(record->result, sizeof record->result);
    // Has to be tested before the plain answers: a "yes" to a channel change would otherwise be
    // taken for a "yes" to the offer.
    if (record->chgmode != 0) {
        if (result == "yes")
            OnExchangeChangeAnswer(*record);
        else
            qCInfo(lcChatExchange) << "channel change" << result.c_str() << "of" << m_host.ExchangePeer() << "ignored";
        return;
    }
    if (result == "yes" || result == "no") {
        OnOlderExchangeAnswer(*record);
        return;
    }
    if (result == "cancel" || result == "timeout") {
        // This window takes no offer in the older form, so nothing of the peer's waits here.
        qCInfo(lcChatExchange) << "older answer" << result.c_str() << "of" << m_host.ExchangePeer()
                               << "for no offer; ignored";
        return;
    }
    // Every offer in the older form is refused: the user is told what was offered and that it was refused.
    const std::string name = Bounded(record->filename, sizeof record->filename);
    const std::string fileExt = Bounded(record->fileext, sizeof record->fileext);
    // An extension of a lone dot is dropped, while ".txt" is kept.
    const std::string ext = fileExt.size() > 1 ? fileExt : "";
    m_host.ExchangeFile().size = record->filesize;
    m_host.ShowExchangeNotice(QStringToGbk(
        QStringLiteral("对方请求您接收文件“%1%2(%3)”。\r\n")
            .arg(GbkToQString(name), GbkToQString(ext), GbkToQString(SizeText(m_host.ExchangeFile().size)))));
    if (!m_host.ExchangeBroadcasting())
        SendOlderResult("no");
    Notice("对方版本太低，无法接收此文件，系统已经自动拒绝了对方的文件传输请求。\r\n");
}

void CChatExchange::OnOlderExchangeAnswer(const FileRequestRecord& record)
{
    const std::string result = Bounded(record.result, sizeof record.result);
    // Without an open offer a "yes" must not start a transfer. The flag is cleared once an answer
    // is accepted, so a repeated "yes" ends here too.
    if (!m_bOlderOfferSent) {
        qCInfo(lcChatExchange) << "older answer" << result.c_str() << "of" << m_host.ExchangePeer()
                               << "to no offer; ignored";
        return;
    }
    if (result == "no") {
        m_bOlderOfferSent = false;
        m_busy = 0;
        Notice("对方拒绝接收文件！\r\n");
        return;
    }
    // The offset must lie inside the file: for 1000 bytes 999 passes and 1000 does not. A refused
    // answer leaves the offer open.
    if (!IsExchangeMode(record.mode) || static_cast<std::int64_t>(record.offset) >= m_host.ExchangeFile().size) {
        qCWarning(lcChatExchange) << "older answer of" << m_host.ExchangePeer() << "with mode" << record.mode
                                  << "and offset" << record.offset << "refused";
        return;
    }
    m_bOlderOfferSent = false;
    // An offset above 0 means that the peer already has the beginning, and sending resumes from
    // there.
    Notice(record.offset > 0 ? "对方同意接收文件，开始发送文件（断点续传）。\r\n"
                             : "对方同意接收文件，开始发送文件。\r\n");
    // The mode agreed with the peer; m_wExchangeMode is set later, once the host has taken an item
    // for it.
    m_wFileMode = static_cast<std::uint16_t>(record.mode);
    StartExchangeSend(record.offset);
}

// ---- Running an exchange ----

void CChatExchange::AddExchangeItem(int mode, int sending, std::uint32_t offset)
{
    if (m_host.AddExchangeItem(mode, sending, offset))
        m_wExchangeMode = static_cast<std::uint16_t>(mode);
}

// Starts sending on the agreed road. With mode 4 the session must be running before its item is
// added, as the item is given a pointer to it; the other modes go through AddExchangeItem.
void CChatExchange::StartExchangeSend(std::uint32_t offset)
{
    m_host.ShowExchangePage();
    m_busy = 1;
    if (!m_host.ExchangeBroadcasting()) {
        if (m_wFileMode == kModeDirectSession) {
            if (!StartDirectSend(offset)) {
                FailDirectStart(FEX_STATE_SEND_FAILED);
                return;
            }
            m_host.AddSessionItem(m_pDirect.get());
        } else {
            AddExchangeItem(m_wFileMode, 1, offset);
        }
    }
    // Comes last, so that a session that did not start shows its failure and not first the notice
    // of sending.
    OnExchangeEvent(1);
}

void CChatExchange::OnExchangeEvent(int code)
{
    // Events that arrive after the end are dropped, so an exchange is not reported as finished
    // twice.
    if (!m_busy)
        return;
    // Code 0 ends the exchange without a notice.
    if (code == 0) {
        m_busy = 0;
        return;
    }
    // A direct exchange that failed asks the peer for another road before it counts as failed.
    if (code == FEX_STATE_SEND_FAILED && m_wExchangeMode == kModeDirectUdp && !m_host.ExchangeBroadcasting()
        && !m_bRetryPending) {
        const UserRecord* peer = m_host.ExchangePeerRecord();
        const bool session = peer && std::strcmp(peer->clientVersion, kDirectSessionVersion) > 0;
        // Once the question is out, the failure is not shown and m_busy stays set until the answer
        // or the timer comes. If it could not be sent, the failure is reported below.
        if (AskChannelChange(session ? kModeDirectSession : kModeRelayed))
            return;
    }
    EndExchange(code);
}

void CChatExchange::EndExchange(int code)
{
    for (const ExchangeNotice& notice : kExchangeNotices) {
        if (notice.code != code)
            continue;
        const std::string text = Gbk(notice.text);
        // The path is put in by hand, so percent signs in it stay as they are. The 2 added to the
        // position skips the "%s" itself.
        const std::size_t at = text.find("%s");
        m_host.ShowExchangeNotice(
            at == std::string::npos ? text : text.substr(0, at) + m_host.ExchangeFile().path + text.substr(at + 2));
        m_busy = notice.busyAfter;
        break;
    }
    // After a stop by the user the session is closed by the timer a little later and not inside
    // this event.
    if (code == CFileTransSubPage::kStoppedByUser && m_pDirect)
        m_host.SetExchangeTimer(TIMER_DIRECT_CLOSE, TIMER_DIRECT_CLOSE_DELAY);
}

// True means that the question went out and the retry timer is running; OnExchangeTimer reports
// the failure if no usable answer comes in time.
bool CChatExchange::AskChannelChange(std::int16_t mode)
{
    if (!SendOlderRequest(mode, 1))
        return false;
    m_bRetryPending = 1;
    m_host.SetExchangeTimer(TIMER_EXCHANGE_RETRY, TIMER_EXCHANGE_RETRY_PERIOD);
    return true;
}

void CChatExchange::OnExchangeChangeAnswer(const FileRequestRecord& record)
{
    // An answer counts while a change is pending, with a known mode and an offset inside the file.
    // One that fails this leaves the timer running, so a proper answer can still follow.
    if (!m_bRetryPending || !IsExchangeMode(record.mode)
        || static_cast<std::int64_t>(record.offset) >= m_host.ExchangeFile().size) {
        qCInfo(lcChatExchange) << "channel change answer of" << m_host.ExchangePeer() << "for no change asked; ignored";
        return;
    }
    m_host.KillExchangeTimer(TIMER_EXCHANGE_RETRY);
    m_bRetryPending = 0;
    // Tasks are found by peer and serial, and the serial is the same for each exchange, so the old
    // task has to go before the new road starts.
    FexSetTaskValue(0, m_host.ExchangePeer(), static_cast<int>(kExchangeSerial), FEX_STOP_ABORTED);
    FexRemoveTask(0, m_host.ExchangePeer(), static_cast<int>(kExchangeSerial));
    m_wFileMode = static_cast<std::uint16_t>(record.mode);
    if (record.mode == kModeDirectSession) {
        if (!StartDirectSend(record.offset)) {
            FailDirectStart(FEX_STATE_SEND_FAILED);
            return;
        }
        m_host.AddSessionItem(m_pDirect.get());
        return;
    }
    AddExchangeItem(record.mode, 1, record.offset);
}

// ---- The direct session ----

int CChatExchange::InitDirect(std::uint32_t offset, int direction)
{
    // A session already there is not replaced; CloseDirect has to give it up first.
    if (m_pDirect)
        return 0;
    m_pDirect = std::make_unique<DirectTransferSession>();
    m_bDirectSwitched = 0;
    const std::string path = GbkToUtf8(m_host.ExchangeFile().path);
    // A failure leaves m_pDirect set. StartDirectSend then returns 0, and its callers release the
    // session through FailDirectStart.
    if (!DirectTransferInit(m_pDirect.get(), g_dwLoginUid, m_host.ExchangePeer(), kDirectKind, path.c_str())) {
        qCWarning(lcChatExchange) << "direct session with" << m_host.ExchangePeer() << "could not be made";
        return 0;
    }
    // The session reports from its own threads: the window takes the state on its own thread.
    DirectTransferSetStateCallback(
        m_pDirect.get(),
        [this](int state, void*) {
            // With this as the context, Qt drops a call that is still queued when the object is
            // destroyed.
            QMetaObject::invokeMethod(
                this, [this, state] { OnDirectTransferState(state); }, Qt::QueuedConnection);
        },
        this);
    DirectTransferSetFileSn(m_pDirect.get(), static_cast<std::int32_t>(kExchangeSerial));
    DirectTransferSetFile(m_pDirect.get(), path.c_str(), static_cast<std::uint32_t>(m_host.ExchangeFile().size), offset,
                          direction);
    return 1;
}

int CChatExchange::StartDirectSend(std::uint32_t offset)
{
    if (!InitDirect(offset, DTS_DIRECTION_SEND))
        return 0;
    // The random text and the relay's address are handed over before the request, which is the
    // last step. Without an engine no relay host is given and the port is 0.
    CTransferManage* engine = CTransferManage::Instance();
    std::string random;
    DirectTransferMakeRandom(m_pDirect.get(), &random, g_dwLoginUid, m_host.ExchangePeer());
    DirectTransferSetRandom(m_pDirect.get(), random, engine ? engine->RelayHost().c_str() : "",
                            engine ? engine->RelayPort() : 0);
    return DirectTransferRequest(m_pDirect.get()) ? 1 : 0;
}

void CChatExchange::FailDirectStart(int code)
{
    // Without its session the file cannot move: the window says so rather than wait for ever.
    qCWarning(lcChatExchange) << "direct session with" << m_host.ExchangePeer() << "did not start";
    CloseDirect();
    m_busy = 1;
    // EndExchange is called directly and not OnExchangeEvent, so a failed start does not lead to a
    // question for yet another road.
    EndExchange(code);
}

// Returns 0 when there is no session to take the message and 1 once it was handed on.
int CChatExchange::OnDirectTransferMessage(const DirectTransferRecord& record)
{
    if (!m_pDirect) {
        qCInfo(lcChatExchange) << "direct session message of" << m_host.ExchangePeer() << "for no session; refused";
        return 0;
    }
    DirectTransferOnControl(m_pDirect.get(), record);
    return 1;
}

void CChatExchange::OnDirectTransferState(int state)
{
    // States are queued, so one may still arrive after CloseDirect has given the session up.
    if (!m_pDirect)
        return;
    bool switchToRelay = false;
    if (m_busy && !m_bDirectSwitched) {
        const char* notice = DirectNoticeOf(state);
        // Until the switch, a state without a notice is mere progress and changes nothing.
        if (notice == nullptr)
            return;
        Notice(notice);
        m_busy = 0;
        // On DTS_CLOSED the notice announces the move to the relay, and m_busy, cleared just
        // above, is set again below.
        switchToRelay = state == DTS_CLOSED;
    }
    // After the switch the item shown no longer belongs to this session, so its late states leave
    // it alone.
    if (!m_bDirectSwitched)
        m_host.RemoveExchangeItem();
    if (switchToRelay && !m_host.ExchangeBroadcasting()) {
        // Set before the question goes out, so that further states of the old session show no more
        // notices.
        m_bDirectSwitched = 1;
        m_busy = 1;
        if (AskChannelChange(kModeRelayed))
            return;
    }
    m_host.SetExchangeTimer(TIMER_DIRECT_CLOSE, TIMER_DIRECT_CLOSE_DELAY);
}

// Can be called without a session; then it just stops the timer.
void CChatExchange::CloseDirect()
{
    m_host.KillExchangeTimer(TIMER_DIRECT_CLOSE);
    if (!m_pDirect)
        return;
    // The item was given a bare pointer to the session, so it goes before the session does.
    m_host.RemoveExchangeItem();
    // Ownership passes on here, and the deletion happens later instead of inside the call that
    // closes the session.
    DirectTransferDelayedDelete(std::move(m_pDirect));
}

// ---- Packets, the server's word, the end ----

void CChatExchange::OnExchangePacket(const FileExchangeRecord* record)
{
    if (record == nullptr || record->packet == nullptr)
        return;
    std::uint32_t done = 0;
    int state = 0;
    // Asked to learn whether a task exists; the values returned in done and state are not used.
    if (!FexGetTaskResult(0, m_host.ExchangePeer(), static_cast<int>(kExchangeSerial), &done, &state)) {
        qCWarning(lcChatExchange) << "exchange packet of" << m_host.ExchangePeer() << "for no task; refused";
        return;
    }
    // The first byte picks the way: data packets go to the relay handler, others to the task with
    // its serial. An empty packet counts as not data, and the cast keeps bytes from 0x80 up from
    // comparing as negative.
    const bool data = record->length > 0 && static_cast<unsigned char>(record->packet[0]) == FEX_PACKET_DATA;
    const int taken = data
        ? FexOnRelayedPacket(m_host.ExchangePeer(), record->packet, record->length)
        : FexOnPacket(0, m_host.ExchangePeer(), static_cast<int>(kExchangeSerial), record->packet, record->length);
    if (!taken)
        qCWarning(lcChatExchange) << "exchange packet of" << m_host.ExchangePeer() << "of" << record->length
                                  << "bytes refused";
}

// Hands passedOn to the running task; without a task the signal is logged and dropped.
void CChatExchange::OnExchangeSignal(int passedOn)
{
    std::uint32_t done = 0;
    int state = 0;
    if (!FexGetTaskResult(0, m_host.ExchangePeer(), static_cast<int>(kExchangeSerial), &done, &state)) {
        qCWarning(lcChatExchange) << "the server's word on an exchange with" << m_host.ExchangePeer()
                                  << "for no task; refused";
        return;
    }
    FexSignalTask(0, m_host.ExchangePeer(), static_cast<int>(kExchangeSerial), passedOn);
}

void CChatExchange::OnExchangeTimer(UINT_PTR id)
{
    // Stopping the timer first makes it fire once per setting.
    m_host.KillExchangeTimer(id);
    if (id == TIMER_DIRECT_CLOSE) {
        CloseDirect();
    } else if (id == TIMER_EXCHANGE_RETRY && m_bRetryPending) {
        // The flag is still set only if no accepted answer came, so the waiting exchange now
        // counts as failed.
        m_bRetryPending = 0;
        EndExchange(FEX_STATE_SEND_FAILED);
    }
}

// Ends whatever is under way when the user or the window stops it. The removal that runs later
// captures the peer's number by value and not this, so it does not need the object to exist any
// more.
void CChatExchange::StopOlderExchange()
{
    m_host.KillExchangeTimer(TIMER_EXCHANGE_RETRY);
    // An offer still unanswered is withdrawn, so the peer learns that it no longer stands.
    if (m_bOlderOfferSent)
        SendOlderResult("cancel");
    m_bOlderOfferSent = false;
    // With no exchange running there is no task to stop, and just a leftover session is closed.
    if (!m_busy) {
        CloseDirect();
        return;
    }
    FexSetTaskValue(0, m_host.ExchangePeer(), static_cast<int>(kExchangeSerial), FEX_STOP_ABORTED);
    // The session is cancelled while m_pDirect still holds it, before CloseDirect below gives it
    // up. A peer with a confirmed UDP path gets the cancel record alone.
    if (!m_host.ExchangeBroadcasting() && m_pDirect && !PeerDirectOverUdp())
        DirectTransferCancel(m_pDirect.get());
    FexSendCancelRecord(g_dwLoginUid, m_host.ExchangePeer());
    // The worker sees the stop and ends on its own; the task goes a moment later, without holding up the
    // window that closes.
    RunAfter(kExchangeRemoveDelayMs,
             [peer = m_host.ExchangePeer()] { FexRemoveTask(0, peer, static_cast<int>(kExchangeSerial)); });
    CloseDirect();
    m_busy = 0;
}

// Unlike StopOlderExchange, this sends nothing to the peer and leaves the exchange task alone.
void CChatExchange::OnSignOut()
{
    CloseDirect();
    m_busy = 0;
}
