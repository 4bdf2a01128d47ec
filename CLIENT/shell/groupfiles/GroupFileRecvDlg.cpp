/*
 * Shows one offered file and takes it from offer through transfer to its end. Accepting asks for a
 * save path, makes a session through the sender, and only then sends the answer; after that the
 * session's states and a progress timer drive the window. The transfer record is shared with the
 * sender and may be dropped before the window goes, so code that needs it checks m_record first.
 * Once the state is kEnded, later session states are ignored. Refusing, closing and the shutdown
 * of the main window all go through AbandonTransfer, which tells the other side.
 */
#include "GroupFileRecvDlg.h"

#include "DirectTransferSession.h"
#include "FileExistDlg.h"
#include "FileSizeText.h"
#include "GbkText.h"
#include "LocalFileName.h"
#include "GroupFileProgress.h"
#include "GroupFileSender.h"
#include "MyButton.h"
#include "PercentProgressCtrl.h"
#include "Prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QUrl>

namespace {

const QString kReceiveTitle = QStringLiteral("接收文件");

QLabel* MakeText(QWidget* parent, int id)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("static%1").arg(id));
    label->setWordWrap(true);
    return label;
}

CThemedButton* MakeButton(QWidget* parent, int id, const QString& text)
{
    auto* button = new CThemedButton(text, parent);
    button->setObjectName(QStringLiteral("button%1").arg(id));
    return button;
}

// The status of a session state; empty for states that are not an end.
QString ReceiveStateText(int code, int relayPort)
{
    switch (code) {
    case DTS_RECEIVED:
        return QStringLiteral("文件接收成功 。\r\n");
    case DTS_SENT:
        return QStringLiteral("文件发送成功！\r\n");
    case DTS_CANCELLED:
        return QStringLiteral("对方终止了文件传输！\r\n");
    case DTS_PEER_LATE:
        return QStringLiteral("对方网络连接超时或双方网络建立连接失败，文件接收终止！\r\n");
    case DTS_CONTROL_UNSENT:
        return QStringLiteral("您已经离线或者网络故障，文件发送终止！\r\n");
    case 21:
        return QStringLiteral("对方已经离线或者双方网络建立连接失败！\r\n");
    case DTS_CLOSED:
        return QStringLiteral("对方网络已经断开或双方网络建立连接失败，文件传输已经终止止！\r\n");
    case DTS_NO_RELAY:
        return QStringLiteral("连接文件服务器端口 %1 失败，请检查本机或网关防火墙设定！").arg(relayPort);
    case DTS_PEER_NO_RELAY:
        return QStringLiteral("对方网络连接失败或服务器忙，文件传输已经终止！\r\n");
    case DTS_WRITE_FAILED:
        return QStringLiteral("写文件出错，文件接收终止！\r\n");
    // Other codes above 21 count as an end. The rest give an empty text, which OnSessionState
    // takes as no end and ignores.
    default:
        return code > 21 ? QStringLiteral("对方网络已经断开或双方网络建立连接失败,文件传输终止！\r\n") : QString();
    }
}

} // namespace

