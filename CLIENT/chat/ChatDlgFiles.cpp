#include "ChatDlg.h"

#include "CTransferManage.h"
#include "ChatFileNames.h"
#include "ChatFileTransfers.h"
#include "ChatLink.h"
#include "ChatPictureHelpers.h"
#include "ChatPictureQueue.h"
#include "ChatRichEd.h"
#include "ChatSubPage.h"
#include "ChatTalk.h"
#include "ClientSettings.h"
#include "CommandMessage.h"
#include "FileExistDlg.h"
#include "FileRequestList.h"
#include "GbkText.h"
#include "LocalFileName.h"
#include "MyButton.h"
#include "Prompter.h"
#include "ReceivedFileWrite.h"
#include "ServerEvents.h"
#include "SessionState.h"
#include "TextHelpers.h"
#include "TimerSource.h"
#include "UserRecord.h"
#include "UserSettings.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

Q_LOGGING_CATEGORY(lcChatFiles, "vorlan.chat.files")

namespace {

constexpr const char* kSendKind = "SFile";
constexpr const char* kAnswerKind = "RFile";
constexpr const char* kOpenKind = "openfile";
constexpr std::size_t kTargetSize = 64;
// The link target of a task: "app:" and then the six characters of its code.
constexpr std::size_t kCodeInTarget = 4;
constexpr std::size_t kCodeLength = 6;
// The transfer engine counts bytes in 32 bits.
constexpr std::int64_t kLargestFile = std::numeric_limits<std::uint32_t>::max();

// States of a file the peer offered while the user answers it.
constexpr std::int32_t kOffered = 0;
constexpr std::int32_t kAnswering = 2;
constexpr std::int32_t kWithdrawn = 4;

std::string Gbk(const char* utf8)
{
    return Utf8ToGbk(utf8);
}

std::string Field(const char* message, const char* key)
{
    char value[CMD_MSG_VALUE_BUFFER_SIZE] = {};
    return message != nullptr && CommandMessageGetField(message, key, value, sizeof value) ? std::string(value)
                                                                                           : std::string();
}

// A whole decimal number and nothing else; false for anything else.
bool ReadNumber(const std::string& text, long long& value)
{
    if (text.empty() || (text[0] != '-' && (text[0] < '0' || text[0] > '9')))
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end != text.c_str() && *end == '\0';
}

bool ReadSerialField(const char* message, const char* key, std::int32_t& serial)
{
    long long value = 0;
    if (!ReadNumber(Field(message, key), value) || value < std::numeric_limits<std::int32_t>::min()
        || value > std::numeric_limits<std::int32_t>::max())
        return false;
    serial = static_cast<std::int32_t>(value);
    return true;
}

QString Suffix(const char* path)
{
    return QFileInfo(GbkToQString(path ? path : "")).suffix().toLower();
}

bool IsOneOf(const QString& suffix, std::initializer_list<const char*> suffixes)
{
    return std::any_of(suffixes.begin(), suffixes.end(),
                       [&](const char* one) { return suffix == QString::fromUtf8(one); });
}

std::string CodeOfTarget(const char* target)
{
    const std::string text = target ? target : "";
    return text.size() >= kCodeInTarget + kCodeLength ? text.substr(kCodeInTarget, kCodeLength) : std::string();
}

// The notices of a peer's error about a file it receives from us ("recv") or sends us ("send"), by code.
// Codes 1, 2 and 7 say the peer's side could not open, write or read its file: there are no sharing
// conflicts here, so the notice says what failed.
const char* ErrorNotice(bool sending, int code)
{
    static const char* const kReceiving[] = {
        nullptr,
        "接收文件“%s”失败，对方没能读取文件。\r\n",
        "接收文件“%s”失败，对方没能读取文件。\r\n",
        "接收文件“%s”失败，与对方建立链接不成功。\r\n",
        nullptr,
        "接收文件“%s”错误，对方发送数据超时或网络已经关闭。\r\n",
        "接收文件“%s”错误，对方已经离线或网络已经断开。\r\n",
        "接收文件“%s”失败，对方没能读取文件。\r\n",
        "接收文件“%s”错误，网络故障，对方已经离线或网络已经断开。\r\n",
        "接收文件“%s”错误，对方网络连接失败，出现此问题可能是由于文件服务器忙或本地防火墙限定。\r\n",
    };
    static const char* const kSending[] = {
        nullptr,
        "发送文件“%s”失败，对方没能保存文件。\r\n",
        "发送文件“%s”失败，对方没能保存文件。\r\n",
        "发送文件“%s”失败，与对方建立链接不成功。\r\n",
        nullptr,
        "发送文件“%s”错误，网络故障，对方发送数据超时或网络已经关闭。\r\n",
        "发送文件“%s”错误，网络故障，对方已经离线或网络已经断开。\r\n",
        "发送文件“%s”失败，对方没能保存文件。\r\n",
        "发送文件“%s”错误，网络故障，对方已经离线或网络已经断开。\r\n",
        "发送文件“%s”错误，对方网络连接失败，出现此问题可能是由于文件服务器忙或本地防火墙限定。\r\n",
    };
    if (code < 1 || code > 9)
        return nullptr;
    return sending ? kSending[code] : kReceiving[code];
}

void Unqueue(IChatPictureQueue& queue, std::uint32_t peer, std::int32_t transfer, bool sending)
{
    if (sending)
        queue.RemoveOutgoing(peer, transfer);
    else
        queue.RemoveIncoming(peer, transfer);
}

// The folder the user last saved a received file into, kept with the user's settings.
constexpr char kReceiveFolderKey[] = "RecvFileFolder";

QString LastReceiveFolder()
{
    char folder[1024] = {};
    if (!GetTextParam(g_dwLoginUid, kReceiveFolderKey, folder, sizeof folder))
        return {};
    const QString path = GbkToQString(folder);
    return QFileInfo(path).isDir() ? path : QString();
}

void KeepReceiveFolder(const QString& folder)
{
    if (!SetTextParam(g_dwLoginUid, kReceiveFolderKey, QStringToGbk(folder).c_str()))
        qCWarning(lcChatFiles) << "the receive folder could not be kept:" << folder;
}

} // namespace

