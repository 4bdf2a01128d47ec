#include "ChatDlg.h"

#include "CTransferManage.h"
#include "ChatFileNames.h"
#include "ChatSubPage.h"
#include "DirectTransferSession.h"
#include "FexTable.h"
#include "FileTransSubPage.h"
#include "GbkText.h"
#include "LocalFileName.h"
#include "PathCase.h"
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
constexpr std::size_t kTargetSize = 64;
constexpr std::int16_t kModeDirectUdp = FEX_MODE_DIRECT;
constexpr std::int16_t kModeRelayed = FEX_MODE_RELAYED;
constexpr std::int16_t kModeDirectSession = 4;
// A direct UDP path to the peer that its answer confirmed.
constexpr std::uint32_t kUdpConfirmed = 1;

std::string Gbk(const char* utf8)
{
    return Utf8ToGbk(utf8);
}

std::string Bounded(const char* text, std::size_t size)
{
    return std::string(text, strnlen(text, size));
}

struct ExchangeNotice {
    int code;
    const char* text;
    int busyAfter;
};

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
    {DTS_RECEIVED, "文件传输成功。\r\n"},
    {DTS_CANCELLED, "对方终止了文件传输!\r\n"},
    {DTS_CLOSED, "对方网络连接超时，正在转换到文件中转传输模式，请稍等 ...\r\n"},
    {DTS_PEER_LATE, "您已经离线或者网络故障，文件传输失败!\r\n"},
    {DTS_RECEIVING, "对方已经离线或者网络故障，文件发送失败!\r\n"},
};

// The session's own failures that the table above does not name end the exchange too: a window that
// waited on them would wait for ever.
constexpr int kDirectFailures[] = {DTS_AT_RELAY,     DTS_NO_RELAY,          DTS_CONTROL_UNSENT, DTS_REFUSED,
                                   DTS_PEER_NO_RELAY, DTS_RELAY_SEND_FAILED, DTS_WRITE_FAILED,   DTS_PEER_FAILED};

const char* DirectNoticeOf(int state, bool sending)
{
    // On the sending side this code means the file could not be read.
    if (sending && state == DTS_RECEIVED)
        return "文件传输失败!\r\n";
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

// The name a peer offers: a bare file name in GBK, nothing that climbs out of the folder the user picks.
bool IsPlainFileName(const std::string& name)
{
    std::string local;
    if (name.empty() || SafePeerFileName(name) != name || !LocalPathOf(name, local))
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

} // namespace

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
    OlderFileMessage message;
    message.result = "go";
    message.fileName = m_strFileTitle.c_str();
    message.fileExt = m_strFileExt.c_str();
    message.fileSize = static_cast<std::uint32_t>(m_nFileSize);
    message.fileSerial = static_cast<std::int32_t>(kExchangeSerial);
    return SendOlderMessage(message, mode, changeMode);
}

int CChatDlg::SendOlderAnswer(const char* result, std::int32_t serial, std::uint32_t offset, std::int16_t mode,
                              int changeMode)
{
    OlderFileMessage message;
    message.result = result;
    message.fileSerial = serial;
    message.offset = offset;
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
                                .arg(PeerDisplayName(), GbkToQString(m_strFileTitle + m_strFileExt),
                                     GbkToQString(SizeText(m_nFileSize))))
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
    if (m_nBroadcast == 0 && record->version[0] != '\0' && m_pPeer)
        SetRecordText(m_pPeer->clientVersion, record->version);
    const std::string result = Bounded(record->result, sizeof record->result);
    if (record->chgmode != 0) {
        if (result == "go")
            OnExchangeChangeRequest(*record);
        else if (result == "yes")
            OnExchangeChangeAnswer(*record);
        else
            qCInfo(lcChatExchange) << "channel change" << result.c_str() << "of" << m_nAddr << "ignored";
        return;
    }
    if (result == "yes" || result == "no" || result == "cancel" || result == "timeout") {
        OnOlderExchangeAnswer(*record);
        return;
    }
    const std::string name = Bounded(record->filename, sizeof record->filename);
    const std::string fileExt = Bounded(record->fileext, sizeof record->fileext);
    const std::string ext = fileExt.size() > 1 ? fileExt : "";
    m_nFileSize = record->filesize;
    ShowNotice(QStringToGbk(QStringLiteral("对方请求您接收文件“%1%2(%3)”。\r\n")
                                .arg(GbkToQString(name), GbkToQString(ext), GbkToQString(SizeText(m_nFileSize))))
                   .c_str());
    if (m_nBroadcast == 0 && std::strcmp(record->version, kDirectSessionVersion) > 0) {
        OnOlderExchangeOffer(*record);
        return;
    }
    if (m_nBroadcast == 0)
        SendOlderResult("no");
    ShowNotice(Gbk("对方版本太低，无法接收此文件，系统已经自动拒绝了对方的文件传输请求。\r\n").c_str());
}

