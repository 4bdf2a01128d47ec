/*
 * Runs a group file send from the choice of recipients to the last outcome. Opening the window
 * builds one record per candidate in the sender's list; OnSend checks the file, drops the unticked
 * records and swaps the recipient tree for the queue. From then on m_next walks the list and
 * StartNext keeps up to the chosen number of recipients waiting or sending, each with its own
 * panel. Answers, timeouts and panels lead back to OnRecipientEnded, which counts the outcome and
 * starts the next recipient. m_state moves forward from choosing to finished and is not set back.
 */
#include "GroupFileSendDlg.h"

#include "DirectTransferSession.h"
#include "GbkText.h"
#include "LocalFileName.h"
#include "GroupFilePickPanel.h"
#include "GroupFileSendPanel.h"
#include "GroupFileSender.h"
#include "MenuXP.h"
#include "MyButton.h"
#include "ProgramFolder.h"
#include "Prompter.h"
#include "ServerEvents.h"
#include "TimerSource.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>
#include <limits>

Q_DECLARE_LOGGING_CATEGORY(lcGroupFiles)

namespace {

constexpr int kTreeWidth = 200;
// The panel area ends at this y whatever the window's height, while the trees and buttons follow
// the bottom edge.
constexpr int kPanelBottom = 300;
// A recipient's item keeps its uid under this role; the two root items keep nothing there.
constexpr int kUidRole = Qt::UserRole;
const QString kTitle = QStringLiteral("文件群发");

// Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, so both have to be
// tested.
bool IsEnter(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

QTreeWidget* MakeTree(QWidget* parent, int id)
{
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(QStringLiteral("tree%1").arg(id));
    tree->setHeaderHidden(true);
    // A group's long name scrolls sideways instead of being cut.
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Without this policy Qt does not emit customContextMenuRequested, and the menus connected in
    // the constructor would not open.
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    return tree;
}

// The users' icon of both trees, from the program's skin.
QIcon UserIcon()
{
    return QIcon(ResolveProgramPath(QStringLiteral("SKins\\man.ico")));
}

// 0 stands for no user: a null item gives it, and so does a root, whose empty role data converts
// to 0. Callers test for it before they ask for details.
std::uint32_t UidOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kUidRole).toUInt() : 0;
}

} // namespace

CGroupFileSendDlg::CGroupFileSendDlg(CGroupFileSender& sender)
    : QDialog(nullptr),
      m_sender(sender),
      m_timers(*this, [this](UINT_PTR id) { OnTimer(id); }),
      m_pick(new CGroupFilePickPanel(sender.Settings().parallel, sender.Settings().waitMinutes, this)),
      m_recipients(MakeTree(this, IDC_RECIPIENTS)),
      m_queue(MakeTree(this, IDC_QUEUE)),
      m_label(new QLabel(this)),
      m_send(new CThemedButton(QStringLiteral("发送"), this)),
      m_cancel(new CThemedButton(QStringLiteral("取消"), this))
{
    setWindowTitle(kTitle);
    setObjectName(QStringLiteral("groupFileSend"));
    m_label->setObjectName(QStringLiteral("static%1").arg(IDC_LABEL));
    m_send->setObjectName(QStringLiteral("button%1").arg(IDC_SEND));
    m_cancel->setObjectName(QStringLiteral("button%1").arg(IDC_CANCEL));
    m_label->setText(QStringLiteral("待发送好友(最大%1人)：").arg(Maximum()));
    // Both trees occupy the same place, so the queue stays hidden until OnSend swaps them.
    m_queue->hide();
    FillRecipients();

    // Ticks set by the code raise itemChanged as well; the flag lets through just those the user
    // made.
    connect(m_recipients, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (!m_changingChecks)
            OnRecipientChanged(item);
    });
    connect(m_recipients, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        if (item != m_recipientRoot && UidOf(item))
            m_sender.ShowDetails(UidOf(item));
    });
    connect(m_recipients, &QWidget::customContextMenuRequested, this, &CGroupFileSendDlg::ShowRecipientMenu);
    // A recipient still in the queue has no panel yet. ShowPanel then gets null and leaves the
    // current panel in view.
    connect(m_queue, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        if (GroupFileTransfer* record = RecordOfItem(item))
            ShowPanel(PanelOf(*record));
    });
    connect(m_queue, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        if (item != m_queueRoot && UidOf(item))
            m_sender.ShowDetails(UidOf(item));
    });
    connect(m_queue, &QWidget::customContextMenuRequested, this, &CGroupFileSendDlg::ShowQueueMenu);
    connect(m_send, &QAbstractButton::clicked, this, &CGroupFileSendDlg::OnSend);
    connect(m_cancel, &QAbstractButton::clicked, this, &QWidget::close);
    connect(m_pick, &CGroupFilePickPanel::sendAsked, this, &CGroupFileSendDlg::OnSend);
    resize(620, 380);
    // A window not yet shown receives its resize event later, so the children are placed here
    // explicitly.
    LayOut();
}