// ---- Notices ----

void CChatDlg::ShowFileNotice(const char* format, const QString& name)
{
    QString text = QString::fromUtf8(format);
    text.replace(QStringLiteral("%s"), name);
    ShowNotice(QStringToGbk(text).c_str());
}

void CChatDlg::OnChannelSwitch(const char* channel)
{
    ShowFileNotice("正在重新调整数据传输通道(%s)。\r\n", GbkToQString(channel ? channel : ""));
}

// ---- Tasks ----

CChatDlg::FileTask& CChatDlg::NewFileTask(const char* kind, std::int32_t role, std::int32_t serial, int value)
{
    auto task = std::make_unique<FileTask>();
    // Six digits make the link's code; after 999999 the numbers start again.
    m_nFileTaskSeq = m_nFileTaskSeq >= 999999 ? 1 : m_nFileTaskSeq + 1;
    std::snprintf(task->code, sizeof task->code, "%.6d", m_nFileTaskSeq);
    std::snprintf(task->kind, sizeof task->kind, "%s", kind);
    task->role = role;
    task->serial = serial;
    task->value = value;
    task->peer = m_nAddr;
    m_fileTasks.push_back(std::move(task));
    return *m_fileTasks.back();
}

CChatDlg::FileTask* CChatDlg::FindFileTask(const char* code)
{
    if (code == nullptr)
        return nullptr;
    const auto it = std::find_if(m_fileTasks.begin(), m_fileTasks.end(),
                                 [code](const auto& task) { return std::strcmp(task->code, code) == 0; });
    return it != m_fileTasks.end() ? it->get() : nullptr;
}

void CChatDlg::RemoveFileTask(const char* code)
{
    if (code == nullptr)
        return;
    std::erase_if(m_fileTasks, [code](const auto& task) { return std::strcmp(task->code, code) == 0; });
}

void CChatDlg::FreeFileTasks()
{
    m_fileTasks.clear();
}

std::string CChatDlg::AddSendFileTask(std::int32_t serial)
{
    FileTask& task = NewFileTask(kSendKind, 2, serial, 0);
    // A peer who is not there may never answer: the offer does not wait forever.
    if (m_pPeer && m_pPeer->presenceClass >= kPresenceHidden) {
        task.expires = true;
        task.since = GetTickCount();
        SetTimer(TIMER_FILE_OFFERS, kFileOfferCheckPeriod);
    }
    const char* tail = m_pPeer && m_pPeer->presenceClass >= kPresenceHidden
                           ? " 该请求(对方隐身或不在线，可能无法接收到您的文件发送请求)。\r\n"
                           : " 该请求。\r\n";
    AppendNoticeText(Gbk("请等待回应或者 ").c_str());
    char target[kTargetSize];
    if (!MakeLinkTarget(target, sizeof target, task.code, "000000", static_cast<long>(m_nAddr), '0', 0, nullptr)) {
        AppendNoticeText(Gbk(tail).c_str());
        return {};
    }
    InsertLink(Gbk("取消").c_str(), target, NoticeFormat());
    AppendNoticeText(Gbk(tail).c_str());
    return target;
}

