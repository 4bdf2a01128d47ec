/*
 * Runs the chat window's one file exchange in the older form, from offer to clean-up. A sent offer
 * makes the window busy; the peer's "yes" picks the mode, and the file then moves as a Fex task or
 * through a direct session that the window owns. Both report back, and the reports become notices,
 * free the window or ask the peer to change channel. Task, page item and session share one fixed
 * serial, so an old road is taken down before a new one starts.
 */
#include "ChatDlg.h"

#include "CTransferManage.h"
#include "ChatFileNames.h"
#include "ChatFileTasks.h"
#include "ChatSubPage.h"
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

// Reads a fixed-size record field that may fill its array with no closing zero: eight characters
// in an 8-byte field give a string of eight, and nothing past the field is read.
std::string Bounded(const char* text, std::size_t size)
{
    return std::string(text, strnlen(text, size));
}

struct ExchangeNotice {
    int code;
    const char* text;
    int busyAfter;
};

// busyAfter becomes m_bFileBusy once the notice is shown: 1 for the two codes that report a
// running transfer, 0 for those that end it. A %s in the text stands for the chosen file's path.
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

// Returns null for a state in neither table, which OnDirectTransferState takes as progress while
// the file is moving: no notice and no end. A state from kDirectFailures gets the one general
// failure text.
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

bool IsExchangeMode(std::int32_t mode)
{
    return mode == kModeDirectUdp || mode == kModeRelayed || mode == kModeDirectSession;
}

} // namespace

// True for a single, known peer for which the engine's version check gives -1 and whose client
// version sorts after kDirectSessionVersion. strcmp orders by bytes, not by number, so "10" sorts
// before "9".
bool CChatDlg::UsesOlderExchange() const
{
    CTransferManage* engine = CTransferManage::Instance();
    if (m_nBroadcast || !m_pPeer || m_pPeer->presenceClass >= kPresenceHidden || !engine)
        return false;
    return engine->CheckPeerVersion(m_nAddr) == -1 && std::strcmp(m_pPeer->clientVersion, kDirectSessionVersion) > 0;
}

bool CChatDlg::PeerDirectOverUdp() const
{
    return m_pPeer && m_pPeer->udpDirect == kUdpConfirmed && m_pPeer->udpIp != 0 && m_pPeer->udpPort != 0;
}

// ---- Offers and answers ----

int CChatDlg::SendOlderRequest(std::int16_t mode, int changeMode)
{
    // Sends the chosen file's details with "go". A changeMode of 0 makes it a new offer; 1 asks to
    // move the running exchange to the given mode under the same serial.
    OlderFileMessage message;
    message.result = "go";
    message.fileName = m_files->Chosen().title.c_str();
    message.fileExt = m_files->Chosen().ext.c_str();
    message.fileSize = static_cast<std::uint32_t>(m_files->Chosen().size);
    message.fileSerial = static_cast<std::int32_t>(kExchangeSerial);
    return SendOlderMessage(message, mode, changeMode);
}

int CChatDlg::SendOlderMessage(OlderFileMessage& message, std::int16_t mode, int changeMode)
{
    message.mode = mode;
    message.changeMode = changeMode;
    message.version = g_szClientVersion;
    return m_pTransport->SendOlderFileMessage(m_nAddr, message);
}

int CChatDlg::SendOlderResult(const char* result)
{
    OlderFileMessage message;
    message.result = result;
    message.resultOnly = true;
    return m_pTransport->SendOlderFileMessage(m_nAddr, message);
}

// Returns 1 on refusal and failure as well as on success, so the result does not tell whether an
// offer went out; m_bOlderOfferSent does.
int CChatDlg::OfferOverOlderExchange()
{
    if (m_bFileBusy) {
        ShowNotice(Gbk("您正在与对方进行文件传输或者正在等待对方的回应。\r\n").c_str());
        return 1;
    }
    if (!SendOlderRequest(kModeDirectUdp, 0)) {
        ShowNotice(Gbk("文件发送请求没有发出，请检查网络连接后再试。\r\n").c_str());
        return 1;
    }
    m_bFileBusy = 1;
    m_bOlderOfferSent = true;
    ShowNotice(QStringToGbk(QStringLiteral("等待 %1 接收文件“%2(%3)”。\r\n")
                                .arg(PeerDisplayName(), GbkToQString(m_files->Chosen().title + m_files->Chosen().ext),
                                     GbkToQString(SizeText(m_files->Chosen().size))))
                   .c_str());
    FocusInput();
    if (m_pMainDlg)
        m_pMainDlg->TouchRecentContact(m_nAddr);
    return 1;
}