CGroupFileSendDlg::~CGroupFileSendDlg()
{
    m_timers.Stop(TIMER_CHECK);
    // The panels see the records, which go with the window: they go first.
    const QList<CGroupFileSendPanel*> panels = findChildren<CGroupFileSendPanel*>();
    // The base class would delete the children too, but only after this body, when
    // OnSendWindowGone has already been called.
    qDeleteAll(panels);
    m_sender.OnSendWindowGone(this);
}

int CGroupFileSendDlg::Maximum() const
{
    return m_sender.Settings().maxRecipients;
}

QString CGroupFileSendDlg::LabelText() const
{
    return m_label->text();
}

// Builds the tree and the record list in step: one unticked item and one record per accepted
// candidate. Records thus exist before anything is ticked, and OnSend removes those left unticked.
void CGroupFileSendDlg::FillRecipients()
{
    const GroupFileSendSettings& settings = m_sender.Settings();
    QString rootText = QStringLiteral("所有在线好友");
    if (settings.kind == GROUP_FILE_CONTACT_GROUP)
        rootText = QStringLiteral("%1 组在线好友").arg(GbkToQString(settings.targetName));
    else if (settings.kind == GROUP_FILE_GROUP)
        rootText = QStringLiteral("%1 在线好友").arg(GbkToQString(settings.targetName));
    m_changingChecks = true;
    m_recipientRoot = new QTreeWidgetItem(m_recipients, {rootText});
    m_recipientRoot->setFlags(m_recipientRoot->flags() | Qt::ItemIsUserCheckable);
    m_recipientRoot->setCheckState(0, Qt::Unchecked);
    const QIcon icon = UserIcon();
    for (const GroupFileCandidate& candidate : settings.candidates) {
        // Items and records are matched by uid, so a candidate for whom FindSend already returns a
        // record is passed over, as is the user's own account.
        if (candidate.uid == settings.ownUid || m_sender.FindSend(candidate.uid, 1))
            continue;
        const QString nick = GbkToQString(candidate.nick);
        const QString text = candidate.remark.empty()
                                 ? nick
                                 : QStringLiteral("%1(%2)").arg(nick, GbkToQString(candidate.remark));
        auto* item = new QTreeWidgetItem(m_recipientRoot, {text});
        item->setData(0, kUidRole, candidate.uid);
        item->setIcon(0, icon);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        // The list holds pointers, so a record keeps its address when others are erased. Panels
        // depend on this, as they hold a reference to their record.
        auto record = std::make_unique<GroupFileTransfer>();
        record->peerUid = candidate.uid;
        record->nick = candidate.nick;
        record->name = candidate.remark;
        m_sender.SendList().push_back(std::move(record));
    }
    m_recipientRoot->setExpanded(true);
    m_changingChecks = false;
}

// Places the children by hand and is called again whenever a panel is added. At 620 by 380 the
// tree spans x 8 to 207, the panel area starts at 209 and is 408 wide and 288 high, and the
// buttons sit at y 343.
void CGroupFileSendDlg::LayOut()
{
    const QRect client = rect();
    const int top = 12;
    m_label->setGeometry(8, 0, kTreeWidth, top + 8);
    const QRect tree(8, top + 10, kTreeWidth, client.height() - top - 60);
    m_recipients->setGeometry(tree);
    m_queue->setGeometry(tree);
    const QRect area(tree.right() + 2, top, client.right() - 2 - (tree.right() + 2), kPanelBottom - top);
    m_pick->setGeometry(area);
    for (CGroupFileSendPanel* panel : findChildren<CGroupFileSendPanel*>())
        panel->setGeometry(area);
    m_cancel->setGeometry(client.right() - 90, client.bottom() - 36, 80, 26);
    m_send->setGeometry(client.right() - 180, client.bottom() - 36, 80, 26);
}

void CGroupFileSendDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayOut();
}

// Gives null for a root, for no item and for a uid without a record, so callers need a single
// test.
GroupFileTransfer* CGroupFileSendDlg::RecordOfItem(const QTreeWidgetItem* item) const
{
    if (!item || item == m_recipientRoot || item == m_queueRoot)
        return nullptr;
    return m_sender.FindSend(UidOf(item), 1);
}

// Counts the check marks afresh on each call, so there is no separate counter to keep in step. The
// root's own tick is left out.
int CGroupFileSendDlg::CheckedCount() const
{
    int checked = 0;
    for (int i = 0; i < m_recipientRoot->childCount(); ++i)
        checked += m_recipientRoot->child(i)->checkState(0) == Qt::Checked ? 1 : 0;
    return checked;
}

// Ticking fails, with the item unchanged, once the maximum is reached; unticking succeeds at any
// count. The limit is tested before the change, so with a maximum of 20 the call is refused when
// 20 are already ticked, even for an item that is one of them.
bool CGroupFileSendDlg::CheckItem(QTreeWidgetItem* item, bool checked)
{
    if (checked && CheckedCount() >= Maximum())
        return false;
    // setCheckState emits itemChanged before it returns, which would run OnRecipientChanged for a
    // change made by the code.
    m_changingChecks = true;
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    m_changingChecks = false;
    return true;
}

void CGroupFileSendDlg::ShowLimitReached()
{
    Prompter().MessageBox(this,
                          QStringLiteral("您选择的人数已经达到上限(%1人),要增加群发的最大人数,\r\n"
                                         "请与您的服务提供商或所属的客户服务部联系!")
                              .arg(Maximum()),
                          kTitle, MB_OK | MB_ICONINFORMATION);
}

// Runs after the tree has already changed the tick, so the count includes the new one. With a
// maximum of 20, the 21st tick gives 21 and is taken back, while the 20th passes.
void CGroupFileSendDlg::OnRecipientChanged(QTreeWidgetItem* item)
{
    if (item == m_recipientRoot) {
        OnRootClicked();
        return;
    }
    if (item->checkState(0) != Qt::Checked || CheckedCount() <= Maximum())
        return;
    // One more than allowed: the click is undone.
    CheckItem(item, false);
    ShowLimitReached();
}

// The root's box acts as a command on the whole list. Ticking it fills up to the maximum without a
// message, and unticking it clears every recipient.
void CGroupFileSendDlg::OnRootClicked()
{
    if (m_recipientRoot->checkState(0) == Qt::Checked) {
        CheckToMaximum();
        return;
    }
    for (int i = 0; i < m_recipientRoot->childCount(); ++i)
        CheckItem(m_recipientRoot->child(i), false);
}

// Keeps the ticks already made and fills the free places from the top. With a maximum of 3 and the
// fourth item ticked, the first and second are added and the third is refused, which ends the
// loop.
void CGroupFileSendDlg::CheckToMaximum()
{
    for (int i = 0; i < m_recipientRoot->childCount(); ++i) {
        QTreeWidgetItem* child = m_recipientRoot->child(i);
        // Ticked items are skipped before CheckItem is asked, because at the limit it would refuse
        // them too.
        if (child->checkState(0) != Qt::Checked && !CheckItem(child, true))
            break;
    }
}