std::string CChatDlg::AddAnswerTask(std::int32_t serial, int value)
{
    const FileTask& task = NewFileTask(kAnswerKind, 1, serial, value);
    char target[kTargetSize];
    if (!MakeLinkTarget(target, sizeof target, task.code, "000000", static_cast<long>(m_nAddr), '1', 0, nullptr))
        return {};
    InsertLink(Gbk(value == 1 ? "接收" : "谢绝").c_str(), target, NoticeFormat());
    return target;
}

void CChatDlg::AddOpenFileTask(const char* path, int value)
{
    FileTask& task = NewFileTask(kOpenKind, 0, 0, value);
    task.path = path ? path : "";
    char target[kTargetSize];
    AppendNoticeText("[");
    if (MakeLinkTarget(target, sizeof target, task.code, "000000", static_cast<long>(m_nAddr), '1', 0, nullptr))
        InsertLink(Gbk(value == 1 ? "打开文件夹" : "打开文件").c_str(), target, NoticeFormat());
    AppendNoticeText("]");
}

void CChatDlg::RemoveAnswerLinks(const char* first, const char* second)
{
    for (const char* target : {first, second}) {
        const std::string code = CodeOfTarget(target);
        if (code.empty())
            continue;
        RemoveLinksByCode(code.c_str());
        RemoveFileTask(code.c_str());
    }
}

// ---- Offering a file ----

void CChatDlg::AnnounceTransferVersion()
{
    CTransferManage* engine = CTransferManage::Instance();
    if (m_nBroadcast == 0 && engine && m_pPeer && m_pPeer->presenceClass < kPresenceHidden)
        engine->SendVersion(m_nAddr, 0);
}

void CChatDlg::OnFileButton()
{
    if (m_bFileBusy) {
        ShowNotice(Gbk("您正在与对方进行文件传输或者正在等待对方的回应。\r\n").c_str());
        return;
    }
    OnSendFile();
}

int CChatDlg::CountFileTransfers()
{
    const int files = m_pSidePage ? m_pSidePage->GetFileCount() : 0;
    const std::size_t requests = m_pFileRequests ? m_pFileRequests->SendCount() + m_pFileRequests->RecvCount() : 0;
    return files + static_cast<int>(requests);
}

bool CChatDlg::GbkPathOfChosenFile(const QString& local, std::string& gbk)
{
    if (GbkNameOf(local, gbk))
        return true;
    const QString name = QFileInfo(local).fileName();
    std::string gbkName;
    qCWarning(lcChatFiles) << "file to offer has a path GBK cannot carry:" << local;
    if (!GbkNameOf(name, gbkName))
        ShowFileNotice("文件名“%s”中有对方无法接收的字符（例如表情符号），请改名后再发送。\r\n", name);
    else
        ShowFileNotice(
            "文件“%s”所在文件夹的名字中有不能使用的字符（例如表情符号），请把文件移到别的文件夹后再发送。\r\n", name);
    return false;
}

bool CChatDlg::ReadChosenFile(const char* path)
{
    const QFileInfo info(GbkToQString(path ? path : ""));
    if (!info.isFile() || !info.isReadable()) {
        qCWarning(lcChatFiles) << "file to offer cannot be read:" << info.filePath();
        ShowFileNotice("无法读取文件“%s”。\r\n", info.fileName());
        return false;
    }
    m_strFilePath = path;
    m_strFileTitle = QStringToGbk(info.completeBaseName());
    m_strFileExt = info.suffix().isEmpty() ? std::string() : "." + QStringToGbk(info.suffix());
    m_nFileSize = info.size();
    return true;
}

