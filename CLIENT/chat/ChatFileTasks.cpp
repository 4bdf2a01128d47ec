#include "ChatFileTasks.h"

#include "ChatFileNames.h"
#include "ChatFileTasksHost.h"
#include "ChatFileTransfers.h"
#include "ChatLink.h"
#include "ChatPictureQueue.h"
#include "FileRequestList.h"
#include "GbkText.h"
#include "NtFileMessage.h"
#include "TextHelpers.h"
#include "TimerSource.h"
#include "UserRecord.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

Q_LOGGING_CATEGORY(lcChatFileTasks, "vorlan.chat.files")

namespace {

constexpr const char* kSendKind = "SFile";
constexpr const char* kAnswerKind = "RFile";
constexpr const char* kOpenKind = "openfile";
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

} // namespace

CChatFileTasks::CChatFileTasks(IChatFileTasksHost& host) : m_host(host)
{
}

CChatFileTasks::~CChatFileTasks() = default;

std::uint32_t CChatFileTasks::Peer() const
{
    return m_host.FilePeer();
}

CFileRequestList* CChatFileTasks::Requests()
{
    return m_host.FileRequests();
}

// ---- Notices ----

void CChatFileTasks::Notice(const char* format, const QString& name)
{
    QString text = QString::fromUtf8(format);
    text.replace(QStringLiteral("%s"), name);
    m_host.ShowFileNotice(QStringToGbk(text));
}

void CChatFileTasks::OnChannelSwitch(const char* channel)
{
    Notice("正在重新调整数据传输通道(%s)。\r\n", GbkToQString(channel ? channel : ""));
}

// ---- Tasks ----

CChatFileTasks::Task& CChatFileTasks::NewFileTask(const char* kind, std::int32_t role, std::int32_t serial, int value)
{
    auto task = std::make_unique<Task>();
    // Six digits make the link's code; after 999999 the numbers start again.
    m_taskSeq = m_taskSeq >= 999999 ? 1 : m_taskSeq + 1;
    std::snprintf(task->code, sizeof task->code, "%.6d", m_taskSeq);
    std::snprintf(task->kind, sizeof task->kind, "%s", kind);
    task->role = role;
    task->serial = serial;
    task->value = value;
    task->peer = Peer();
    m_tasks.push_back(std::move(task));
    return *m_tasks.back();
}

CChatFileTasks::Task* CChatFileTasks::FindFileTask(const char* code)
{
    if (code == nullptr)
        return nullptr;
    const auto it = std::find_if(m_tasks.begin(), m_tasks.end(),
                                 [code](const auto& task) { return std::strcmp(task->code, code) == 0; });
    return it != m_tasks.end() ? it->get() : nullptr;
}

void CChatFileTasks::RemoveFileTask(const char* code)
{
    if (code == nullptr)
        return;
    std::erase_if(m_tasks, [code](const auto& task) { return std::strcmp(task->code, code) == 0; });
}

void CChatFileTasks::FreeFileTasks()
{
    m_tasks.clear();
}

std::string CChatFileTasks::AddSendFileTask(std::int32_t serial)
{
    Task& task = NewFileTask(kSendKind, 2, serial, 0);
    // A peer who is not there may never answer: the offer does not wait forever.
    const bool away = m_host.FilePeerAway();
    if (away) {
        task.expires = true;
        task.since = GetTickCount();
        m_host.SetFileTimer(TIMER_FILE_OFFERS, kFileOfferCheckPeriod);
    }
    const char* tail = away ? " 该请求(对方隐身或不在线，可能无法接收到您的文件发送请求)。\r\n" : " 该请求。\r\n";
    m_host.AppendFileNotice(Gbk("请等待回应或者 "));
    const std::string target = m_host.InsertFileLink(Gbk("取消"), task.code, '0');
    m_host.AppendFileNotice(Gbk(tail));
    return target;
}