void CChatDlg::OnOlderFileRequest(const FileRequestRecord* record)
{
    if (record == nullptr)
        return;
    // The version the peer states here replaces the stored one, which UsesOlderExchange and
    // OnExchangeEvent later compare with kDirectSessionVersion.
    if (m_nBroadcast == 0 && record->version[0] != '\0' && m_pPeer)
        SetRecordText(m_pPeer->clientVersion, record->version);
    const std::string result = Bounded(record->result, sizeof record->result);
    // Answers to a channel change are sorted out first because they use the same "yes" as answers
    // to an offer; further down, one would reach OnOlderExchangeAnswer instead.
    if (record->chgmode != 0) {
        if (result == "yes")
            OnExchangeChangeAnswer(*record);
        else
            qCInfo(lcChatExchange) << "channel change" << result.c_str() << "of" << m_nAddr << "ignored";
        return;
    }
    if (result == "yes" || result == "no") {
        OnOlderExchangeAnswer(*record);
        return;
    }
    if (result == "cancel" || result == "timeout") {
        // This window takes no offer in the older form, so nothing of the peer's waits here.
        qCInfo(lcChatExchange) << "older answer" << result.c_str() << "of" << m_nAddr << "for no offer; ignored";
        return;
    }
    // Every offer in the older form is refused: the user is told what was offered and that it was refused.
    const std::string name = Bounded(record->filename, sizeof record->filename);
    const std::string fileExt = Bounded(record->fileext, sizeof record->fileext);
    const std::string ext = fileExt.size() > 1 ? fileExt : "";
    m_files->Chosen().size = record->filesize;
    ShowNotice(
        QStringToGbk(QStringLiteral("对方请求您接收文件“%1%2(%3)”。\r\n")
                         .arg(GbkToQString(name), GbkToQString(ext), GbkToQString(SizeText(m_files->Chosen().size))))
            .c_str());
    if (m_nBroadcast == 0)
        SendOlderResult("no");
    ShowNotice(Gbk("对方版本太低，无法接收此文件，系统已经自动拒绝了对方的文件传输请求。\r\n").c_str());
}

void CChatDlg::OnOlderExchangeAnswer(const FileRequestRecord& record)
{
    const std::string result = Bounded(record.result, sizeof record.result);
    // The first usable answer clears the flag, so a repeated "yes" cannot start the file a second
    // time.
    if (!m_bOlderOfferSent) {
        qCInfo(lcChatExchange) << "older answer" << result.c_str() << "of" << m_nAddr << "to no offer; ignored";
        return;
    }
    if (result == "no") {
        m_bOlderOfferSent = false;
        m_bFileBusy = 0;
        ShowNotice(Gbk("对方拒绝接收文件！\r\n").c_str());
        return;
    }
    // The offset is where sending resumes and must lie inside the file: for 1000 bytes, 999 passes
    // and 1000 is refused. A refused answer leaves the offer open, so a later valid one is still
    // taken.
    if (!IsExchangeMode(record.mode) || static_cast<std::int64_t>(record.offset) >= m_files->Chosen().size) {
        qCWarning(lcChatExchange) << "older answer of" << m_nAddr << "with mode" << record.mode << "and offset"
                                  << record.offset << "refused";
        return;
    }
    m_bOlderOfferSent = false;
    ShowNotice(Gbk(record.offset > 0 ? "对方同意接收文件，开始发送文件（断点续传）。\r\n"
                                     : "对方同意接收文件，开始发送文件。\r\n")
                   .c_str());
    m_wFileMode = static_cast<std::uint16_t>(record.mode);
    StartExchangeSend(record.offset);
}

// ---- Running an exchange ----