// 1 offered or refused with a notice, 0 for an empty file (the user may choose another).
int CChatDlg::OfferFile(const char* path, bool dropped)
{
    if (!ReadChosenFile(path))
        return 1;
    if (m_nFileSize == 0) {
        Prompter().MessageBox(this, QStringLiteral("这是一个空文件，请重新选择一个。"), QStringLiteral("警告"), MB_OK);
        return dropped ? 1 : 0;
    }
    const std::string name = m_strFileTitle + m_strFileExt;
    if (m_nFileSize > kLargestFile) {
        ShowFileNotice("文件“%s”超过4GB，无法发送。\r\n", GbkToQString(name));
        return 1;
    }
    if (UsesOlderExchange())
        return OfferOverOlderExchange();
    if (!m_pFileRequests)
        return 1;
    // The offer's record keeps the path in a field of its own size: a longer one would name another file.
    if (m_strFilePath.size() >= sizeof SendFileRequest::path) {
        ShowFileNotice("文件“%s”所在文件夹的路径太长，请把文件移到别的文件夹后再发送。\r\n", GbkToQString(name));
        return 1;
    }
    std::int32_t serial = 0;
    if (!m_pFileRequests->SendLaunchRequest(name.c_str(), m_nFileSize, &serial)) {
        ShowNotice(Gbk("文件发送请求没有发出，请检查网络连接后再试。\r\n").c_str());
        return 1;
    }
    QString waiting = QStringLiteral("等待 %1 接收文件“%2(%3)”，")
                          .arg(PeerDisplayName(), GbkToQString(name), GbkToQString(SizeText(m_nFileSize)));
    ShowNotice(QStringToGbk(waiting).c_str());
    AddSendFileTask(serial);
    m_pFileRequests->AddSendRequest(m_strFilePath.c_str(), serial, m_nFileSize, name.c_str());
    FocusInput();
    if (m_pMainDlg)
        m_pMainDlg->TouchRecentContact(m_nAddr);
    return 1;
}

// Whether another offer may go out now; a notice says why not.
static bool MayOffer(CChatDlg& dlg, int running, const UserRecord* peer, std::uint32_t peerUid)
{
    if (running >= CChatDlg::kMaxFileTransfers) {
        dlg.ShowNotice(Gbk("正在处理其它文件传输任务，请稍后再发送文件传输请求给对方。\r\n").c_str());
        return false;
    }
    CTransferManage* engine = CTransferManage::Instance();
    const bool online = peer && peer->presenceClass < kPresenceHidden;
    if (online && engine && engine->CheckPeerVersion(peerUid) == -1 && !dlg.UsesOlderExchange()) {
        dlg.ShowNotice(Gbk("对方版本太低，无法接收您的文件。\r\n").c_str());
        return false;
    }
    return true;
}

void CChatDlg::OnSendFile()
{
    if (m_nBroadcast) {
        ShowNotice(Gbk("暂时不支持向组发送文件。\r\n").c_str());
        return;
    }
    if (!MayOffer(*this, CountFileTransfers(), m_pPeer, m_nAddr))
        return;
    for (;;) {
        const QString chosen = Prompter().GetOpenFileName(this, QStringLiteral("打开"), QString(),
                                                          QStringLiteral("所有文件 (*)"));
        std::string path;
        if (chosen.isEmpty() || !GbkPathOfChosenFile(chosen, path) || OfferFile(path.c_str(), false) != 0)
            return;
    }
}

void CChatDlg::SendDroppedFile(const char* path, const QPoint& at)
{
    const int bandBottom = contentsRect().top() + m_rcHistory.bottom();
    if (m_nBroadcast || path == nullptr || at.x() < 0 || at.x() >= width() || at.y() < 0 || at.y() > bandBottom)
        return;
    if (!MayOffer(*this, CountFileTransfers(), m_pPeer, m_nAddr))
        return;
    OfferFile(path, true);
}

void CChatDlg::dragEnterEvent(QDragEnterEvent* event)
{
    // Taken in broadcast mode too, so that the drop can say why it is refused.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CChatDlg::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.front().isLocalFile()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (m_nBroadcast) {
        ShowNotice(Gbk("暂时不支持向组发送文件。\r\n").c_str());
        return;
    }
    if (urls.size() >= 2) {
        Prompter().MessageBox(this, QStringLiteral("发送文件功能每次只能发送一个文件，\r\n\r\n请选择一个文件发送。"),
                              QStringLiteral("您选择了 %1 个文件").arg(urls.size()), MB_OK | MB_ICONINFORMATION);
        return;
    }
    std::string path;
    if (GbkPathOfChosenFile(urls.front().toLocalFile(), path))
        SendDroppedFile(path.c_str(), event->position().toPoint());
}

// ---- The peer's offers and answers ----

void CChatDlg::OnFileOfferNotice(const NtFileRecord* record)
{
    if (record == nullptr || record->message == nullptr || m_nBroadcast)
        return;
    const std::string subcmd = record->subcmd;
    if (subcmd == "launch")
        OnFileRequestMessage(record->message);
    else if (subcmd == "cancel")
        OnFileCancelMessage(record->message);
    else if (subcmd == "error")
        OnFileErrorMessage(record->message);
    else if (subcmd == "change" && record->isGo)
        OnChannelSwitch(record->mode);
}

void CChatDlg::OnFileRequestMessage(const char* message)
{
    if (!m_pFileRequests || message == nullptr)
        return;
    const std::string request = Field(message, "request");
    if (request == "go")
        OnIncomingFileRequest(message);
    else if (request == "back")
        OnFileRequestAnswer(message);
    else
        qCWarning(lcChatFiles) << "file launch of" << m_nAddr << "is neither offer nor answer; ignored";
}