std::string CChatFileTasks::AddAnswerTask(std::int32_t serial, int value)
{
    const Task& task = NewFileTask(kAnswerKind, 1, serial, value);
    return m_host.InsertFileLink(Gbk(value == 1 ? "接收" : "谢绝"), task.code, '1');
}

void CChatFileTasks::AddOpenFileTask(const char* path, int value)
{
    Task& task = NewFileTask(kOpenKind, 0, 0, value);
    task.path = path ? path : "";
    m_host.AppendFileNotice("[");
    m_host.InsertFileLink(Gbk(value == 1 ? "打开文件夹" : "打开文件"), task.code, '1');
    m_host.AppendFileNotice("]");
}

void CChatFileTasks::RemoveAnswerLinks(const char* first, const char* second)
{
    for (const char* target : {first, second}) {
        const std::string code = CodeOfTarget(target);
        if (code.empty())
            continue;
        m_host.RemoveFileLinks(code.c_str());
        RemoveFileTask(code.c_str());
    }
}

int CChatFileTasks::CountFileTransfers()
{
    const int files = m_host.FileItemCount();
    CFileRequestList* list = Requests();
    const std::size_t requests = list ? list->SendCount() + list->RecvCount() : 0;
    return files + static_cast<int>(requests);
}

bool CChatFileTasks::ReadChosenFile(const char* path)
{
    const QFileInfo info(GbkToQString(path ? path : ""));
    if (!info.isFile() || !info.isReadable()) {
        qCWarning(lcChatFileTasks) << "file to offer cannot be read:" << info.filePath();
        Notice("无法读取文件“%s”。\r\n", info.fileName());
        return false;
    }
    m_chosen.path = path;
    m_chosen.title = QStringToGbk(info.completeBaseName());
    m_chosen.ext = info.suffix().isEmpty() ? std::string() : "." + QStringToGbk(info.suffix());
    m_chosen.size = info.size();
    return true;
}

// 1 offered or refused with a notice, 0 for an empty file (the user may choose another).
int CChatFileTasks::OfferFile(const char* path, bool dropped)
{
    if (!ReadChosenFile(path))
        return 1;
    if (m_chosen.size == 0) {
        m_host.TellEmptyFile();
        return dropped ? 1 : 0;
    }
    const std::string name = m_chosen.title + m_chosen.ext;
    if (m_chosen.size > kLargestFile) {
        Notice("文件“%s”超过4GB，无法发送。\r\n", GbkToQString(name));
        return 1;
    }
    if (m_host.UsesOlderExchange())
        return m_host.OfferOverOlderExchange();
    if (!Requests())
        return 1;
    // The offer's record keeps the path in a field of its own size: a longer one would name another file.
    if (m_chosen.path.size() >= sizeof SendFileRequest::path) {
        Notice("文件“%s”所在文件夹的路径太长，请把文件移到别的文件夹后再发送。\r\n", GbkToQString(name));
        return 1;
    }
    std::int32_t serial = 0;
    if (!Requests()->SendLaunchRequest(name.c_str(), m_chosen.size, &serial)) {
        m_host.ShowFileNotice(Gbk("文件发送请求没有发出，请检查网络连接后再试。\r\n"));
        return 1;
    }
    QString waiting = QStringLiteral("等待 %1 接收文件“%2(%3)”，")
                          .arg(m_host.FilePeerName(), GbkToQString(name), GbkToQString(SizeText(m_chosen.size)));
    m_host.ShowFileNotice(QStringToGbk(waiting));
    AddSendFileTask(serial);
    Requests()->AddSendRequest(m_chosen.path.c_str(), serial, m_chosen.size, name.c_str());
    m_host.FocusFileInput();
    m_host.TouchFilePeer(false);
    return 1;
}

