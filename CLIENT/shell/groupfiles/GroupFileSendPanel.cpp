/*
 * Shows one recipient's transfer and decides how it ended. Once the dialog has made a session,
 * WatchSession feeds its states to OnSessionState and a timer refreshes the progress. A final
 * state goes through End, which hands over to the dialog by a short timer, whereas a stop by the
 * user reports to OnRecipientEnded directly. The first outcome stands: m_userStopped and m_state
 * keep later session states from replacing it.
 */
#include "GroupFileSendPanel.h"

#include "DirectTransferSession.h"
#include "GbkText.h"
#include "GroupFileSendDlg.h"
#include "GroupFileSender.h"
#include "MyButton.h"
#include "PercentProgressCtrl.h"
#include "Prompter.h"

#include <QGridLayout>
#include <QLabel>

namespace {

QLabel* MakeText(QWidget* parent, int id)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("static%1").arg(id));
    label->setWordWrap(true);
    return label;
}

struct StateText {
    int code;
    const char* status;
    const char* label;
};

// The outcome of a session state; null for states that are not an end.
const StateText* SendStateText(int code)
{
    static const StateText kTexts[] = {
        {DTS_SENT, "向对方发送文件成功！\r\n", "发送成功"},
        // On this side 1 and 7 say the file could not be opened or read: a failure, never a success.
        {DTS_AT_RELAY, "无法打开要发送的文件，文件发送终止！\r\n", "文件传输失败"},
        {DTS_RECEIVED, "读取要发送的文件失败，文件发送终止！\r\n", "文件传输失败"},
        {DTS_CANCELLED, "对方终止了文件传输！\r\n", "对方终止了传输"},
        {DTS_PEER_LATE, "对方网络连接超时或双方网络建立连接失败，文件接收失败！\r\n", "网络连接超时"},
        {DTS_CONTROL_UNSENT, "您已经离线或者网络故障，文件发送终止！\r\n", "网络故障"},
        {21, "对方已经离线或者网络故障，文件发送终止！\r\n", "网络故障"},
        {DTS_CLOSED, "对方网络已经断开或者网络故障，文件传输已经终止！\r\n", "网络已经断开"},
        {DTS_PEER_NO_RELAY, "对方网络连接失败，文件传输已经停止！", "连接失败"},
        {DTS_PEER_FAILED, "对方没能保存文件，文件发送失败！\r\n", "文件传输失败"},
    };
    static const StateText kOther = {0, "对方网络已经断开或双方网络建立连接失败,文件传输失败！", "文件传输失败"};
    for (const StateText& text : kTexts)
        if (text.code == code)
            return &text;
    return code > 21 ? &kOther : nullptr;
}

} // namespace

CGroupFileSendPanel::CGroupFileSendPanel(CGroupFileSendDlg& window, GroupFileTransfer& record)
    : QWidget(&window),
      m_window(window),
      m_record(record),
      m_timers(*this, [this](UINT_PTR id) { OnTimer(id); }),
      m_stop(new CThemedButton(QStringLiteral("停止发送"), this)),
      m_progress(new CPercentProgressCtrl(this)),
      m_status(MakeText(this, IDC_STATUS)),
      m_path(MakeText(this, IDC_PATH)),
      m_remark(MakeText(this, IDC_REMARK)),
      m_rate(MakeText(this, IDC_RATE)),
      m_recipient(MakeText(this, IDC_RECIPIENT)),
      m_time(MakeText(this, IDC_TIME))
{
    m_stop->setObjectName(QStringLiteral("button%1").arg(IDC_STOP));
    m_progress->setObjectName(QStringLiteral("progress%1").arg(IDC_PROGRESS));
    m_progress->SetRange(0, 100);
    const CGroupFileSender& sender = window.Sender();
    m_recipient->setText(RecipientName());
    m_path->setText(QString::fromStdString(sender.m_path));
    m_remark->setText(GbkToQString(sender.m_remark));
    m_status->setText(QStringLiteral("正在等待对方接收文件..."));

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("接收人："), this), 0, 0);
    grid->addWidget(m_recipient, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("文件："), this), 1, 0);
    grid->addWidget(m_path, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("附言："), this), 2, 0);
    grid->addWidget(m_remark, 2, 1);
    grid->addWidget(m_progress, 3, 0, 1, 2);
    grid->addWidget(m_time, 4, 0, 1, 2);
    grid->addWidget(m_rate, 5, 0, 1, 2);
    grid->addWidget(m_status, 6, 0, 1, 2);
    grid->addWidget(m_stop, 7, 1, Qt::AlignRight);
    connect(m_stop, &QAbstractButton::clicked, this, &CGroupFileSendPanel::OnStop);
}

CGroupFileSendPanel::~CGroupFileSendPanel()
{
    // No state of the session may reach a panel that is gone.
    if (m_record.session)
        DirectTransferSetStateCallback(m_record.session.get(), {}, nullptr);
}

QString CGroupFileSendPanel::StatusText() const
{
    return m_status->text();
}

QString CGroupFileSendPanel::RecipientName() const
{
    if (m_record.name.empty())
        return GbkToQString(m_record.nick);
    // Both texts go into one arg call, so a "%2" inside the nick is not taken for the second
    // placeholder.
    return QStringLiteral("%1(%2)").arg(GbkToQString(m_record.nick), GbkToQString(m_record.name));
}

void CGroupFileSendPanel::WatchSession()
{
    if (!m_record.session)
        return;
    ForwardTransferStates(*m_record.session, this, [this](int state) { OnSessionState(state); });
    m_timers.Start(TIMER_PROGRESS, 500);
}