// The uid, length and file name are copied out of the record because the window goes on showing
// them after ForgetRecord has let the record go.
CGroupFileRecvDlg::CGroupFileRecvDlg(CGroupFileSender& sender, GroupFileTransfer& record)
    : QDialog(nullptr),
      m_sender(sender),
      m_record(&record),
      m_peerUid(record.peerUid),
      m_length(record.length),
      m_fileName(GbkToQString(record.fileName)),
      m_timers(*this, [this](UINT_PTR id) { OnTimer(id); }),
      m_details(MakeButton(this, IDC_DETAILS, QStringLiteral("查看资料"))),
      m_accept(MakeButton(this, IDC_ACCEPT, QStringLiteral("接收"))),
      m_refuse(MakeButton(this, IDC_REFUSE, QStringLiteral("拒绝"))),
      m_openFolder(MakeButton(this, IDC_OPEN_FOLDER, QStringLiteral("打开文件夹"))),
      m_openFile(MakeButton(this, IDC_OPEN_FILE, QStringLiteral("打开文件"))),
      m_progress(new CPercentProgressCtrl(this)),
      m_closeWhenDone(new QCheckBox(QStringLiteral("接收完成后自动关闭窗口"), this)),
      m_path(MakeText(this, IDC_SAVE_PATH)),
      m_status(MakeText(this, IDC_STATUS)),
      m_remark(MakeText(this, IDC_REMARK)),
      m_time(MakeText(this, IDC_TIME)),
      m_rate(MakeText(this, IDC_RATE)),
      m_senderText(MakeText(this, IDC_SENDER))
{
    setObjectName(QStringLiteral("groupFileRecv"));
    m_progress->setObjectName(QStringLiteral("progress%1").arg(IDC_PROGRESS));
    m_progress->SetRange(0, 100);
    m_closeWhenDone->setObjectName(QStringLiteral("check%1").arg(IDC_CLOSE_WHEN_DONE));
    m_closeWhenDone->setChecked(sender.Settings().closeWhenDone != 0);
    // Both open buttons stay disabled until DTS_RECEIVED, since there is no finished file to open
    // before that.
    m_openFile->setEnabled(false);
    m_openFolder->setEnabled(false);

    const QString name = SenderName();
    setWindowTitle(QStringLiteral("接收来自 %1 的文件 %2").arg(name, m_fileName));
    m_status->setText(QStringLiteral("%1 请求您接收文件 %2，大小：%3")
                          .arg(name, m_fileName, FormatFileSize(m_length)));
    m_remark->setText(GbkToQString(record.remark));
    m_senderText->setText(QStringLiteral("%1 (%2)").arg(GbkToQString(record.nick), name));

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("发送人："), this), 0, 0);
    grid->addWidget(m_senderText, 0, 1);
    grid->addWidget(m_details, 0, 2);
    grid->addWidget(m_status, 1, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("附言："), this), 2, 0, Qt::AlignTop);
    grid->addWidget(m_remark, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("保存到："), this), 3, 0);
    grid->addWidget(m_path, 3, 1, 1, 2);
    grid->addWidget(m_progress, 4, 0, 1, 3);
    grid->addWidget(m_time, 5, 0, 1, 2);
    grid->addWidget(m_rate, 5, 2);
    grid->addWidget(m_closeWhenDone, 6, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    for (CThemedButton* button : {m_openFile, m_openFolder, m_accept, m_refuse})
        buttons->addWidget(button);
    grid->addLayout(buttons, 7, 0, 1, 3);

    connect(m_accept, &QAbstractButton::clicked, this, &CGroupFileRecvDlg::OnAccept);
    connect(m_refuse, &QAbstractButton::clicked, this, &CGroupFileRecvDlg::OnRefuse);
    connect(m_details, &QAbstractButton::clicked, this, [this] { m_sender.ShowDetails(m_peerUid); });
    // The choice goes straight into the sender's shared settings, from which the controller later
    // takes it into the stored options.
    connect(m_closeWhenDone, &QCheckBox::toggled, this,
            [this](bool on) { m_sender.Settings().closeWhenDone = on ? 1 : 0; });
    // m_savedPath is read at the click, not now: it is still empty here and may change again when
    // the transfer ends.
    connect(m_openFile, &QAbstractButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(m_savedPath)); });
    connect(m_openFolder, &QAbstractButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(m_savedPath).absolutePath())); });
    resize(420, 300);
}

CGroupFileRecvDlg::~CGroupFileRecvDlg()
{
    // The timer is stopped before the record goes, and ForgetRecord does nothing if an earlier end
    // has already released it.
    m_timers.Stop(TIMER_PROGRESS);
    ForgetRecord();
}

QString CGroupFileRecvDlg::SenderName() const
{
    // Without the record only the uid is left to name the sender. With it, the display name is
    // preferred and the nick stands in when that is empty.
    if (!m_record)
        return QString::number(m_peerUid);
    return GbkToQString(m_record->name.empty() ? m_record->nick : m_record->name);
}

QString CGroupFileRecvDlg::StatusText() const
{
    return m_status->text();
}

void CGroupFileRecvDlg::ForgetRecord()
{
    if (!m_record)
        return;
    // The session is closed while the record is still held, and m_record is cleared before
    // RemoveReceive, so the window keeps no pointer to a record the sender is removing. Callers
    // must not use the record after this.
    CloseTransferSession(*m_record);
    GroupFileTransfer* record = m_record;
    m_record = nullptr;
    m_sender.RemoveReceive(record);
}