void CChatDlg::OnOlderExchangeOffer(const FileRequestRecord& record)
{
    const std::string fileExt = Bounded(record.fileext, sizeof record.fileext);
    const std::string name = Bounded(record.filename, sizeof record.filename) + (fileExt.size() > 1 ? fileExt : "");
    const char* refusal = nullptr;
    if (!IsPlainFileName(name)) {
        qCWarning(lcChatExchange) << "older file offer of" << m_nAddr << "names no plain file:" << GbkToQString(name);
        refusal = "对方请求发送的文件名称无效，系统已经自动拒绝了该请求。\r\n";
    } else if (record.filesize == 0) {
        qCWarning(lcChatExchange) << "older file offer of" << m_nAddr << "has no length";
        refusal = "对方请求发送的文件大小无效，系统已经自动拒绝了该请求。\r\n";
    } else if (m_bFileBusy) {
        qCInfo(lcChatExchange) << "older file offer of" << m_nAddr << "while an exchange runs; refused";
        refusal = "您正在与对方进行文件传输或者正在等待对方的回应，系统已经自动拒绝了该请求。\r\n";
    }
    if (refusal) {
        SendOlderResult("no");
        ShowNotice(Gbk(refusal).c_str());
        return;
    }
    m_bFileBusy = 1;
    m_bOlderOfferTaken = true;
    m_nPeerExchangeSerial = record.filesn;
    m_strOfferedName = MakeSafeFileName(name.c_str());
    AppendNoticeText(Gbk("您是要 ").c_str());
    for (int value : {1, 0}) {
        const FileTask& task = NewFileTask(kExchangeAnswerKind, 1, record.filesn, value);
        char target[kTargetSize];
        if (MakeLinkTarget(target, sizeof target, task.code, "000000", static_cast<long>(m_nAddr), '1', 0, nullptr))
            InsertLink(Gbk(value == 1 ? "接收" : "谢绝").c_str(), target, NoticeFormat());
        if (value == 1)
            AppendNoticeText(Gbk(" 还是 ").c_str());
    }
    AppendNoticeText(Gbk(" 该请求。\r\n").c_str());
    TouchAskingPeer();
}

void CChatDlg::DropOlderOfferLinks()
{
    std::vector<std::string> codes;
    for (const auto& task : m_fileTasks) {
        if (std::strcmp(task->kind, kExchangeAnswerKind) == 0)
            codes.emplace_back(task->code);
    }
    for (const std::string& code : codes) {
        RemoveLinksByCode(code.c_str());
        RemoveFileTask(code.c_str());
    }
    m_bOlderOfferTaken = false;
}