bool CChatFileTasks::MayOffer()
{
    if (CountFileTransfers() >= kMaxFileTransfers) {
        m_host.ShowFileNotice(Gbk("正在处理其它文件传输任务，请稍后再发送文件传输请求给对方。\r\n"));
        return false;
    }
    if (m_host.PeerTransfersTooOld() && !m_host.UsesOlderExchange()) {
        m_host.ShowFileNotice(Gbk("对方版本太低，无法接收您的文件。\r\n"));
        return false;
    }
    return true;
}

// ---- The peer's offers and answers ----

void CChatFileTasks::OnPeerFileMessage(const NtFileMessage& message)
{
    if (m_host.FileBroadcasting())
        return;
    switch (message.step) {
    case NtFileStep::Launch:
        OnFileRequestMessage(message);
        break;
    case NtFileStep::Cancel:
        OnFileCancelMessage(message);
        break;
    case NtFileStep::Error:
        OnFileErrorMessage(message);
        break;
    case NtFileStep::Change:
        if (message.ask == NtFileAsk::Go)
            OnChannelSwitch(message.mode.c_str());
        break;
    case NtFileStep::Other:
        break;
    }
}

void CChatFileTasks::OnFileRequestMessage(const NtFileMessage& message)
{
    if (!Requests())
        return;
    if (message.ask == NtFileAsk::Go)
        OnIncomingFileRequest(message);
    else if (message.ask == NtFileAsk::Back)
        OnFileRequestAnswer(message);
    else
        qCWarning(lcChatFileTasks) << "file launch of" << Peer() << "is neither offer nor answer; ignored";
}

void CChatFileTasks::OnIncomingFileRequest(const NtFileMessage& message)
{
    LaunchRequest request;
    if (!CFileRequestList::ReadLaunchRequest(message, request)) {
        // Refused there: logged, and the peer told where its serial reads.
        Requests()->TakeLaunchRequest(message, "", "");
        return;
    }
    if (Requests()->FindRecvRequest(request.sendSerial)) {
        qCWarning(lcChatFileTasks) << "file offer" << request.sendSerial << "of" << Peer() << "came twice; ignored";
        return;
    }
    std::int32_t unused = 0;
    if (request.total > kLargestFile) {
        Notice("对方发送的文件“%s”超过4GB，无法接收，系统已经自动谢绝。\r\n", request.shownName);
        Requests()->SendLaunchAnswer(0, request.sendSerial, &unused, "no");
        return;
    }
    // A runnable file is offered renamed, and shown as it will be saved.
    SetRecordText(request.name, MakeSafeFileName(request.name));
    request.shownName = GbkToQString(RecordText(request.name));
    const QString asks = QStringLiteral("%1 请求您接收文件“%2(%3)”，您是要 ")
                             .arg(m_host.FilePeerName(), request.shownName, GbkToQString(SizeText(request.total)));
    m_host.ShowFileNotice(QStringToGbk(asks));
    const std::string accept = AddAnswerTask(request.sendSerial, 1);
    m_host.AppendFileNotice(Gbk(" 还是 "));
    const std::string refuse = AddAnswerTask(request.sendSerial, 0);
    m_host.AppendFileNotice(Gbk(" 该请求。\r\n"));
    Requests()->AddRecvRequest(request, accept.c_str(), refuse.c_str());
    m_host.TouchFilePeer(true);
}