bool CGroupFileRecvDlg::ChooseSavePath(QString& path, std::uint32_t& offset)
{
    // Each pass opens the save dialog once. The loop ends with a usable path and offset or when
    // the user gives up; an unusable name or the wish for another path starts it again.
    for (;;) {
        path = Prompter().GetSaveFileName(this, QStringLiteral("另存为"), QDir::home().filePath(m_fileName),
                                          QStringLiteral("所有文件 (*)"));
        if (path.isEmpty())
            return false;
        const QFileInfo existing(path);
        // The relay is told the name in GBK.
        std::string gbkName;
        if (!GbkNameOf(existing.fileName(), gbkName)) {
            Prompter().MessageBox(this,
                                  QStringLiteral("文件名“%1”中有不能使用的字符（例如表情符号），请另选一个名字。")
                                      .arg(existing.fileName()),
                                  kReceiveTitle, MB_OK | MB_ICONWARNING);
            continue;
        }
        offset = 0;
        // A new or empty file holds nothing to keep or resume, so no question is asked and the
        // offset stays 0.
        if (!existing.exists() || existing.size() == 0)
            return true;
        CFileExistDlg question(this);
        question.SetSizes(m_length, existing.size());
        question.exec();
        switch (question.GetChoice()) {
        case CFileExistDlg::kOverwrite:
            return true;
        case CFileExistDlg::kContinue:
            // A partial copy of 4,000 bytes for a file of 10,000 resumes at 4,000. The cast cannot
            // lose anything, as the size is below the 32-bit m_length.
            if (existing.size() < m_length) {
                offset = static_cast<std::uint32_t>(existing.size());
                return true;
            }
            // A file of exactly the offered length also lands here. Yes returns with offset 0,
            // which means overwriting; No goes back to the save dialog.
            if (Prompter().MessageBox(this,
                                      QStringLiteral("已存在的文件大小已经超过接收文件的总长度,不能断点续传,\r\n,"
                                                     "选择\"是\"覆盖已存在的文件,\"否\"重新选择保存路径!"),
                                      kReceiveTitle, MB_YESNO | MB_ICONQUESTION)
                == IDYES)
                return true;
            break;
        case CFileExistDlg::kNewPath:
            break;
        default:
            return false;
        }
    }
}

void CGroupFileRecvDlg::OnAccept()
{
    if (m_state != kOffered || !m_record)
        return;
    QString path;
    std::uint32_t offset = 0;
    // The offer may have ended while the user was choosing.
    if (!ChooseSavePath(path, offset) || !m_record || m_state != kOffered)
        return;
    StartReceiving(path, offset);
}

void CGroupFileRecvDlg::StartReceiving(const QString& path, std::uint32_t offset)
{
    // Path and offset go into the record first, because MakeSession is given nothing but the
    // record and the direction.
    m_record->path = path.toStdString();
    m_record->resumeOffset = offset;
    m_savedPath = path;
    m_path->setText(path);
    // The session waits before the answer goes: the sender's first message may come back at once.
    if (!m_sender.MakeSession(*m_record, DTS_DIRECTION_RECV)) {
        // The sender is not left waiting for an answer that never comes.
        m_sender.SendAnswer(*m_record, false);
        EndWith(QStringLiteral("无法开始接收文件！\r\n"));
        return;
    }
    // Connected before the answer is sent, so that no state the answer brings about is missed.
    ForwardTransferStates(*m_record->session, this, [this](int state) { OnSessionState(state); });
    m_state = kReceiving;
    m_accept->setEnabled(false);
    m_refuse->setText(QStringLiteral("取消"));
    m_status->setText(QStringLiteral("您正在接收来自 %1 的文件 %2 ：").arg(SenderName(), m_fileName));
    m_timers.Start(TIMER_PROGRESS, 500);
    // An answer that could not be sent is handled like a session that failed. It comes after the
    // state and the timer are set, so OnSessionState finds kReceiving and stops the timer as for
    // any other end.
    if (!m_sender.SendAnswer(*m_record, true))
        OnSessionState(DTS_CONTROL_UNSENT);
}

void CGroupFileRecvDlg::OnTimer(UINT_PTR id)
{
    switch (id) {
    case TIMER_PROGRESS:
        if (m_record && m_record->session)
            ShowTransferProgress(*m_record->session, m_length, {m_time, m_rate, m_progress});
        break;
    case TIMER_CLOSE:
        // Stopped first so that it acts once; the destructor then releases the record.
        m_timers.Stop(TIMER_CLOSE);
        deleteLater();
        break;
    case TIMER_END:
        m_timers.Stop(TIMER_END);
        // The record and its session are released before the message box, which runs its own event
        // loop and may stay open for long.
        ForgetRecord();
        QApplication::alert(this);
        Prompter().MessageBox(this, m_status->text(), kReceiveTitle, MB_OK | MB_ICONINFORMATION);
        break;
    default:
        break;
    }
}