void CChatDlg::OnIncomingFileRequest(const char* message)
{
    LaunchRequest request;
    if (!CFileRequestList::ReadLaunchRequest(message, request)) {
        // Refused there: logged, and the peer told where its serial reads.
        m_pFileRequests->TakeLaunchRequest(message, "", "");
        return;
    }
    if (m_pFileRequests->FindRecvRequest(request.sendSerial)) {
        qCWarning(lcChatFiles) << "file offer" << request.sendSerial << "of" << m_nAddr << "came twice; ignored";
        return;
    }
    std::int32_t unused = 0;
    if (request.total > kLargestFile) {
        ShowFileNotice("对方发送的文件“%s”超过4GB，无法接收，系统已经自动谢绝。\r\n", GbkToQString(request.name));
        m_pFileRequests->SendLaunchAnswer(0, request.sendSerial, &unused, "no");
        return;
    }
    SetRecordText(request.name, MakeSafeFileName(request.name));
    const QString asks = QStringLiteral("%1 请求您接收文件“%2(%3)”，您是要 ")
                             .arg(PeerDisplayName(), GbkToQString(request.name),
                                  GbkToQString(SizeText(request.total)));
    ShowNotice(QStringToGbk(asks).c_str());
    const std::string accept = AddAnswerTask(request.sendSerial, 1);
    AppendNoticeText(Gbk(" 还是 ").c_str());
    const std::string refuse = AddAnswerTask(request.sendSerial, 0);
    AppendNoticeText(Gbk(" 该请求。\r\n").c_str());
    m_pFileRequests->AddRecvRequest(request, accept.c_str(), refuse.c_str());
    TouchAskingPeer();
}

int CChatDlg::OnFileRequestAnswer(const char* message)
{
    SendFileRequest* offer = m_pFileRequests->OfferOfAnswer(message);
    if (offer == nullptr)
        return 0;
    const std::string result = Field(message, "result");
    const std::int32_t serial = offer->sendSerial;
    const std::string name = offer->name;
    const auto dropOfferLink = [&] {
        for (const auto& task : m_fileTasks) {
            if (std::strcmp(task->kind, kSendKind) == 0 && task->serial == serial) {
                const std::string code = task->code;
                RemoveLinksByCode(code.c_str());
                RemoveFileTask(code.c_str());
                return;
            }
        }
    };
    if (result == "no") {
        dropOfferLink();
        ShowFileNotice("对方拒绝接收文件“%s”。\r\n", GbkToQString(name));
        m_pFileRequests->RemoveSendRequest(serial);
        return 0;
    }
    if (result != "yes")
        return 0;
    std::int32_t transfer = 0;
    long long offset = 0;
    const std::string offsetText = Field(message, "offset");
    if (!ReadSerialField(message, "sn", transfer)
        || (!offsetText.empty() && (!ReadNumber(offsetText, offset) || offset < 0 || offset > offer->total))) {
        qCWarning(lcChatFiles) << "file answer of" << m_nAddr << "names no transfer or a bad offset; ignored";
        return 0;
    }
    dropOfferLink();
    ShowFileNotice("对方同意接收文件“%s”，正在建立连接 ....\r\n", GbkToQString(name));
    m_talk->State().linkSettled = 1;
    IChatPictureQueue* queue = ChatPictureQueue();
    if (queue && ProgramFileTransfers()) {
        queue->AddSendFile(m_nAddr, offer->path, transfer, offer->total, offset);
        if (m_pSidePage)
            m_pSidePage->AddSendFile(offer->path, offer->total, m_nAddr, transfer);
    }
    m_pFileRequests->RemoveSendRequest(serial);
    FocusInput();
    return 1;
}

// ---- Task links ----

void CChatDlg::OnFileTaskLink(long task, const char* tag)
{
    FocusInput();
    char code[sizeof(FileTask::code)];
    std::snprintf(code, sizeof code, "%.6ld", task);
    const FileTask* found = FindFileTask(code);
    if (found == nullptr) {
        RemoveLinksOfRequest(tag);
        return;
    }
    // A copy: answering removes the task.
    const FileTask clicked = *found;
    if (std::strcmp(clicked.kind, kSendKind) == 0)
        CancelFileOffer(clicked);
    else if (std::strcmp(clicked.kind, kAnswerKind) == 0)
        AnswerFileTask(clicked);
    else if (std::strcmp(clicked.kind, kOpenKind) == 0)
        OpenFileOrFolder(clicked);
    else
        RemoveLinksOfRequest(tag);
}