void CChatDlg::AddExchangeItem(int mode, int sending, std::uint32_t offset)
{
    if (!m_pSidePage)
        return;
    // firstId 0, the peer and kExchangeSerial are the same three values that the Fex calls further
    // down pass to look up, stop and remove the task.
    FexItemSpec spec;
    spec.firstId = 0;
    spec.peerUid = m_nAddr;
    spec.serial = kExchangeSerial;
    spec.direction = sending;
    spec.mode = mode;
    spec.path = m_files->Chosen().path;
    spec.length = m_files->Chosen().size;
    spec.value1 = m_pPeer ? m_pPeer->udpIp : 0;
    spec.value2 = m_pPeer ? static_cast<int>(m_pPeer->udpPort) : 0;
    spec.startOffset = offset;
    m_pSidePage->AddFileItem(spec);
    // OnExchangeEvent reads this to tell whether a failed exchange ran over direct UDP and may
    // still change channel.
    m_wExchangeMode = static_cast<std::uint16_t>(mode);
}

void CChatDlg::StartExchangeSend(std::uint32_t offset)
{
    if (m_pSidePage && !m_bSidePageShown)
        ToggleSidePage();
    m_bFileBusy = 1;
    m_nResumeOffset = offset;
    if (m_nBroadcast == 0) {
        if (m_wFileMode == kModeDirectSession) {
            if (!StartDirectSend(offset)) {
                FailDirectStart(FEX_STATE_SEND_FAILED);
                return;
            }
            if (m_pSidePage)
                m_pSidePage->AddTransferItem(m_pDirect.get(), kExchangeSerial);
        } else {
            AddExchangeItem(m_wFileMode, 1, offset);
        }
    }
    OnExchangeEvent(1);
}

// Takes the codes of a running exchange. Code 0 frees the window without a notice; the others go
// on to EndExchange, which also shows the notices of a start.
void CChatDlg::OnExchangeEvent(int code)
{
    if (!m_bFileBusy)
        return;
    if (code == 0) {
        m_bFileBusy = 0;
        return;
    }
    // A direct exchange that failed asks the peer for another road before it counts as failed.
    if (code == FEX_STATE_SEND_FAILED && m_wExchangeMode == kModeDirectUdp && m_nBroadcast == 0 && !m_bRetryPending) {
        // A peer new enough for a direct session is asked for one, an older one for the relay. If
        // the request cannot be sent, the failure counts at once.
        const bool session = m_pPeer && std::strcmp(m_pPeer->clientVersion, kDirectSessionVersion) > 0;
        if (AskChannelChange(session ? kModeDirectSession : kModeRelayed))
            return;
    }
    EndExchange(code);
}

// A code missing from kExchangeNotices shows nothing and leaves m_bFileBusy as it was.
void CChatDlg::EndExchange(int code)
{
    for (const ExchangeNotice& notice : kExchangeNotices) {
        if (notice.code != code)
            continue;
        const std::string text = Gbk(notice.text);
        const std::size_t at = text.find("%s");
        // The path is already GBK, so it is joined in after the text's conversion; converting the
        // joined string would read GBK bytes as UTF-8. The at + 2 skips the "%s" itself.
        ShowNotice(at == std::string::npos
                       ? text.c_str()
                       : (text.substr(0, at) + m_files->Chosen().path + text.substr(at + 2)).c_str());
        m_bFileBusy = notice.busyAfter;
        break;
    }
    if (code == CFileTransSubPage::kStoppedByUser && m_pDirect)
        SetTimer(TIMER_DIRECT_CLOSE, TIMER_DIRECT_CLOSE_DELAY);
}

// Returns false, with nothing pending, if the request is not sent. Otherwise the timer bounds the
// wait: without a usable answer, OnExchangeTimer ends the exchange as a failed send.
bool CChatDlg::AskChannelChange(std::int16_t mode)
{
    if (!SendOlderRequest(mode, 1))
        return false;
    m_bRetryPending = 1;
    SetTimer(TIMER_EXCHANGE_RETRY, TIMER_EXCHANGE_RETRY_PERIOD);
    return true;
}