// Takes states from the session and, from StartReceiving, the failure to send the answer. The
// first state that has a text ends the transfer; whatever follows is dropped.
void CGroupFileRecvDlg::OnSessionState(int code)
{
    if (m_state == kEnded)
        return;
    QString status = ReceiveStateText(code, m_sender.Settings().relayPort);
    if (status.isEmpty())
        return;
    // The detailed reason can be read only while the session exists, which is why the record is
    // not forgotten until TIMER_END.
    if (code == DTS_WRITE_FAILED && m_record && m_record->session)
        status = QStringLiteral("写文件出错：%1，文件接收终止！\r\n")
                     .arg(QString::fromStdString(DirectTransferGetFailure(m_record->session.get())));
    m_state = kEnded;
    m_timers.Stop(TIMER_PROGRESS);
    m_status->setText(status);
    if (code == DTS_RECEIVED) {
        // The path the session reports replaces the chosen one, so the label and both open buttons
        // refer to the same file.
        if (m_record && m_record->session)
            m_savedPath = QString::fromStdString(DirectTransferGetPath(m_record->session.get()));
        m_path->setText(m_savedPath);
        m_refuse->setText(QStringLiteral("完成"));
        m_openFile->setEnabled(true);
        m_openFolder->setEnabled(true);
        ShowTransferComplete(m_length, {m_time, m_rate, m_progress});
        if (m_closeWhenDone->isChecked()) {
            // The record stops pointing at this window before the window is deleted. This way out
            // skips TIMER_END, so no message box appears and the full bar stays visible for 300
            // ms.
            if (m_record)
                m_record->panel = nullptr;
            m_timers.Start(TIMER_CLOSE, 300);
            return;
        }
    } else {
        m_refuse->setText(QStringLiteral("关闭"));
    }
    // The short delay moves closing the session and the message box out of the session's own state
    // callback.
    m_timers.Start(TIMER_END, 30);
}

// Ends the window at once and releases the record here, unlike OnSessionState, which leaves that
// to a timer. The status must be complete when passed in, since SenderName falls back to the uid
// afterwards.
void CGroupFileRecvDlg::EndWith(const QString& status)
{
    m_state = kEnded;
    m_timers.Stop(TIMER_PROGRESS);
    m_status->setText(status);
    m_accept->setEnabled(false);
    m_refuse->setText(QStringLiteral("关闭"));
    ForgetRecord();
}

void CGroupFileRecvDlg::OnSenderGaveUp()
{
    QApplication::alert(this);
    // A transfer that has already ended keeps its status; the window then only draws attention.
    if (m_state == kEnded)
        return;
    EndWith(QStringLiteral("%1 终止了文件传输或您接收文件超时!").arg(SenderName()));
    Prompter().MessageBox(this, m_status->text(), kReceiveTitle, MB_OK | MB_ICONINFORMATION);
}

void CGroupFileRecvDlg::OnOffline()
{
    if (m_state != kEnded)
        EndWith(QStringLiteral("您已经离线!"));
}

void CGroupFileRecvDlg::AbandonTransfer()
{
    // An offer is answered with a refusal, a running session is cancelled. The record stays until
    // the destructor forgets it, and kEnded keeps states caused by the cancelling from changing
    // the window.
    if (m_state == kOffered && m_record)
        m_sender.SendAnswer(*m_record, false);
    else if (m_state == kReceiving && m_record && m_record->session)
        DirectTransferCancel(m_record->session.get());
    m_state = kEnded;
}

bool CGroupFileRecvDlg::ConfirmEnd(const QString& offerQuestion)
{
    // The question lets events run, so the offer may end before the user answers; AbandonTransfer
    // tests the state again and then sends nothing. An ended transfer needs no question and gives
    // true.
    if (m_state == kOffered && m_record) {
        if (Prompter().MessageBox(this, offerQuestion, QStringLiteral("提示"), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
        AbandonTransfer();
        return true;
    }
    if (m_state == kReceiving) {
        if (Prompter().MessageBox(this, QStringLiteral("您确定要中止文件传输吗？"), QStringLiteral("提示"),
                                  MB_YESNO | MB_ICONQUESTION)
            != IDYES)
            return false;
        AbandonTransfer();
    }
    return true;
}

void CGroupFileRecvDlg::OnRefuse()
{
    // The same button reads refuse, cancel, finish or close as the state changes; ConfirmEnd picks
    // the question that fits, or none.
    if (ConfirmEnd(QStringLiteral("您确定要拒绝接收文件并关闭接收窗口吗？")))
        deleteLater();
}

void CGroupFileRecvDlg::closeEvent(QCloseEvent* event)
{
    if (!ConfirmEnd(QStringLiteral("您确定要拒绝接收文件，并关闭此窗口吗？"))) {
        event->ignore();
        return;
    }
    event->accept();
    deleteLater();
}

void CGroupFileRecvDlg::keyPressEvent(QKeyEvent* event)
{
    // QDialog would reject the dialog on Escape, so the key is swallowed and a stray press cannot
    // end an offer or a transfer.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}