void CChatDlg::CancelFileOffer(const FileTask& task)
{
    if (!m_pFileRequests || task.role != 2)
        return;
    RemoveLinksByCode(task.code);
    SendFileRequest* offer = m_pFileRequests->FindSendRequest(task.serial);
    if (offer == nullptr)
        return;
    m_pFileRequests->SendCancel(task.serial, "request");
    ShowFileNotice("您取消文件发送“%s”。\r\n", GbkToQString(offer->name));
    RemoveFileTask(task.code);
    m_pFileRequests->RemoveSendRequest(task.serial);
    FocusInput();
}

void CChatDlg::ExpireFileOffers()
{
    std::vector<std::string> expired;
    bool waiting = false;
    for (const auto& task : m_fileTasks) {
        if (!task->expires || !m_pFileRequests || !m_pFileRequests->FindSendRequest(task->serial))
            continue;
        if (GetTickCount() - task->since >= kAwayOfferWait)
            expired.emplace_back(task->code);
        else
            waiting = true;
    }
    if (!waiting)
        KillTimer(TIMER_FILE_OFFERS);
    for (const std::string& code : expired) {
        const FileTask* task = FindFileTask(code.c_str());
        SendFileRequest* offer = m_pFileRequests->FindSendRequest(task->serial);
        RemoveLinksByCode(task->code);
        m_pFileRequests->SendCancel(task->serial, "request");
        ShowNotice(QStringToGbk(QStringLiteral("%1 不在线或隐身，%2秒内没有回应，文件“%3”的发送请求已经取消，请等对方上线后再发送。\r\n")
                                    .arg(PeerDisplayName())
                                    .arg(kAwayOfferWait / 1000)
                                    .arg(GbkToQString(offer->name)))
                       .c_str());
        m_pFileRequests->RemoveSendRequest(task->serial);
        RemoveFileTask(code.c_str());
    }
}

void CChatDlg::AnswerFileTask(const FileTask& task)
{
    if (!m_pFileRequests || !m_pFileRequests->FindRecvRequest(task.serial))
        return;
    if (task.value == 0)
        RefuseFile(task.serial);
    else
        AcceptFile(task.serial);
}

void CChatDlg::RefuseFile(std::int32_t serial)
{
    RecvFileRequest* request = m_pFileRequests->FindRecvRequest(serial);
    std::int32_t unused = 0;
    m_pFileRequests->SendLaunchAnswer(0, serial, &unused, "no");
    RemoveAnswerLinks(request->first, request->second);
    ShowFileNotice("您谢绝接收对方的文件“%s”。\r\n", GbkToQString(request->name));
    m_pFileRequests->RemoveRecvRequest(serial);
}

void CChatDlg::AcceptFile(std::int32_t serial)
{
    RecvFileRequest* request = m_pFileRequests->FindRecvRequest(serial);
    if (request->state == kAnswering)
        return;
    request->state = kAnswering;
    const std::string name = request->name;
    const std::int64_t total = request->total;
    std::string path;
    std::int64_t offset = 0;
    const int chosen = ChooseSavePath(name.c_str(), total, &path, &offset);
    // The dialogs ran their own loops: the peer may have withdrawn the offer, the window may be closing.
    request = m_pFileRequests ? m_pFileRequests->FindRecvRequest(serial) : nullptr;
    if (request == nullptr)
        return;
    if (request->state == kWithdrawn) {
        m_pFileRequests->RemoveRecvRequest(serial);
        return;
    }
    request->state = kOffered;
    if (!chosen)
        return;
    std::int32_t transfer = 0;
    if (!m_pFileRequests->SendLaunchAnswer(offset, serial, &transfer, "yes")) {
        ShowNotice(Gbk("回应没有发出，文件传输服务没有就绪或网络已经断开，请稍后再试。\r\n").c_str());
        return;
    }
    RemoveAnswerLinks(request->first, request->second);
    ShowFileNotice("您同意接收文件“%s”，正在建立连接 ....\r\n", GbkToQString(name));
    m_talk->State().linkSettled = 1;
    IChatPictureQueue* queue = ChatPictureQueue();
    if (queue && ProgramFileTransfers()) {
        queue->AddRecvFile(m_nAddr, path, transfer, total, offset);
        if (m_pSidePage)
            m_pSidePage->AddRecvFile(path.c_str(), total, m_nAddr, transfer);
    }
    m_pFileRequests->RemoveRecvRequest(serial);
    FocusInput();
}