void CChatDlg::OnExchangeChangeAnswer(const FileRequestRecord& record)
{
    if (!m_bRetryPending || !IsExchangeMode(record.mode)
        || static_cast<std::int64_t>(record.offset) >= m_files->Chosen().size) {
        qCInfo(lcChatExchange) << "channel change answer of" << m_nAddr << "for no change asked; ignored";
        return;
    }
    KillTimer(TIMER_EXCHANGE_RETRY);
    m_bRetryPending = 0;
    // The old task is told to stop and is removed before anything new starts, because its
    // successor uses the same peer and serial.
    FexSetTaskValue(0, m_nAddr, static_cast<int>(kExchangeSerial), FEX_STOP_ABORTED);
    FexRemoveTask(0, m_nAddr, static_cast<int>(kExchangeSerial));
    // The peer's answer decides the mode, even where it differs from the one asked for.
    m_wFileMode = static_cast<std::uint16_t>(record.mode);
    m_nResumeOffset = record.offset;
    if (record.mode == kModeDirectSession) {
        if (!StartDirectSend(record.offset)) {
            FailDirectStart(FEX_STATE_SEND_FAILED);
            return;
        }
        if (m_pSidePage)
            m_pSidePage->AddTransferItem(m_pDirect.get(), kExchangeSerial);
        return;
    }
    AddExchangeItem(record.mode, 1, record.offset);
}

// ---- The direct session ----

int CChatDlg::InitDirect(std::uint32_t offset, int direction)
{
    // One session at a time: an existing one is neither reused nor replaced, and the caller sees a
    // failed start.
    if (m_pDirect)
        return 0;
    m_pDirect = std::make_unique<DirectTransferSession>();
    m_bDirectSwitched = 0;
    const std::string path = GbkToUtf8(m_files->Chosen().path);
    // On failure m_pDirect stays set; the callers of StartDirectSend then go through
    // FailDirectStart, whose CloseDirect gives it up.
    if (!DirectTransferInit(m_pDirect.get(), g_dwLoginUid, m_nAddr, kDirectKind, path.c_str())) {
        qCWarning(lcChatExchange) << "direct session with" << m_nAddr << "could not be made";
        return 0;
    }
    // The session reports from its own threads: the window takes the state on its own thread.
    DirectTransferSetStateCallback(
        m_pDirect.get(),
        [this](int state, void*) {
            QMetaObject::invokeMethod(this, [this, state] { OnDirectTransferState(state); }, Qt::QueuedConnection);
        },
        this);
    DirectTransferSetFileSn(m_pDirect.get(), static_cast<std::int32_t>(kExchangeSerial));
    DirectTransferSetFile(m_pDirect.get(), path.c_str(), static_cast<std::uint32_t>(m_files->Chosen().size), offset,
                          direction);
    return 1;
}

int CChatDlg::StartDirectSend(std::uint32_t offset)
{
    if (!InitDirect(offset, DTS_DIRECTION_SEND))
        return 0;
    // The random value and the relay's address are set before the request goes out. Without an
    // engine the host is empty and the port 0.
    CTransferManage* engine = CTransferManage::Instance();
    std::string random;
    DirectTransferMakeRandom(m_pDirect.get(), &random, g_dwLoginUid, m_nAddr);
    DirectTransferSetRandom(m_pDirect.get(), random, engine ? engine->RelayHost().c_str() : "",
                            engine ? engine->RelayPort() : 0);
    return DirectTransferRequest(m_pDirect.get()) ? 1 : 0;
}

void CChatDlg::FailDirectStart(int code)
{
    // Without its session the file cannot move: the window says so rather than wait for ever.
    qCWarning(lcChatExchange) << "direct session with" << m_nAddr << "did not start";
    CloseDirect();
    m_bFileBusy = 1;
    EndExchange(code);
}

int CChatDlg::OnDirectTransferMessage(const DirectTransferRecord& record)
{
    if (!m_pDirect) {
        qCInfo(lcChatExchange) << "direct session message of" << m_nAddr << "for no session; refused";
        return 0;
    }
    DirectTransferOnControl(m_pDirect.get(), record);
    return 1;
}

// The first ending state shows its notice, frees the window and takes the item off the page.
// DTS_CLOSED then makes the window busy again and asks for the relay. Once m_bDirectSwitched is
// set, further states of the old session show no notice and just start the close timer.
void CChatDlg::OnDirectTransferState(int state)
{
    // States arrive through a queued call, so CloseDirect may have given the session up in the
    // meantime.
    if (!m_pDirect)
        return;
    bool switchToRelay = false;
    if (m_bFileBusy && !m_bDirectSwitched) {
        const char* notice = DirectNoticeOf(state);
        if (notice == nullptr)
            return;
        ShowNotice(Gbk(notice).c_str());
        m_bFileBusy = 0;
        switchToRelay = state == DTS_CLOSED;
    }
    if (!m_bDirectSwitched && m_pSidePage)
        m_pSidePage->RemoveFileItem(kExchangeSerial);
    if (switchToRelay && m_nBroadcast == 0) {
        m_bDirectSwitched = 1;
        m_bFileBusy = 1;
        if (AskChannelChange(kModeRelayed))
            return;
    }
    SetTimer(TIMER_DIRECT_CLOSE, TIMER_DIRECT_CLOSE_DELAY);
}