void CGroupFileSendDlg::ShowRecipientMenu(const QPoint& at)
{
    // popup returns at once and the command arrives later, so the item under the mouse is
    // remembered for OnTreeCommand. It is null over empty space, and the menu then offers just the
    // two commands for the whole list.
    m_menuItem = m_recipients->itemAt(at);
    auto* menu = new CMenuXP(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->AppendItem(ID_CHECK_TO_MAX, QStringLiteral("选中到最大发送人数"));
    menu->AppendItem(ID_UNCHECK_ALL, QStringLiteral("全部重新选择"));
    if (m_menuItem && m_menuItem != m_recipientRoot) {
        if (m_menuItem->checkState(0) == Qt::Checked)
            menu->AppendItem(ID_REMOVE, QStringLiteral("从发送队列中删除"));
        else
            menu->AppendItem(ID_ADD, QStringLiteral("增加到发送队列"));
        menu->AppendSeparator();
        menu->AppendItem(ID_DETAILS, QStringLiteral("查看用户详细资料"));
    }
    connect(menu, &QMenu::triggered, this, [this](QAction* action) { OnTreeCommand(CMenuXP::CommandOf(action)); });
    menu->popup(m_recipients->viewport()->mapToGlobal(at));
}

void CGroupFileSendDlg::ShowQueueMenu(const QPoint& at)
{
    m_menuItem = m_queue->itemAt(at);
    // The root and the empty area have no record, so no menu opens for them.
    if (!RecordOfItem(m_menuItem))
        return;
    auto* menu = new CMenuXP(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->AppendItem(ID_DROP_FROM_QUEUE, QStringLiteral("停止向此人发送"));
    menu->AppendSeparator();
    menu->AppendItem(ID_QUEUE_DETAILS, QStringLiteral("查看用户详细信息"));
    connect(menu, &QMenu::triggered, this, [this](QAction* action) { OnTreeCommand(CMenuXP::CommandOf(action)); });
    menu->popup(m_queue->viewport()->mapToGlobal(at));
}

// Serves the menus of both trees. The item may be null, as the whole-list commands need none; the
// other cases test it themselves or through UidOf and RecordOfItem.
void CGroupFileSendDlg::OnTreeCommand(UINT id)
{
    QTreeWidgetItem* item = m_menuItem;
    switch (id) {
    case ID_CHECK_TO_MAX:
        CheckToMaximum();
        break;
    case ID_UNCHECK_ALL:
        for (int i = 0; i < m_recipientRoot->childCount(); ++i)
            CheckItem(m_recipientRoot->child(i), false);
        break;
    case ID_ADD:
        if (item && !CheckItem(item, true))
            ShowLimitReached();
        break;
    case ID_REMOVE:
        if (item)
            CheckItem(item, false);
        break;
    case ID_DETAILS:
    case ID_QUEUE_DETAILS:
        if (UidOf(item))
            m_sender.ShowDetails(UidOf(item));
        break;
    case ID_DROP_FROM_QUEUE:
        DropFromQueue(item);
        break;
    default:
        break;
    }
}

// A recipient with a panel has been started, so the panel's own stop asks the user and ends it.
// One without a panel is still queued and leaves the list after a confirmation, with nothing sent
// to the peer.
void CGroupFileSendDlg::DropFromQueue(QTreeWidgetItem* item)
{
    GroupFileTransfer* record = RecordOfItem(item);
    if (!record)
        return;
    if (CGroupFileSendPanel* panel = PanelOf(*record)) {
        panel->OnStop();
        return;
    }
    if (record->state != GFS_QUEUED
        || Prompter().MessageBox(this, QStringLiteral("您确定要从等待队列中删除此用户吗?"), kTitle,
                                 MB_YESNO | MB_ICONQUESTION)
               != IDYES)
        return;
    auto& list = m_sender.SendList();
    const auto at = std::find_if(list.begin(), list.end(), [record](const auto& r) { return r.get() == record; });
    if (at == list.end())
        return;
    // The cursor keeps pointing at the same next recipient.
    if (static_cast<std::size_t>(at - list.begin()) < m_next)
        --m_next;
    delete item;
    // The item is gone, and a later command must not use the pointer to it.
    m_menuItem = nullptr;
    list.erase(at);
    // The recipient leaves the total instead of counting as ended: 3 of 10 becomes 3 of 9.
    --m_total;
    m_label->setText(QStringLiteral("待发送好友(%1/%2)：").arg(m_ended).arg(m_total));
    // No panel ended here, so OnRecipientEnded will not run for this recipient and the test for
    // the end has to be made here as well.
    if (StartedCount() == 0 && m_next >= list.size())
        Finish();
}

// Each failed check warns and returns with m_state unchanged, so the user can correct the choice
// and send again. Nothing in the record list is touched until the last check has passed.
void CGroupFileSendDlg::OnSend()
{
    // Enter and the pick panel reach this method even when the send button is disabled, so the
    // state has to stop a second start.
    if (m_state != kChoosing)
        return;
    CGroupFileSender& sender = m_sender;
    sender.Settings().waitMinutes = m_pick->WaitMinutes();
    sender.Settings().parallel = m_pick->Parallel();
    const QString path = m_pick->Path();
    const auto warn = [this](const QString& text) {
        Prompter().MessageBox(this, text, QStringLiteral("警告"), MB_OK | MB_ICONWARNING);
    };
    if (path.isEmpty())
        return warn(QStringLiteral("请选择您要发送的文件。"));
    QFile file(path);
    // Opening the file shows that it can be read now, before offers go out; the local QFile closes
    // it again on return.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return warn(QStringLiteral("您要发送的文件不存在，请重新选择。"));
    const qint64 size = file.size();
    if (size == 0)
        return warn(QStringLiteral("这是一个空文件，请重新选择一个。"));
    // The offer carries the length in 32 bits.
    if (size > std::numeric_limits<std::uint32_t>::max())
        return warn(QStringLiteral("文件太大，不能群发，请重新选择一个。"));
    if (CheckedCount() == 0)
        return warn(QStringLiteral("请您选择要发送的在线人员名单!"));

    std::string fileName;
    if (!GbkNameOf(QFileInfo(path).fileName(), fileName))
        return warn(QStringLiteral("文件名中有对方无法接收的字符（例如表情符号），请改名后再发送。"));

    // The path is kept as UTF-8 for local use, while the file name and the remark are converted to
    // GBK.
    sender.m_path = path.toStdString();
    sender.m_fileName = fileName;
    sender.m_remark = QStringToGbk(m_pick->Remark());
    sender.m_length = static_cast<std::uint32_t>(size);

    std::vector<std::uint32_t> checked;
    for (int i = 0; i < m_recipientRoot->childCount(); ++i)
        if (m_recipientRoot->child(i)->checkState(0) == Qt::Checked)
            checked.push_back(UidOf(m_recipientRoot->child(i)));
    auto& list = sender.SendList();
    // From here on the list holds the chosen recipients alone, in their former order, and m_next
    // can walk it as the queue.
    std::erase_if(list, [&](const auto& record) {
        return std::find(checked.begin(), checked.end(), record->peerUid) == checked.end();
    });
    m_queueRoot = new QTreeWidgetItem(m_queue, {QStringLiteral("发送队列")});
    const QIcon icon = UserIcon();
    for (const auto& record : list) {
        record->selected = true;
        record->path = sender.m_path;
        record->fileName = sender.m_fileName;
        record->length = sender.m_length;
        auto* item = new QTreeWidgetItem(m_queueRoot, {QueueText(*record, QStringLiteral("等待发送中"))});
        item->setData(0, kUidRole, record->peerUid);
        item->setIcon(0, icon);
    }
    m_queueRoot->setExpanded(true);
    m_recipients->hide();
    m_queue->show();
    m_pick->hide();
    m_total = static_cast<int>(list.size());
    m_label->setText(QStringLiteral("待发送人员(%1/%2)：").arg(0).arg(m_total));
    m_send->setEnabled(false);
    m_state = kSending;
    // m_state has to be kSending by now, or StartNext would start no one.
    StartNext();
}

// Nick "A" with name "B" gives "A(B)(label)"; without a name it is "A(label)". Passing the texts
// to a single arg call keeps a "%1" inside a nick from being taken as a placeholder.
QString CGroupFileSendDlg::QueueText(const GroupFileTransfer& record, const QString& label) const
{
    const QString nick = GbkToQString(record.nick);
    if (record.name.empty())
        return QStringLiteral("%1(%2)").arg(nick, label);
    return QStringLiteral("%1(%2)(%3)").arg(nick, GbkToQString(record.name), label);
}

// Null before OnSend has built the queue and for a recipient no longer in it; SetQueueLabel then
// does nothing.
QTreeWidgetItem* CGroupFileSendDlg::QueueItemOf(const GroupFileTransfer& record) const
{
    if (!m_queueRoot)
        return nullptr;
    for (int i = 0; i < m_queueRoot->childCount(); ++i)
        if (UidOf(m_queueRoot->child(i)) == record.peerUid)
            return m_queueRoot->child(i);
    return nullptr;
}

void CGroupFileSendDlg::SetQueueLabel(GroupFileTransfer& record, const QString& label)
{
    if (QTreeWidgetItem* item = QueueItemOf(record))
        item->setText(0, QueueText(record, label));
}

// Null for a recipient who was not started or whose panel is gone.
CGroupFileSendPanel* CGroupFileSendDlg::PanelOf(const GroupFileTransfer& record) const
{
    return qobject_cast<CGroupFileSendPanel*>(record.panel.data());
}

// A recipient takes up one of the parallel places from the offer until the end, so waiting for an
// answer counts like sending.
int CGroupFileSendDlg::StartedCount() const
{
    const auto& list = m_sender.SendList();
    return static_cast<int>(std::count_if(list.begin(), list.end(), [](const auto& record) {
        return record->state == GFS_WAITING || record->state == GFS_SENDING;
    }));
}

// Fills the free places from the cursor on. With 5 recipients and 2 places it starts the first two
// and leaves m_next at 2; when one ends, the third starts. A recipient whose offer fails at once
// takes no place, so the loop goes straight on to the next.
void CGroupFileSendDlg::StartNext()
{
    auto& list = m_sender.SendList();
    // A setting of 0 or less would otherwise start no one and leave the queue standing.
    const int parallel = std::max(1, m_sender.Settings().parallel);
    while (m_state == kSending && StartedCount() < parallel && m_next < list.size()) {
        GroupFileTransfer& record = *list[m_next++];
        if (record.state == GFS_QUEUED)
            StartRecipient(record);
    }
}

void CGroupFileSendDlg::StartRecipient(GroupFileTransfer& record)
{
    const bool first = !m_shownPanel;
    auto* panel = new CGroupFileSendPanel(*this, record);
    record.panel = panel;
    // The new panel has no geometry yet; LayOut gives it the same area as the others.
    LayOut();
    panel->setVisible(first);
    if (first)
        m_shownPanel = panel;
    // Set before the offer goes out, because a failed offer ends the panel and puts the record in
    // GFS_ENDED, which must not be overwritten afterwards.
    record.state = GFS_WAITING;
    record.requestTick = GetTickCount();
    if (first)
        m_timers.Start(TIMER_CHECK, kCheckPeriod);
    if (!m_sender.SendOffer(record, m_sender.m_remark)) {
        qCWarning(lcGroupFiles) << "group file offer to" << record.peerUid << "not sent";
        panel->OnSessionState(DTS_CONTROL_UNSENT);
    }
}

void CGroupFileSendDlg::ShowPanel(CGroupFileSendPanel* panel)
{
    if (!panel)
        return;
    for (CGroupFileSendPanel* other : findChildren<CGroupFileSendPanel*>())
        other->setVisible(other == panel);
    m_shownPanel = panel;
}

void CGroupFileSendDlg::OnTimer(UINT_PTR id)
{
    if (id == TIMER_CHECK)
        CheckAnswerTimes();
}

// Runs every 5 seconds, so a timeout may show up to about that much late. The unsigned difference
// stays right when the tick counter wraps: from 0xFFFFFF00 to 100 it gives 356 ms.
void CGroupFileSendDlg::CheckAnswerTimes()
{
    const DWORD now = GetTickCount();
    const DWORD wait = static_cast<DWORD>(m_sender.Settings().waitMinutes) * 60000u;
    // Ending one recipient starts others and changes states in the list, so the late ones are
    // collected before any is ended.
    std::vector<GroupFileTransfer*> late;
    for (const auto& record : m_sender.SendList())
        if (record->state == GFS_WAITING && now - record->requestTick >= wait)
            late.push_back(record.get());
    for (GroupFileTransfer* record : late) {
        if (CGroupFileSendPanel* panel = PanelOf(*record))
            panel->ShowTimedOut();
        m_sender.SendCancel(*record, "PUT");
        record->state = GFS_WITHDRAWING;
        OnRecipientEnded(*record);
    }
}

// A cancel is accepted while waiting or sending, a yes or no just while waiting. A refused answer
// returns 0 and leaves the record as it was, so an unanswered offer still runs into its timeout.
int CGroupFileSendDlg::OnAnswer(const GroupFileRecord& answer)
{
    GroupFileTransfer* record = m_sender.FindSend(answer.src, answer.filesn);
    if (!record || (record->state != GFS_WAITING && record->state != GFS_SENDING)) {
        qCInfo(lcGroupFiles) << "group file answer from" << answer.src << "matches no pending recipient; dropped";
        return 0;
    }
    CGroupFileSendPanel* panel = PanelOf(*record);
    if (std::strcmp(answer.result, "cancel") == 0) {
        if (panel)
            panel->OnSessionState(DTS_CANCELLED);
        return 1;
    }
    if (record->state != GFS_WAITING) {
        qCWarning(lcGroupFiles) << "second answer from" << answer.src << "refused";
        return 0;
    }
    if (std::strcmp(answer.result, "no") == 0) {
        if (panel)
            panel->ShowRefused();
        return 1;
    }
    if (std::strcmp(answer.result, "yes") != 0) {
        qCWarning(lcGroupFiles) << "group file answer" << answer.result << "from" << answer.src << "refused";
        return 0;
    }
    // The offset must leave at least one byte to send: for a length of 1000, 999 is accepted and
    // 1000 refused.
    if (answer.offset >= record->length) {
        qCWarning(lcGroupFiles) << "group file answer from" << answer.src << "resumes at" << answer.offset
                                << "past the length" << record->length << "; refused";
        return 0;
    }
    record->resumeOffset = answer.offset;
    StartTransfer(*record);
    return 1;
}

void CGroupFileSendDlg::StartTransfer(GroupFileTransfer& record)
{
    CGroupFileSendPanel* panel = PanelOf(record);
    if (!panel)
        return;
    if (!m_sender.MakeSession(record, DTS_DIRECTION_SEND)) {
        panel->OnSessionState(DTS_NO_RELAY);
        return;
    }
    // The panel listens before the request is made, so that a state reported during the request
    // reaches it.
    panel->WatchSession();
    if (!DirectTransferRequest(record.session.get())) {
        panel->OnSessionState(DTS_CONTROL_UNSENT);
        return;
    }
    record.state = GFS_SENDING;
}

// Both the panels and the timeout check end a recipient here. The state is set before StartNext,
// which counts the free places by it. The send is over when no one is waiting or sending and the
// cursor has passed the last record.
void CGroupFileSendDlg::OnRecipientEnded(GroupFileTransfer& record)
{
    if (record.selected) {
        // Counted once, whichever way it ended.
        record.selected = false;
        ++m_ended;
    }
    record.state = GFS_ENDED;
    m_label->setText(QStringLiteral("待发送好友(%1/%2)：").arg(m_ended).arg(m_total));
    StartNext();
    if (StartedCount() == 0 && m_next >= m_sender.SendList().size())
        Finish();
}

// May be reached several times, for example from the last recipient's end and again from
// StopEveryone; the first call does the work. The cancel button, now labelled as done, still
// closes the window, and closeEvent then asks nothing.
void CGroupFileSendDlg::Finish()
{
    if (m_state == kFinished)
        return;
    m_state = kFinished;
    m_timers.Stop(TIMER_CHECK);
    m_cancel->setText(QStringLiteral("完成"));
    m_label->setText(QStringLiteral("群发文件结束!"));
    QApplication::alert(this);
}

void CGroupFileSendDlg::StopEveryone()
{
    // Nothing more starts while the ones under way stop.
    m_next = m_sender.SendList().size();
    for (const auto& record : m_sender.SendList())
        if (CGroupFileSendPanel* panel = PanelOf(*record))
            panel->StopQuietly();
    Finish();
}

// Ends the records directly instead of through OnRecipientEnded, so the counter stays where it was
// and no new offer is tried.
void CGroupFileSendDlg::OnOffline()
{
    m_next = m_sender.SendList().size();
    for (const auto& record : m_sender.SendList()) {
        if (CGroupFileSendPanel* panel = PanelOf(*record))
            panel->ShowOffline();
        record->state = GFS_ENDED;
    }
    Finish();
    // Comes after Finish, which would replace this text with its own.
    m_label->setText(QStringLiteral("您已经离线,所有发送已经断开!"));
}

void CGroupFileSendDlg::closeEvent(QCloseEvent* event)
{
    if (m_state != kFinished
        && Prompter().MessageBox(this, QStringLiteral("文件群发还没有结束!您是否要停止?"), kTitle,
                                 MB_YESNO | MB_ICONQUESTION)
               != IDYES) {
        event->ignore();
        return;
    }
    StopEveryone();
    event->accept();
    // Closing just hides a QDialog, so the window arranges its own deletion, put off until the
    // current event has been handled.
    deleteLater();
}

void CGroupFileSendDlg::keyPressEvent(QKeyEvent* event)
{
    // QDialog would reject the dialog on Escape; the key is swallowed so that it cannot dismiss a
    // running send.
    if (event->key() == Qt::Key_Escape)
        return;
    if (IsEnter(event)) {
        OnSend();
        return;
    }
    QDialog::keyPressEvent(event);
}

CGroupFileSendPanel* CGroupFileSendDlg::ShownPanel() const
{
    return m_shownPanel.data();
}