// The end timer works once: it is stopped first, then the session is closed and the dialog told,
// which may start the next recipient.
void CGroupFileSendPanel::OnTimer(UINT_PTR id)
{
    if (id == TIMER_END) {
        m_timers.Stop(TIMER_END);
        CloseTransferSession(m_record);
        m_window.OnRecipientEnded(m_record);
        return;
    }
    if (id != TIMER_PROGRESS || !m_record.session)
        return;
    const std::uint32_t done =
        ShowTransferProgress(*m_record.session, m_record.length, {m_time, m_rate, m_progress});
    // Until the first bytes are counted, the panel keeps saying that it waits for the peer.
    if (done > 0) {
        m_status->setText(QStringLiteral("正在向对方发送文件。"));
        m_window.SetQueueLabel(m_record, QStringLiteral("正在发送"));
    }
}

// States that arrive after an end or after the user's stop are dropped. A stop can itself raise a
// state, which would otherwise replace the user's own message.
void CGroupFileSendPanel::OnSessionState(int code)
{
    if (m_userStopped || m_state == kEnded)
        return;
    const StateText* text = SendStateText(code);
    if (!text)
        return;
    QString status = QString::fromUtf8(text->status);
    // The relay failure names the configured port, which the fixed table cannot hold.
    if (code == DTS_NO_RELAY)
        status = QStringLiteral("连接文件转发服务器端口 %1 失败，请检查本机或网关防火墙设定！")
                     .arg(m_window.Sender().Settings().relayPort);
    // The progress timer runs every 500 ms and may last have shown less than the whole file, so
    // the display is completed here.
    if (code == DTS_SENT)
        ShowTransferComplete(m_record.length, {m_time, m_rate, m_progress});
    End(status, code == DTS_NO_RELAY ? QStringLiteral("连接失败") : QString::fromUtf8(text->label));
}

// The record stops counting as started at once, but the dialog fills the place when the end timer
// calls OnRecipientEnded.
void CGroupFileSendPanel::End(const QString& status, const QString& label)
{
    m_state = kEnded;
    m_timers.Stop(TIMER_PROGRESS);
    m_record.state = GFS_ENDED;
    m_status->setText(status);
    m_window.SetQueueLabel(m_record, label);
    m_stop->setEnabled(false);
    // The session closes and the next recipient starts once the state callback has returned.
    m_timers.Start(TIMER_END, 30);
}

void CGroupFileSendPanel::ShowRefused()
{
    End(QStringLiteral("对方拒绝接收文件！\r\n"), QStringLiteral("拒绝接收"));
}

// Starts no end timer, unlike End: the dialog's timeout check sends the cancel and calls
// OnRecipientEnded itself.
void CGroupFileSendPanel::ShowTimedOut()
{
    m_status->setText(QStringLiteral("等待对方接收文件超时！\r\n"));
    m_window.SetQueueLabel(m_record, QStringLiteral("接收超时"));
    m_stop->setEnabled(false);
    m_state = kEnded;
}

// Closes the session without sending the peer a cancel. The end timer is stopped too, so a panel
// just about to report its end does not call OnRecipientEnded afterwards.
void CGroupFileSendPanel::ShowOffline()
{
    m_state = kEnded;
    m_timers.Stop(TIMER_PROGRESS);
    m_timers.Stop(TIMER_END);
    CloseTransferSession(m_record);
    m_status->setText(QStringLiteral("您已经离线，文件发送停止！\r\n"));
    m_stop->setEnabled(false);
}

// The record's state picks the question and the way to stop: a waiting offer is withdrawn, a
// running transfer cancelled. In other states the call does nothing.
void CGroupFileSendPanel::OnStop()
{
    const QString name = RecipientName();
    if (m_record.state == GFS_WAITING) {
        if (Prompter().MessageBox(this, QStringLiteral("您是否取消向 %1 发送文件的请求?").arg(name),
                                  QStringLiteral("取消请求"), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        Withdraw();
        return;
    }
    if (m_record.state == GFS_SENDING) {
        if (Prompter().MessageBox(this, QStringLiteral("您是否停止向 %1 发送文件?").arg(name),
                                  QStringLiteral("停止发送文件"), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        CancelTransfer();
    }
}

// The same choice without questions, for the closing window, where the user has already agreed
// once for everyone.
void CGroupFileSendPanel::StopQuietly()
{
    if (m_record.state == GFS_WAITING)
        Withdraw();
    else if (m_record.state == GFS_SENDING)
        CancelTransfer();
}

// The peer has not accepted yet, so the cancel goes out through the sender, as for a timeout, and
// not through a session.
void CGroupFileSendPanel::Withdraw()
{
    m_userStopped = true;
    m_window.Sender().SendCancel(m_record, "PUT");
    m_status->setText(QStringLiteral("您取消了向对方发送文件的请求！"));
    m_window.SetQueueLabel(m_record, QStringLiteral("取消了发送请求"));
    m_stop->setEnabled(false);
    CloseTransferSession(m_record);
    m_state = kEnded;
    m_window.OnRecipientEnded(m_record);
}

void CGroupFileSendPanel::CancelTransfer()
{
    // Set before the cancel, so that a state the session reports because of it is ignored.
    m_userStopped = true;
    m_timers.Stop(TIMER_PROGRESS);
    // The cancel travels through the session and therefore has to precede its closing.
    if (m_record.session)
        DirectTransferCancel(m_record.session.get());
    CloseTransferSession(m_record);
    m_status->setText(QStringLiteral("您终止了文件发送！\r\n"));
    m_window.SetQueueLabel(m_record, QStringLiteral("取消了发送"));
    m_stop->setEnabled(false);
    m_state = kEnded;
    // Comes last, since the dialog may start the next recipient or finish the whole send from this
    // call.
    m_window.OnRecipientEnded(m_record);
}