int CChatFileTasks::OnFileRequestAnswer(const NtFileMessage& message)
{
    SendFileRequest* offer = Requests()->OfferOfAnswer(message);
    if (offer == nullptr)
        return 0;
    const std::string& result = message.result;
    const std::int32_t serial = offer->sendSerial;
    const std::string name = offer->name;
    const auto dropOfferLink = [&] {
        for (const auto& task : m_tasks) {
            if (std::strcmp(task->kind, kSendKind) == 0 && task->serial == serial) {
                const std::string code = task->code;
                m_host.RemoveFileLinks(code.c_str());
                RemoveFileTask(code.c_str());
                return;
            }
        }
    };
    if (result == "no") {
        dropOfferLink();
        Notice("对方拒绝接收文件“%s”。\r\n", GbkToQString(name));
        Requests()->RemoveSendRequest(serial);
        return 0;
    }
    if (result != "yes")
        return 0;
    const std::int64_t offset = message.offset.value;
    if (!message.serial.IsRead() || message.offset.state == NtFileNumber::State::Bad || offset > offer->total) {
        qCWarning(lcChatFileTasks) << "file answer of" << Peer() << "names no transfer or a bad offset; ignored";
        return 0;
    }
    const std::int32_t transfer = message.serial.Serial();
    dropOfferLink();
    Notice("对方同意接收文件“%s”，正在建立连接 ....\r\n", GbkToQString(name));
    m_host.SettlePeerLink();
    IChatPictureQueue* queue = m_host.FileQueue();
    if (queue && m_host.FileEngine()) {
        queue->AddSendFile(Peer(), offer->path, transfer, offer->total, offset);
        m_host.AddFileItem(offer->path, offer->total, transfer, true);
    }
    Requests()->RemoveSendRequest(serial);
    m_host.FocusFileInput();
    return 1;
}

// ---- Task links ----

void CChatFileTasks::OnFileTaskLink(long task, const char* tag)
{
    m_host.FocusFileInput();
    char code[sizeof(Task::code)];
    std::snprintf(code, sizeof code, "%.6ld", task);
    const Task* found = FindFileTask(code);
    if (found == nullptr) {
        m_host.RemoveRequestLinks(tag);
        return;
    }
    // A copy: answering removes the task.
    const Task clicked = *found;
    if (std::strcmp(clicked.kind, kSendKind) == 0)
        CancelFileOffer(clicked);
    else if (std::strcmp(clicked.kind, kAnswerKind) == 0)
        AnswerFileTask(clicked);
    else if (std::strcmp(clicked.kind, kOpenKind) == 0)
        OpenFileOrFolder(clicked);
    else
        m_host.RemoveRequestLinks(tag);
}

void CChatFileTasks::CancelFileOffer(const Task& task)
{
    if (!Requests() || task.role != 2)
        return;
    m_host.RemoveFileLinks(task.code);
    SendFileRequest* offer = Requests()->FindSendRequest(task.serial);
    if (offer == nullptr)
        return;
    Requests()->SendCancel(task.serial, "request");
    Notice("您取消文件发送“%s”。\r\n", GbkToQString(offer->name));
    RemoveFileTask(task.code);
    Requests()->RemoveSendRequest(task.serial);
    m_host.FocusFileInput();
}

void CChatFileTasks::ExpireFileOffers()
{
    std::vector<std::string> expired;
    bool waiting = false;
    for (const auto& task : m_tasks) {
        if (!task->expires || !Requests() || !Requests()->FindSendRequest(task->serial))
            continue;
        if (GetTickCount() - task->since >= kAwayOfferWait)
            expired.emplace_back(task->code);
        else
            waiting = true;
    }
    if (!waiting)
        m_host.KillFileTimer(TIMER_FILE_OFFERS);
    for (const std::string& code : expired) {
        const Task* task = FindFileTask(code.c_str());
        SendFileRequest* offer = Requests()->FindSendRequest(task->serial);
        m_host.RemoveFileLinks(task->code);
        Requests()->SendCancel(task->serial, "request");
        m_host.ShowFileNotice(QStringToGbk(
            QStringLiteral("%1 不在线或隐身，%2秒内没有回应，文件“%3”的发送请求已经取消，请等对方上线后再发送。\r\n")
                .arg(m_host.FilePeerName())
                .arg(kAwayOfferWait / 1000)
                .arg(GbkToQString(offer->name))));
        Requests()->RemoveSendRequest(task->serial);
        RemoveFileTask(code.c_str());
    }
}