int CChatDlg::ChooseSavePath(const char* name, std::int64_t offered, std::string* path, std::int64_t* offset)
{
    // The peer's name is only proposed, and only as a bare name: where it goes is the user's choice.
    const QString bare = QFileInfo(GbkToQString(name)).fileName();
    const QString lastFolder = LastReceiveFolder();
    const QString suggested = lastFolder.isEmpty() ? bare : QDir(lastFolder).filePath(bare);
    for (;;) {
        // One question about an existing file, the program's own: the chooser does not ask first.
        QString chosen =
            Prompter().GetSaveFileNameUnasked(this, QStringLiteral("保存"), suggested, QStringLiteral("(*.*)"));
        if (chosen.isEmpty())
            return 0;
        if (QFileInfo(chosen).isDir())
            chosen = QDir(chosen).filePath(bare);
        const QFileInfo target(chosen);
        // The path is kept in GBK until the engine takes it: one GBK cannot carry is refused.
        std::string gbkTarget;
        if (!GbkPathOfChoice(this, target.absoluteFilePath(), ChosenFile::kToSave, &gbkTarget))
            continue;
        // An earlier receive that did not end left its part beside the name: that is what continues.
        const QFileInfo part(QString::fromStdString(PartialFilePath(target.absoluteFilePath().toStdString())));
        const QFileInfo& continued = part.isFile() ? part : target;
        *offset = 0;
        if (continued.isFile() && continued.size() > 0 && continued.size() <= offered) {
            CFileExistDlg ask(this);
            ask.SetSizes(offered, continued.size());
            ask.exec();
            switch (ask.GetChoice()) {
            case CFileExistDlg::kContinue:
                *offset = continued.size();
                break;
            case CFileExistDlg::kOverwrite:
                break;
            case CFileExistDlg::kNewPath:
                continue;
            default:
                return 0;
            }
        } else if (target.exists()) {
            const QString question = QStringLiteral("文件“%1”已经存在。要替换它吗？").arg(target.fileName());
            if (Prompter().MessageBox(this, question, QStringLiteral("保存"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
                != IDYES)
                continue;
        }
        *path = gbkTarget;
        KeepReceiveFolder(target.absolutePath());
        return 1;
    }
}

// ---- Cancels and errors of the peer ----

void CChatDlg::DropFileItem(std::int32_t transfer, bool ourSend)
{
    if (!m_pSidePage)
        return;
    if (ourSend)
        m_pSidePage->RemoveSendFile(m_nAddr, transfer);
    else
        m_pSidePage->RemoveRecvFile(m_nAddr, transfer);
}

void CChatDlg::OnFileCancelMessage(const char* message)
{
    if (message == nullptr)
        return;
    const std::string status = Field(message, "status");
    if (status == "request") {
        RecvFileRequest* request = m_pFileRequests ? m_pFileRequests->RequestOfCancel(message) : nullptr;
        if (request == nullptr)
            return;
        const bool answering = request->state == kAnswering;
        request->state = kWithdrawn;
        RemoveAnswerLinks(request->first, request->second);
        ShowFileNotice("对方已经取消了文件“%s”的发送请求。\r\n", GbkToQString(request->name));
        // While the user chooses where to save it, the answer step drops it.
        if (!answering)
            m_pFileRequests->RemoveRecvRequest(request->senderSerial);
        return;
    }
    std::int32_t transfer = 0;
    if ((status != "send" && status != "recv") || !ReadSerialField(message, "sn", transfer)) {
        qCWarning(lcChatFiles) << "file cancel of" << m_nAddr << "with status" << GbkToQString(status)
                               << "and no sound serial; ignored";
        return;
    }
    // The peer's "send" is our receive.
    const bool ourSend = status == "recv";
    DropFileItem(transfer, ourSend);
    IChatPictureQueue* queue = ChatPictureQueue();
    IChatFileTransfers* engine = ProgramFileTransfers();
    if (!queue || !engine)
        return;
    std::string path;
    if (queue->FindQueued(m_nAddr, transfer, ourSend, &path, nullptr)) {
        const QString file = QFileInfo(GbkToQString(path)).fileName();
        ShowFileNotice(ourSend ? "对方已经取消了文件“%s”的接收。\r\n" : "对方已经取消了文件“%s”的发送。\r\n", file);
    } else {
        qCInfo(lcChatFiles) << "file cancel of" << m_nAddr << "for transfer" << transfer << "that is not queued";
    }
    Unqueue(*queue, m_nAddr, transfer, ourSend);
    engine->Cancel(m_nAddr, transfer, ourSend);
}

void CChatDlg::OnFileErrorMessage(const char* message)
{
    if (message == nullptr)
        return;
    const std::string status = Field(message, "status");
    std::int32_t transfer = 0;
    std::int32_t code = 0;
    if ((status != "send" && status != "recv") || !ReadSerialField(message, "sn", transfer)
        || !ReadSerialField(message, "error", code)) {
        qCWarning(lcChatFiles) << "file error of" << m_nAddr << "does not read; ignored";
        return;
    }
    if (code < 1 || code > 9)
        qCWarning(lcChatFiles) << "file error of" << m_nAddr << "with unknown code" << code;
    const bool ourSend = status == "recv";
    DropFileItem(transfer, ourSend);
    IChatPictureQueue* queue = ChatPictureQueue();
    std::string path;
    bool isFile = false;
    if (!queue || !queue->FindQueued(m_nAddr, transfer, ourSend, &path, &isFile) || !isFile)
        return;
    if (const char* notice = ErrorNotice(ourSend, code))
        ShowFileNotice(notice, QFileInfo(GbkToQString(path)).fileName());
    Unqueue(*queue, m_nAddr, transfer, ourSend);
}

// ---- Received files ----

void CChatDlg::OfferOpenLinks(const char* path)
{
    if (path == nullptr || *path == '\0')
        return;
    AddOpenFileTask(path, 1);
    if (!IsOneOf(Suffix(path), {"exe", "com", "bat", "html", "htm", "重命名"})) {
        AppendNoticeText(Gbk("，").c_str());
        AddOpenFileTask(path, 2);
    }
    AppendNoticeText("\r\n");
}

void CChatDlg::OpenFileOrFolder(const FileTask& task)
{
    const QFileInfo file(GbkToQString(task.path));
    // Only what the user clicked opens, and only by the desktop's handler for it: nothing runs from here.
    const QString local = task.value == 1 ? file.absolutePath() : file.absoluteFilePath();
    if (!QFileInfo::exists(local)) {
        ShowFileNotice("找不到“%s”，它可能已经被移动或删除。\r\n", local);
        return;
    }
    ChatUrlOpener& opener = m_pFileOpener ? *m_pFileOpener : DesktopUrlOpener();
    if (!opener.OpenUrl(QUrl::fromLocalFile(local).toString(QUrl::FullyEncoded)))
        qCWarning(lcChatFiles) << "the desktop did not open" << local;
}

// ---- Closing and signing out ----

int CChatDlg::CanCloseDuringTransfers()
{
    IChatPictureQueue* queue = m_nBroadcast == 0 ? ChatPictureQueue() : nullptr;
    const bool requests = (queue && !queue->IsIdle(m_nAddr)) || CountFileTransfers() > 0;
    // The program or the main window ends: the user agreed to that already, nothing is asked. Both questions
    // come before anything stops, so that a "no" to the second leaves the file of the first running.
    const bool ending = g_bQuitting != 0 || g_ClientSettings.bMainWindowGone != 0;
    const auto ask = [this](const QString& question) {
        return Prompter().MessageBox(this, question, QStringLiteral("警告"), MB_OKCANCEL) == IDOK;
    };
    if (m_bFileBusy && !ending && !ask(QStringLiteral("正在传送文件,您确实要终止文件传送关闭窗口吗?")))
        return 0;
    if (requests && !ending && !ask(QStringLiteral("关闭窗口将终止所有文件及图片的传送，是否要关掉窗口？")))
        return 0;
    CancelPeerTransfers(queue);
    StopOlderExchange();
    return 1;
}

void CChatDlg::CancelPeerTransfers(IChatPictureQueue* queue)
{
    if (m_pFileRequests)
        m_pFileRequests->CancelAll();
    if (m_pSidePage)
        m_pSidePage->CancelAllFiles();
    if (queue)
        queue->CancelUser(m_nAddr);
}

void CChatDlg::OnLogoutStopTransfer()
{
    if (m_nBroadcast || !m_pPeer || m_pPeer->presenceClass != kPresenceLoggedOut)
        return;
    IChatPictureQueue* queue = ChatPictureQueue();
    if (CountFileTransfers() == 0 && (!queue || queue->IsIdle(m_nAddr)))
        return;
    ShowNotice(Gbk("您已经离线或者网络故障，文件传输失败!\r\n").c_str());
    // Offers and answers can no longer reach the peer: their links turn plain.
    for (const auto& task : m_fileTasks) {
        if (std::strcmp(task->kind, kOpenKind) != 0)
            RemoveLinksByCode(task->code);
    }
    std::erase_if(m_fileTasks, [](const auto& task) { return std::strcmp(task->kind, kOpenKind) != 0; });
    CancelPeerTransfers(queue);
    CloseDirect();
    m_bFileBusy = 0;
}