void CChatDlg::AnswerOlderExchange(const FileTask& task)
{
    if (!m_bOlderOfferTaken)
        return;
    const QString name = GbkToQString(m_strOfferedName);
    if (task.value == 0) {
        SendOlderResult("no");
        DropOlderOfferLinks();
        m_bFileBusy = 0;
        ShowFileNotice("您谢绝接收对方的文件“%s”。\r\n", name);
        return;
    }
    std::string path;
    std::int64_t offset = 0;
    const int chosen = ChooseSavePath(m_strOfferedName.c_str(), m_nFileSize, &path, &offset);
    // The dialogs ran their own loops: the peer may have withdrawn the offer meanwhile.
    if (!chosen || !m_bOlderOfferTaken)
        return;
    const std::int16_t mode = PeerDirectOverUdp() ? kModeDirectUdp : kModeDirectSession;
    const auto start = static_cast<std::uint32_t>(offset);
    if (!SendOlderAnswer("yes", m_nPeerExchangeSerial, start, mode, 0)) {
        ShowNotice(Gbk("回应没有发出，请检查网络连接后再试。\r\n").c_str());
        return;
    }
    DropOlderOfferLinks();
    ShowFileNotice("您同意接收文件“%s”，正在建立连接 ....\r\n", name);
    m_strFilePath = path;
    m_wFileMode = static_cast<std::uint16_t>(mode);
    StartExchangeReceive(start);
    FocusInput();
}