void CChatFileTasks::AnswerFileTask(const Task& task)
{
    if (!Requests() || !Requests()->FindRecvRequest(task.serial))
        return;
    if (task.value == 0)
        RefuseFile(task.serial);
    else
        AcceptFile(task.serial);
}

void CChatFileTasks::RefuseFile(std::int32_t serial)
{
    RecvFileRequest* request = Requests()->FindRecvRequest(serial);
    std::int32_t unused = 0;
    Requests()->SendLaunchAnswer(0, serial, &unused, "no");
    RemoveAnswerLinks(request->first, request->second);
    Notice("您谢绝接收对方的文件“%s”。\r\n", request->shownName);
    Requests()->RemoveRecvRequest(serial);
}

void CChatFileTasks::AcceptFile(std::int32_t serial)
{
    RecvFileRequest* request = Requests()->FindRecvRequest(serial);
    if (request->state == kAnswering)
        return;
    request->state = kAnswering;
    const std::string name = request->name;
    const QString shownName = request->shownName;
    const std::int64_t total = request->total;
    std::string path;
    std::int64_t offset = 0;
    const int chosen = m_host.ChooseSavePath(name.c_str(), total, &path, &offset);
    // The dialogs ran their own loops: the peer may have withdrawn the offer, the window may be closing.
    request = Requests() ? Requests()->FindRecvRequest(serial) : nullptr;
    if (request == nullptr)
        return;
    if (request->state == kWithdrawn) {
        Requests()->RemoveRecvRequest(serial);
        return;
    }
    request->state = kOffered;
    if (!chosen)
        return;
    std::int32_t transfer = 0;
    if (!Requests()->SendLaunchAnswer(offset, serial, &transfer, "yes")) {
        m_host.ShowFileNotice(Gbk("回应没有发出，文件传输服务没有就绪或网络已经断开，请稍后再试。\r\n"));
        return;
    }
    RemoveAnswerLinks(request->first, request->second);
    Notice("您同意接收文件“%s”，正在建立连接 ....\r\n", shownName);
    m_host.SettlePeerLink();
    IChatPictureQueue* queue = m_host.FileQueue();
    if (queue && m_host.FileEngine()) {
        queue->AddRecvFile(Peer(), path, transfer, total, offset);
        m_host.AddFileItem(path.c_str(), total, transfer, false);
    }
    Requests()->RemoveRecvRequest(serial);
    m_host.FocusFileInput();
}

// ---- Cancels and errors of the peer ----

void CChatFileTasks::OnFileCancelMessage(const NtFileMessage& message)
{
    const std::string& status = message.status;
    if (status == "request") {
        RecvFileRequest* request = Requests() ? Requests()->RequestOfCancel(message) : nullptr;
        if (request == nullptr)
            return;
        const bool answering = request->state == kAnswering;
        request->state = kWithdrawn;
        RemoveAnswerLinks(request->first, request->second);
        Notice("对方已经取消了文件“%s”的发送请求。\r\n", request->shownName);
        // While the user chooses where to save it, the answer step drops it.
        if (!answering)
            Requests()->RemoveRecvRequest(request->senderSerial);
        return;
    }
    if ((status != "send" && status != "recv") || !message.serial.IsRead()) {
        qCWarning(lcChatFileTasks) << "file cancel of" << Peer() << "with status" << GbkToQString(status)
                                   << "and no sound serial; ignored";
        return;
    }
    const std::int32_t transfer = message.serial.Serial();
    // The peer's "send" is our receive.
    const bool ourSend = status == "recv";
    m_host.RemoveFileItem(transfer, ourSend);
    IChatPictureQueue* queue = m_host.FileQueue();
    IChatFileTransfers* engine = m_host.FileEngine();
    if (!queue || !engine)
        return;
    std::string path;
    if (queue->FindQueued(Peer(), transfer, ourSend, &path, nullptr)) {
        const QString file = QFileInfo(GbkToQString(path)).fileName();
        Notice(ourSend ? "对方已经取消了文件“%s”的接收。\r\n" : "对方已经取消了文件“%s”的发送。\r\n", file);
    } else {
        qCInfo(lcChatFileTasks) << "file cancel of" << Peer() << "for transfer" << transfer << "that is not queued";
    }
    Unqueue(*queue, Peer(), transfer, ourSend);
    engine->Cancel(Peer(), transfer, ourSend);
}