void CChatDlg::CloseDirect()
{
    // CloseDirect is also called without waiting for the timer; left running, the timer could
    // close a session started later.
    KillTimer(TIMER_DIRECT_CLOSE);
    if (!m_pDirect)
        return;
    // The page item was made from a raw pointer to the session, so it goes before the session is
    // handed over for deletion.
    if (m_pSidePage)
        m_pSidePage->RemoveFileItem(kExchangeSerial);
    DirectTransferDelayedDelete(std::move(m_pDirect));
}

// ---- Packets, the server's word, the end ----

void CChatDlg::OnExchangePacket(const FileExchangeRecord* record)
{
    if (record == nullptr || record->packet == nullptr)
        return;
    std::uint32_t done = 0;
    int state = 0;
    if (!FexGetTaskResult(0, m_nAddr, static_cast<int>(kExchangeSerial), &done, &state)) {
        qCWarning(lcChatExchange) << "exchange packet of" << m_nAddr << "for no task; refused";
        return;
    }
    // The length test guards the read of packet[0]. Through the cast a byte of 200 compares as
    // 200, not as -56 where char is signed.
    const bool data = record->length > 0 && static_cast<unsigned char>(record->packet[0]) == FEX_PACKET_DATA;
    const int taken = data ? FexOnRelayedPacket(m_nAddr, record->packet, record->length)
                           : FexOnPacket(0, m_nAddr, static_cast<int>(kExchangeSerial), record->packet, record->length);
    if (!taken)
        qCWarning(lcChatExchange) << "exchange packet of" << m_nAddr << "of" << record->length << "bytes refused";
}

void CChatDlg::OnExchangeSignal(int passedOn)
{
    std::uint32_t done = 0;
    int state = 0;
    if (!FexGetTaskResult(0, m_nAddr, static_cast<int>(kExchangeSerial), &done, &state)) {
        qCWarning(lcChatExchange) << "the server's word on an exchange with" << m_nAddr << "for no task; refused";
        return;
    }
    FexSignalTask(0, m_nAddr, static_cast<int>(kExchangeSerial), passedOn);
}

void CChatDlg::OnExchangeTimer(UINT_PTR id)
{
    // SetTimer repeats, so the tick stops its own timer in order to act once.
    KillTimer(id);
    if (id == TIMER_DIRECT_CLOSE) {
        CloseDirect();
    } else if (id == TIMER_EXCHANGE_RETRY && m_bRetryPending) {
        m_bRetryPending = 0;
        EndExchange(FEX_STATE_SEND_FAILED);
    }
}

// CanCloseDuringTransfers calls this once closing is settled. The delayed removal copies the
// peer's number, since the window may be gone 300 ms later.
void CChatDlg::StopOlderExchange()
{
    KillTimer(TIMER_EXCHANGE_RETRY);
    // An offer still unanswered is withdrawn by name; after an answer the flag is down, and the
    // stop goes through the calls below.
    if (m_bOlderOfferSent)
        SendOlderResult("cancel");
    m_bOlderOfferSent = false;
    // A window that is not busy can still hold a session waiting for its close timer.
    if (!m_bFileBusy) {
        CloseDirect();
        return;
    }
    FexSetTaskValue(0, m_nAddr, static_cast<int>(kExchangeSerial), FEX_STOP_ABORTED);
    if (m_nBroadcast == 0 && m_pDirect && !PeerDirectOverUdp())
        DirectTransferCancel(m_pDirect.get());
    FexSendCancelRecord(g_dwLoginUid, m_nAddr);
    // The worker sees the stop and ends on its own; the task goes a moment later, without holding up the
    // window that closes.
    RunAfter(kExchangeRemoveDelayMs, [peer = m_nAddr] { FexRemoveTask(0, peer, static_cast<int>(kExchangeSerial)); });
    CloseDirect();
    m_bFileBusy = 0;
}