void CChatDlg::OnOlderExchangeAnswer(const FileRequestRecord& record)
{
    const std::string result = Bounded(record.result, sizeof record.result);
    if (result == "cancel" || result == "timeout") {
        if (!m_bOlderOfferTaken) {
            qCInfo(lcChatExchange) << "older answer" << result.c_str() << "of" << m_nAddr << "for no offer; ignored";
            return;
        }
        DropOlderOfferLinks();
        m_bFileBusy = 0;
        ShowNotice(Gbk(result == "cancel" ? "对方取消了文件发送请求!\r\n" : "接收文件超时！\r\n").c_str());
        return;
    }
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
    if (!IsExchangeMode(record.mode) || static_cast<std::int64_t>(record.offset) >= m_nFileSize) {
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
    FexItemSpec spec;
    spec.firstId = 0;
    spec.peerUid = m_nAddr;
    spec.serial = kExchangeSerial;
    spec.direction = sending;
    spec.mode = mode;
    spec.path = m_strFilePath;
    spec.length = m_nFileSize;
    spec.value1 = m_pPeer ? m_pPeer->udpIp : 0;
    spec.value2 = m_pPeer ? static_cast<int>(m_pPeer->udpPort) : 0;
    spec.startOffset = offset;
    m_pSidePage->AddFileItem(spec);
    m_wExchangeMode = static_cast<std::uint16_t>(mode);
}

void CChatDlg::StartExchangeSend(std::uint32_t offset)
{
    if (m_pSidePage && !m_bSidePageShown)
        ToggleSidePage();
    m_bFileBusy = 1;
    m_bExchangeReceiving = false;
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

void CChatDlg::StartExchangeReceive(std::uint32_t offset)
{
    if (m_pSidePage && !m_bSidePageShown)
        ToggleSidePage();
    m_bFileBusy = 1;
    m_bExchangeReceiving = true;
    m_nResumeOffset = offset;
    if (m_wFileMode == kModeDirectSession) {
        if (!StartDirectReceive(offset)) {
            FailDirectStart(FEX_STATE_RECEIVE_FAILED);
            return;
        }
        if (m_pSidePage)
            m_pSidePage->AddTransferItem(m_pDirect.get(), kExchangeSerial);
    } else {
        AddExchangeItem(m_wFileMode, 0, offset);
    }
    OnExchangeEvent(11);
}

void CChatDlg::OnExchangeEvent(int code)
{
    if (!m_bFileBusy)
        return;
    if (code == 0) {
        m_bFileBusy = 0;
        return;
    }
    // A direct exchange that failed asks the peer for another road before it counts as failed.
    if (code == FEX_STATE_SEND_FAILED && m_wExchangeMode == kModeDirectUdp && !m_bExchangeReceiving && m_nBroadcast == 0
        && !m_bRetryPending) {
        const bool session = m_pPeer && std::strcmp(m_pPeer->clientVersion, kDirectSessionVersion) > 0;
        if (AskChannelChange(session ? kModeDirectSession : kModeRelayed))
            return;
    }
    EndExchange(code);
}

void CChatDlg::EndExchange(int code)
{
    for (const ExchangeNotice& notice : kExchangeNotices) {
        if (notice.code != code)
            continue;
        const std::string text = Gbk(notice.text);
        const std::size_t at = text.find("%s");
        ShowNotice(at == std::string::npos ? text.c_str()
                                           : (text.substr(0, at) + m_strFilePath + text.substr(at + 2)).c_str());
        m_bFileBusy = notice.busyAfter;
        break;
    }
    if (code == FEX_STATE_RECEIVED || code == FEX_STATE_ABORTED)
        m_bExchangeReceiving = false;
    if (code == CFileTransSubPage::kStoppedByUser && m_pDirect)
        SetTimer(TIMER_DIRECT_CLOSE, TIMER_DIRECT_CLOSE_DELAY);
}

bool CChatDlg::AskChannelChange(std::int16_t mode)
{
    if (!SendOlderRequest(mode, 1))
        return false;
    m_bRetryPending = 1;
    SetTimer(TIMER_EXCHANGE_RETRY, TIMER_EXCHANGE_RETRY_PERIOD);
    return true;
}

void CChatDlg::OnExchangeChangeRequest(const FileRequestRecord& record)
{
    if (!m_bExchangeReceiving || !IsExchangeMode(record.mode)) {
        qCInfo(lcChatExchange) << "channel change of" << m_nAddr << "for no exchange here, mode" << record.mode
                               << "; ignored";
        return;
    }
    if (m_pSidePage)
        m_pSidePage->RemoveFileItem(kExchangeSerial);
    FexSetTaskValue(0, m_nAddr, static_cast<int>(kExchangeSerial), FEX_STOP_ABORTED);
    m_wFileMode = static_cast<std::uint16_t>(record.mode);
    if (record.mode == kModeDirectSession) {
        SetTimer(TIMER_EXCHANGE_REMOVE, TIMER_EXCHANGE_REMOVE_DELAY);
        if (!StartDirectReceive(m_nResumeOffset)) {
            FailDirectStart(FEX_STATE_RECEIVE_FAILED);
            return;
        }
        m_bFileBusy = 1;
        if (m_pSidePage)
            m_pSidePage->AddTransferItem(m_pDirect.get(), kExchangeSerial);
    } else {
        // The new task takes the same key: the old one goes first.
        FexRemoveTask(0, m_nAddr, static_cast<int>(kExchangeSerial));
        if (m_pDirect)
            m_nResumeOffset = DirectTransferGetBytesDone(m_pDirect.get());
        m_bFileBusy = 1;
        AddExchangeItem(record.mode, 0, m_nResumeOffset);
    }
    SendOlderAnswer("yes", record.filesn, m_nResumeOffset, static_cast<std::int16_t>(record.mode), 1);
}

void CChatDlg::OnExchangeChangeAnswer(const FileRequestRecord& record)
{
    if (!m_bRetryPending || !IsExchangeMode(record.mode) || static_cast<std::int64_t>(record.offset) >= m_nFileSize) {
        qCInfo(lcChatExchange) << "channel change answer of" << m_nAddr << "for no change asked; ignored";
        return;
    }
    KillTimer(TIMER_EXCHANGE_RETRY);
    m_bRetryPending = 0;
    FexSetTaskValue(0, m_nAddr, static_cast<int>(kExchangeSerial), FEX_STOP_ABORTED);
    FexRemoveTask(0, m_nAddr, static_cast<int>(kExchangeSerial));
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
    if (m_pDirect)
        return 0;
    m_pDirect = std::make_unique<DirectTransferSession>();
    m_bDirectSwitched = 0;
    const std::string path = GbkToUtf8(m_strFilePath);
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
    DirectTransferSetFile(m_pDirect.get(), path.c_str(), static_cast<std::uint32_t>(m_nFileSize), offset, direction);
    return 1;
}

int CChatDlg::StartDirectSend(std::uint32_t offset)
{
    if (!InitDirect(offset, DTS_DIRECTION_SEND))
        return 0;
    CTransferManage* engine = CTransferManage::Instance();
    std::string random;
    DirectTransferMakeRandom(m_pDirect.get(), &random, g_dwLoginUid, m_nAddr);
    DirectTransferSetRandom(m_pDirect.get(), random, engine ? engine->RelayHost().c_str() : "",
                            engine ? engine->RelayPort() : 0);
    return DirectTransferRequest(m_pDirect.get()) ? 1 : 0;
}

int CChatDlg::StartDirectReceive(std::uint32_t offset)
{
    if (!InitDirect(offset, DTS_DIRECTION_RECV))
        return 0;
    if (CTransferManage* engine = CTransferManage::Instance())
        DirectTransferSetServer(m_pDirect.get(), engine->RelayHost().c_str(), engine->RelayPort());
    return 1;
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

void CChatDlg::OnDirectTransferState(int state)
{
    if (!m_pDirect)
        return;
    bool switchToRelay = false;
    if (m_bFileBusy && !m_bDirectSwitched) {
        const char* notice = DirectNoticeOf(state, m_pDirect->direction == DTS_DIRECTION_SEND);
        if (notice == nullptr)
            return;
        ShowNotice(Gbk(notice).c_str());
        m_bFileBusy = 0;
        switchToRelay = state == DTS_CLOSED;
        if (state == DTS_RECEIVED && m_pDirect->direction == DTS_DIRECTION_RECV) {
            m_bExchangeReceiving = false;
            OfferOpenLinks(Utf8ToGbk(DirectTransferGetPath(m_pDirect.get())).c_str());
        }
    }
    if (!m_bDirectSwitched && m_pSidePage)
        m_pSidePage->RemoveFileItem(kExchangeSerial);
    if (switchToRelay && m_nBroadcast == 0) {
        m_bDirectSwitched = 1;
        m_bFileBusy = 1;
        if (m_pDirect->direction == DTS_DIRECTION_SEND) {
            if (AskChannelChange(kModeRelayed))
                return;
        } else {
            m_nResumeOffset = DirectTransferGetBytesDone(m_pDirect.get());
            return;
        }
    }
    SetTimer(TIMER_DIRECT_CLOSE, TIMER_DIRECT_CLOSE_DELAY);
}

void CChatDlg::CloseDirect()
{
    KillTimer(TIMER_DIRECT_CLOSE);
    if (!m_pDirect)
        return;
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
    KillTimer(id);
    if (id == TIMER_DIRECT_CLOSE) {
        CloseDirect();
    } else if (id == TIMER_EXCHANGE_REMOVE) {
        FexRemoveTask(0, m_nAddr, static_cast<int>(kExchangeSerial));
    } else if (id == TIMER_EXCHANGE_RETRY && m_bRetryPending) {
        m_bRetryPending = 0;
        EndExchange(FEX_STATE_SEND_FAILED);
    }
}

void CChatDlg::StopOlderExchange()
{
    KillTimer(TIMER_EXCHANGE_RETRY);
    if (m_bOlderOfferSent)
        SendOlderResult("cancel");
    if (m_bOlderOfferTaken)
        SendOlderResult("no");
    m_bOlderOfferSent = false;
    m_bOlderOfferTaken = false;
    if (!m_bFileBusy) {
        CloseDirect();
        return;
    }
    FexSetTaskValue(0, m_nAddr, static_cast<int>(kExchangeSerial), FEX_STOP_ABORTED);
    if (m_nBroadcast == 0 && m_pDirect && !PeerDirectOverUdp())
        DirectTransferCancel(m_pDirect.get());
    FexSendCancelRecord(g_dwLoginUid, m_nAddr);
    FexRemoveTask(0, m_nAddr, static_cast<int>(kExchangeSerial));
    CloseDirect();
    m_bFileBusy = 0;
}
