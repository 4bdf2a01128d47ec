#include "ChatDlg.h"

#include "CTransferManage.h"
#include "ChatExchange.h"
#include "ChatFileNames.h"
#include "ChatFileTasks.h"
#include "ChatPictureHelpers.h"
#include "ChatPictureQueue.h"
#include "ClientSettings.h"
#include "FileExistDlg.h"
#include "GbkText.h"
#include "LocalFileName.h"
#include "Prompter.h"
#include "ReceivedFileWrite.h"
#include "SessionState.h"
#include "UserRecord.h"
#include "UserSettings.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMimeData>
#include <QUrl>

Q_LOGGING_CATEGORY(lcChatFiles, "vorlan.chat.files")

namespace {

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

// ---- Offering a file ----

void CChatDlg::AnnounceTransferVersion()
{
    CTransferManage* engine = CTransferManage::Instance();
    if (m_nBroadcast == 0 && engine && m_pPeer && m_pPeer->presenceClass < kPresenceHidden)
        engine->SendVersion(m_nAddr, 0);
}

void CChatDlg::OnFileButton()
{
    if (m_exchange->IsBusy()) {
        m_history.ShowNotice(Utf8ToGbk("您正在与对方进行文件传输或者正在等待对方的回应。\r\n").c_str());
        return;
    }
    OnSendFile();
}

bool CChatDlg::GbkPathOfChosenFile(const QString& local, std::string& gbk)
{
    if (GbkNameOf(local, gbk))
        return true;
    const QString name = QFileInfo(local).fileName();
    std::string gbkName;
    qCWarning(lcChatFiles) << "file to offer has a path GBK cannot carry:" << local;
    if (!GbkNameOf(name, gbkName))
        m_files->Notice("文件名“%s”中有对方无法接收的字符（例如表情符号），请改名后再发送。\r\n", name);
    else
        m_files->Notice(
            "文件“%s”所在文件夹的名字中有不能使用的字符（例如表情符号），请把文件移到别的文件夹后再发送。\r\n", name);
    return false;
}

void CChatDlg::OnSendFile()
{
    if (m_nBroadcast) {
        m_history.ShowNotice(Utf8ToGbk("暂时不支持向组发送文件。\r\n").c_str());
        return;
    }
    if (!m_files->MayOffer())
        return;
    for (;;) {
        const QString chosen = Prompter().GetOpenFileName(this, QStringLiteral("打开"), QString(),
                                                          QStringLiteral("所有文件 (*)"));
        std::string path;
        if (chosen.isEmpty() || !GbkPathOfChosenFile(chosen, path) || m_files->OfferFile(path.c_str(), false) != 0)
            return;
    }
}

void CChatDlg::SendDroppedFile(const char* path, const QPoint& at)
{
    const int bandBottom = contentsRect().top() + m_rcHistory.bottom();
    if (m_nBroadcast || path == nullptr || at.x() < 0 || at.x() >= width() || at.y() < 0 || at.y() > bandBottom)
        return;
    if (!m_files->MayOffer())
        return;
    m_files->OfferFile(path, true);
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
        m_history.ShowNotice(Utf8ToGbk("暂时不支持向组发送文件。\r\n").c_str());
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

// ---- Closing and signing out ----

int CChatDlg::CanCloseDuringTransfers()
{
    IChatPictureQueue* queue = m_nBroadcast == 0 ? ChatPictureQueue() : nullptr;
    const bool requests = (queue && !queue->IsIdle(m_nAddr)) || m_files->CountFileTransfers() > 0;
    // The program or the main window ends: the user agreed to that already, nothing is asked. Both questions
    // come before anything stops, so that a "no" to the second leaves the file of the first running.
    const bool ending = g_bQuitting != 0 || g_ClientSettings.bMainWindowGone != 0;
    const auto ask = [this](const QString& question) {
        return Prompter().MessageBox(this, question, QStringLiteral("警告"), MB_OKCANCEL) == IDOK;
    };
    if (m_exchange->IsBusy() && !ending && !ask(QStringLiteral("正在传送文件,您确实要终止文件传送关闭窗口吗?")))
        return 0;
    if (requests && !ending && !ask(QStringLiteral("关闭窗口将终止所有文件及图片的传送，是否要关掉窗口？")))
        return 0;
    m_files->CancelPeerTransfers(queue);
    m_exchange->StopOlderExchange();
    return 1;
}

CChatFileTasks& CChatDlg::Files() const
{
    return *m_files;
}

CChatExchange& CChatDlg::Exchange() const
{
    return *m_exchange;
}