void CChatFileTasks::OnFileErrorMessage(const NtFileMessage& message)
{
    const std::string& status = message.status;
    if ((status != "send" && status != "recv") || !message.serial.IsRead() || !message.error.IsRead()) {
        qCWarning(lcChatFileTasks) << "file error of" << Peer() << "does not read; ignored";
        return;
    }
    const std::int32_t transfer = message.serial.Serial();
    const std::int32_t code = message.error.Serial();
    if (code < 1 || code > 9)
        qCWarning(lcChatFileTasks) << "file error of" << Peer() << "with unknown code" << code;
    const bool ourSend = status == "recv";
    m_host.RemoveFileItem(transfer, ourSend);
    IChatPictureQueue* queue = m_host.FileQueue();
    std::string path;
    bool isFile = false;
    if (!queue || !queue->FindQueued(Peer(), transfer, ourSend, &path, &isFile) || !isFile)
        return;
    if (const char* notice = ErrorNotice(ourSend, code))
        Notice(notice, QFileInfo(GbkToQString(path)).fileName());
    Unqueue(*queue, Peer(), transfer, ourSend);
}

// ---- Received files ----

void CChatFileTasks::OfferOpenLinks(const char* path)
{
    if (path == nullptr || *path == '\0')
        return;
    AddOpenFileTask(path, 1);
    if (!IsOneOf(Suffix(path), {"exe", "com", "bat", "html", "htm", "重命名"})) {
        m_host.AppendFileNotice(Gbk("，"));
        AddOpenFileTask(path, 2);
    }
    m_host.AppendFileNotice("\r\n");
}

void CChatFileTasks::OpenFileOrFolder(const Task& task)
{
    const QFileInfo file(GbkToQString(task.path));
    // Only what the user clicked opens, and only by the desktop's handler for it: nothing runs from here.
    const QString local = task.value == 1 ? file.absolutePath() : file.absoluteFilePath();
    if (!QFileInfo::exists(local)) {
        Notice("找不到“%s”，它可能已经被移动或删除。\r\n", local);
        return;
    }
    ChatUrlOpener& opener = m_opener ? *m_opener : DesktopUrlOpener();
    if (!opener.OpenUrl(QUrl::fromLocalFile(local).toString(QUrl::FullyEncoded)))
        qCWarning(lcChatFileTasks) << "the desktop did not open" << local;
}

void CChatFileTasks::CancelPeerTransfers(IChatPictureQueue* queue)
{
    if (Requests())
        Requests()->CancelAll();
    m_host.CancelFileItems();
    if (queue)
        queue->CancelUser(Peer());
}

void CChatFileTasks::OnLogoutStopTransfer()
{
    if (m_host.FileBroadcasting() || !m_host.FilePeerSignedOut())
        return;
    IChatPictureQueue* queue = m_host.FileQueue();
    if (CountFileTransfers() == 0 && (!queue || queue->IsIdle(Peer())))
        return;
    m_host.ShowFileNotice(Gbk("您已经离线或者网络故障，文件传输失败!\r\n"));
    // Offers and answers can no longer reach the peer: their links turn plain.
    for (const auto& task : m_tasks) {
        if (std::strcmp(task->kind, kOpenKind) != 0)
            m_host.RemoveFileLinks(task->code);
    }
    std::erase_if(m_tasks, [](const auto& task) { return std::strcmp(task->kind, kOpenKind) != 0; });
    CancelPeerTransfers(queue);
    m_host.StopExchangeOnSignOut();
}
