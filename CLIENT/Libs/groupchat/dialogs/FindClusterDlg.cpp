/*
 * Runs a three-step wizard for finding and joining a group, with m_step as its state: 0 for the
 * conditions, 1 for the results, 2 for joining. Server answers arrive in OnWindowMessage, which
 * drops those that do not fit the current step, search or chosen group. Search answers become
 * records owned by m_found, and the list rows refer to them by index. The join page keeps a plain
 * pointer to one of these records, so FreeFound makes it forget the record before the list is
 * cleared. Timers end a search or a join that gets no complete answer.
 */
#include "FindClusterDlg.h"

#include "ClusterEvents.h"
#include "ClusterRoutines.h"
#include "ClusterRecord.h"
#include "ClusterWindowMakers.h"
#include "GbkText.h"
#include "IClusterService.h"
#include "Prompter.h"
#include "SortListCtrl.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

Q_LOGGING_CATEGORY(lcFindCluster, "vorlan.groups.find")

namespace {

constexpr UINT kModeDelayMs = 200;

// Builds a record from the packet. strnlen bounds each text by its field, so one that fills the
// field without a terminator is not read past its end. Negative counts become 0; otherwise a max
// of -1 would turn into 4294967295 when made unsigned.
std::unique_ptr<ClusterRecord> RecordOf(const ClusterPacket& packet)
{
    auto group = std::make_unique<ClusterRecord>();
    group->majorid = packet.majorid;
    group->minorid = packet.minorid;
    GbkSafeCopy(group->title, sizeof group->title, std::string_view(packet.title, strnlen(packet.title, sizeof packet.title)));
    GbkSafeCopy(group->note, sizeof group->note, std::string_view(packet.note, strnlen(packet.note, sizeof packet.note)));
    GbkSafeCopy(group->bulletin, sizeof group->bulletin,
                std::string_view(packet.bulletin, strnlen(packet.bulletin, sizeof packet.bulletin)));
    group->ownerUid = packet.ownerid;
    group->max = static_cast<std::uint32_t>(std::max(packet.max, 0));
    group->security = static_cast<std::uint32_t>(std::max(packet.security, 0));
    group->memberCount = static_cast<std::uint32_t>(std::max(packet.nmember, 0));
    return group;
}

} // namespace

CJoinClusterPage::CJoinClusterPage(CFindClusterDlg& wizard) : QWidget(&wizard), m_wizard(wizard)
{
    m_groupBox = new QGroupBox(QStringLiteral("加入群"), this);
    m_code = ReadOnlyField(m_groupBox);
    m_title = ReadOnlyField(m_groupBox);
    auto* groupLayout = new QFormLayout(m_groupBox);
    groupLayout->addRow(QStringLiteral("群 ID 号："), m_code);
    groupLayout->addRow(QStringLiteral("群主题："), m_title);
    m_waitBox = new QGroupBox(QStringLiteral("请等待"), this);
    m_status = new QLabel(m_waitBox);
    m_status->setWordWrap(true);
    m_prompt = new QLabel(QStringLiteral("您需要向管理员申请才能加入群："), m_waitBox);
    m_text = new CClusterTextEdit(300, m_waitBox);
    m_send = new QPushButton(QStringLiteral("发送"), m_waitBox);
    // An auto-default button in a dialog can be pressed by Enter, which would send the application
    // unasked.
    m_send->setAutoDefault(false);
    auto* waitLayout = new QVBoxLayout(m_waitBox);
    waitLayout->addWidget(m_status);
    waitLayout->addWidget(m_prompt);
    waitLayout->addWidget(m_text, 1);
    waitLayout->addWidget(m_send, 0, Qt::AlignRight);
    SetApplyControlsVisible(false);
    connect(m_send, &QPushButton::clicked, this, &CJoinClusterPage::OnSend);
}

void CJoinClusterPage::resizeEvent(QResizeEvent* event)
{
    const QRect r = rect();
    m_groupBox->setGeometry(r.left(), r.top(), r.width(), 150);
    // The wait box begins 153 pixels down, 3 below the group box. On a page 330 high the group box
    // covers rows 0 to 149 and the wait box rows 153 to 329.
    m_waitBox->setGeometry(QRect(QPoint(r.left(), r.top() + 153), r.bottomRight()));
    QWidget::resizeEvent(event);
}

// Keeps Escape from reaching the wizard at any time, and Enter while an application is being
// written. Outside apply mode Enter passes on to the parent.
void CJoinClusterPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape || (m_applyMode && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The status text and the application controls share the wait box, so showing one hides the other.
void CJoinClusterPage::SetApplyControlsVisible(bool visible)
{
    m_prompt->setVisible(visible);
    m_text->setVisible(visible);
    m_send->setVisible(visible);
    m_status->setVisible(!visible);
}

// Starts a new join attempt and clears what an earlier one left behind: the typed text, apply mode
// and the visible controls. The time-out starts here, so an access request that gets no answer
// still ends in OnTimeout.
void CJoinClusterPage::Prepare(const ClusterRecord& group)
{
    // Points into the wizard's m_found and does not own the record, so the pointer is valid only
    // until FreeFound.
    m_group = &group;
    m_code->setText(GroupCodeText(group.majorid, group.minorid));
    m_title->setText(GbkToQString(group.title));
    m_status->setText(QStringLiteral("正在等待服务器响应，请稍后。"));
    m_wizard.StartTimer(CFindClusterDlg::kJoinTimer, CFindClusterDlg::kJoinWaitMs);
    m_applyMode = false;
    m_text->clear();
    m_send->setEnabled(true);
    SetApplyControlsVisible(false);
}

// Acts on the group's joining rule. With 1 the user must apply, so the time-out stops while they
// write and the next button stays disabled. With 2 the attempt ends and the buttons are released.
// Other values, such as 0, leave the wait text and the timer running until a join result or the
// time-out arrives.
void CJoinClusterPage::OnAccess(int security)
{
    if (security == 1) {
        SetApplyControlsVisible(true);
        m_wizard.EnableButtons(false, true, true);
        m_wizard.StopTimer(CFindClusterDlg::kJoinTimer);
        m_applyMode = true;
        m_text->setFocus();
        return;
    }
    SetApplyControlsVisible(false);
    if (security == 2) {
        m_status->setText(QStringLiteral("管理员不允许任人加入此群！"));
        m_wizard.StopTimer(CFindClusterDlg::kJoinTimer);
        m_wizard.EnableButtons(true, true, true);
    }
}

void CJoinClusterPage::OnSend()
{
    IClusterService* manager = m_wizard.Manager();
    if (!m_group || !manager)
        return;
    char text[301] = {};
    ReadFieldGbk(m_text->toPlainText(), text, sizeof text);
    manager->SendApply(m_group->majorid, m_group->minorid, 0, text);
    m_send->hide();
    // Leaving apply mode lets the finish button close the wizard. No timer is started, because the
    // reply depends on a person and may take any length of time.
    m_applyMode = false;
    m_wizard.EnableButtons(true, true, true);
    SetApplyControlsVisible(false);
    m_status->setText(QStringLiteral("请等待对方验证，按上一步可继续添加其他群，按完成结束查找。"));
}

void CJoinClusterPage::OnJoined()
{
    m_wizard.EnableButtons(true, true, true);
    m_wizard.StopTimer(CFindClusterDlg::kJoinTimer);
    m_status->setText(QStringLiteral("加入群成功。"));
}

void CJoinClusterPage::OnJoinFailed(std::int32_t error)
{
    // The buttons are released before the error is examined, so an unknown code, which leaves the
    // status text unchanged, still does not lock the wizard.
    m_wizard.EnableButtons(true, true, true);
    m_wizard.StopTimer(CFindClusterDlg::kJoinTimer);
    QString reason;
    switch (error) {
    case CLUSTER_ERR_LIMIT:
        reason = QStringLiteral("您加入的群数已达上限");
        break;
    case CLUSTER_ERR_FULL:
        reason = QStringLiteral("此群人数已满！");
        break;
    case CLUSTER_ERR_NO_GROUP:
        reason = QStringLiteral("群不存在或已经被注销！");
        break;
    case CLUSTER_ERR_BUSY:
        reason = QStringLiteral("服务器正忙,请稍后再操作！");
        break;
    default:
        return;
    }
    m_status->setText(QStringLiteral("不能加入群，%1").arg(reason));
}

void CJoinClusterPage::OnTimeout()
{
    m_wizard.StopTimer(CFindClusterDlg::kJoinTimer);
    m_status->setText(QStringLiteral("等待服务器超时，服务器正忙或网络已经断开。"));
    m_status->show();
    // OnNext disabled all three buttons when it asked for access, so the time-out has to release
    // them.
    m_wizard.EnableButtons(true, true, true);
}

CFindClusterDlg::CFindClusterDlg(IClusterService& manager) : CClusterDialog(manager)
{
    setWindowTitle(QStringLiteral("查找添加群"));
    m_sidePicture = ClusterSidePicture();
    m_results = new CFindResultPage(*this);
    m_join = new CJoinClusterPage(*this);
    m_conditions = new CFindConditionPage(*this);
    m_backButton = AddButton(QStringLiteral("上一步"));
    m_nextButton = AddButton(QStringLiteral("下一步"));
    m_cancelButton = AddButton(QStringLiteral("取消"));
    m_backButton->setEnabled(false);
    connect(m_nextButton, &QPushButton::clicked, this, &CFindClusterDlg::OnNext);
    connect(m_backButton, &QPushButton::clicked, this, &CFindClusterDlg::OnBack);
    connect(m_cancelButton, &QPushButton::clicked, this, &QWidget::close);

    auto* pages = new QVBoxLayout;
    for (QWidget* page : {static_cast<QWidget*>(m_conditions), static_cast<QWidget*>(m_results),
                          static_cast<QWidget*>(m_join)})
        pages->addWidget(page);
    StackBesidePicture(pages, m_sidePicture);
    resize(520, 380);
    ShowPage(m_conditions);
    // The first search mode is set by this one-shot timer, 200 ms later, and not in the
    // constructor itself.
    StartTimer(kModeTimer, kModeDelayMs);
}

CFindClusterDlg::~CFindClusterDlg()
{
    // Done here because a virtual call made from the base destructor would no longer reach this
    // class's OnDetach, and the pages and m_found still exist at this point.
    Detach();
}

void CFindClusterDlg::paintEvent(QPaintEvent* event)
{
    if (!m_sidePicture.isNull()) {
        QPainter painter(this);
        painter.drawPixmap(12, CaptionHeight() + 18, m_sidePicture);
    }
    CClusterDialog::paintEvent(event);
}

// Returns null for an index outside the list, so callers can pass the selected index unchecked and
// treat null as no selection. The record remains owned by m_found.
ClusterRecord* CFindClusterDlg::FoundAt(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_found.size()))
        return nullptr;
    return m_found[static_cast<std::size_t>(index)].get();
}

void CFindClusterDlg::EnableButtons(bool next, bool back, bool cancel)
{
    m_nextButton->setEnabled(next);
    m_backButton->setEnabled(back);
    m_cancelButton->setEnabled(cancel);
}

// Starting an id that is already running replaces that timer and begins its interval anew.
void CFindClusterDlg::StartTimer(UINT_PTR id, UINT ms)
{
    SetTimer(hwnd(), id, ms);
}

void CFindClusterDlg::StopTimer(UINT_PTR id)
{
    KillTimer(hwnd(), id);
}

void CFindClusterDlg::ShowPage(QWidget* page)
{
    for (QWidget* each : {static_cast<QWidget*>(m_conditions), static_cast<QWidget*>(m_results),
                          static_cast<QWidget*>(m_join)})
        each->setVisible(each == page);
}

void CFindClusterDlg::FreeFound()
{
    // Must come before the clear, or the join page would be left pointing at a destroyed record.
    m_join->Forget();
    // Each record closes the information sheet opened from it as it goes.
    m_found.clear();
}

void CFindClusterDlg::OnNext()
{
    if (!m_manager)
        return;
    if (m_step == 0) {
        // The previous results go before the new search starts, so its answers fill an empty list.
        // If StartSearch refuses, the wizard stays on the conditions page at step 0.
        FreeFound();
        m_results->Clear(QStringLiteral("正在等待查询结果，请稍候...."));
        m_results->ResetPaging();
        if (!m_conditions->StartSearch())
            return;
        ShowPage(m_results);
        m_backButton->setEnabled(true);
        m_step = 1;
        return;
    }
    if (m_step == 1) {
        const ClusterRecord* group = FoundAt(m_results->SelectedIndex());
        if (!group) {
            ClusterBox(this, QStringLiteral("请选择一个群！"), QStringLiteral("提示"), MB_OK | MB_ICONINFORMATION);
            return;
        }
        // A group the user already belongs to needs no join request, so the wizard stays on the
        // results.
        if (m_manager->FindClusterUnlocked(group->majorid, group->minorid)) {
            ClusterBox(this, QStringLiteral("您已经加入了该群！"), QStringLiteral("提示"), MB_OK | MB_ICONINFORMATION);
            return;
        }
        m_manager->SendAccess(group->majorid, group->minorid, hwnd());
        m_join->Prepare(*group);
        ShowPage(m_join);
        m_nextButton->setText(QStringLiteral("完成"));
        // Everything is locked until the access answer, the join result or the time-out releases
        // the buttons.
        EnableButtons(false, false, false);
        m_step = 2;
        return;
    }
    // On the last page the button finishes the wizard, but not while an application is still being
    // written.
    if (!m_join->InApplyMode())
        close();
}

// Goes back one step. From the results it cancels the search, so late answers no longer match it.
// From the join page it keeps m_found, so another group can be picked without searching again.
void CFindClusterDlg::OnBack()
{
    if (m_step == 1) {
        StopTimer(kResultTimer);
        m_conditions->CancelSearch();
        ShowPage(m_conditions);
        m_conditions->SetMode(m_conditions->Mode());
        m_step = 0;
        m_results->ResetPaging();
    } else if (m_step == 2) {
        StopTimer(kJoinTimer);
        ShowPage(m_results);
        m_nextButton->setText(QStringLiteral("下一步"));
        m_step = 1;
    }
    m_backButton->setEnabled(m_step != 0);
    m_nextButton->setEnabled(true);
    m_cancelButton->setEnabled(true);
}

void CFindClusterDlg::ShowSelectedInfo()
{
    ClusterRecord* group = FoundAt(m_results->SelectedIndex());
    if (!group || !m_manager)
        return;
    // For a group the user has joined, the manager shows its own sheet. For others the sheet is
    // held by the found record, made on the first request and merely raised after that.
    if (m_manager->FindClusterUnlocked(group->majorid, group->minorid)) {
        m_manager->ShowInfoSheet(group->majorid, group->minorid);
        return;
    }
    if (!group->infoSheet) {
        const int mode = group->ownerUid == m_manager->OwnUid() ? CLUSTER_SHEET_OWNER : CLUSTER_SHEET_VIEW;
        group->infoSheet = MakeClusterInfoSheet(*m_manager, group, mode);
    }
    if (!group->infoSheet)
        return;
    RaiseWindow(*group->infoSheet);
}

// Adds a group unless one with the same majorid and minorid is already listed, so repeated answers
// give one row. The row is given the record's index: the third group found gets index 2. The
// counted flag chooses between the page's handling of search results and a plain row.
void CFindClusterDlg::OnFoundGroup(const ClusterPacket& packet, bool counted)
{
    const bool known = std::any_of(m_found.begin(), m_found.end(), [&](const auto& group) {
        return group->majorid == packet.majorid && group->minorid == packet.minorid;
    });
    if (known)
        return;
    m_found.push_back(RecordOf(packet));
    const int index = static_cast<int>(m_found.size()) - 1;
    if (counted)
        m_results->OnSearchResult(index);
    else
        m_results->AddRow(index);
}

// Other error values leave the status text unchanged.
void CFindClusterDlg::OnSearchFailed(const ServerReplyRecord& reply)
{
    if (reply.value == CLUSTER_ERR_BUSY)
        m_results->m_status->setText(QStringLiteral("服务器正忙或您要查找的群不存在！"));
    else if (reply.value == CLUSTER_ERR_NO_GROUP)
        m_results->m_status->setText(QStringLiteral("您要查找的群不存在！"));
}

LRESULT CFindClusterDlg::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_CLUSTER_REPLY || lParam == 0 || !m_manager)
        return 0;
    // The type behind lParam depends on wParam. The two failure replies carry a ServerReplyRecord
    // and cast it themselves, so packet must not be read in those cases.
    const auto* packet = reinterpret_cast<const ClusterPacket*>(lParam);
    switch (wParam) {
    case CLUSTER_REPLY_QUERY:
    case CLUSTER_REPLY_SEARCH:
    case CLUSTER_REPLY_GROUPS_OF_USER:
        // The user may have gone back or started another search since the request went out. The
        // step and the search id must both match, or old groups would mix with the new results.
        if (m_step != 1 || !m_conditions->IsCurrentSearch(packet->tid)) {
            qCInfo(lcFindCluster) << "a search answer that no longer has its search; ignored";
            return 0;
        }
        OnFoundGroup(*packet, wParam != CLUSTER_REPLY_QUERY);
        return 1;
    case CLUSTER_REPLY_QUERY_FAILED: {
        const auto* reply = reinterpret_cast<const ServerReplyRecord*>(lParam);
        if (m_step != 1 || !m_conditions->IsCurrentSearch(reply->tid))
            return 0;
        OnSearchFailed(*reply);
        return 1;
    }
    case CLUSTER_REPLY_ACCESS: {
        const ClusterRecord* chosen = m_join->Group();
        // The answer is matched by group numbers, because the user may have gone back and chosen a
        // different group in the meantime.
        if (m_step != 2 || !chosen || chosen->majorid != packet->majorid || chosen->minorid != packet->minorid) {
            qCInfo(lcFindCluster) << "an access answer for another group; ignored";
            return 0;
        }
        m_join->OnAccess(packet->security);
        return 1;
    }
    case CLUSTER_REPLY_JOINED:
        if (m_step == 2)
            m_join->OnJoined();
        return 1;
    case CLUSTER_REPLY_JOIN_FAILED:
        if (m_step == 2)
            m_join->OnJoinFailed(reinterpret_cast<const ServerReplyRecord*>(lParam)->value);
        return 1;
    default:
        return 0;
    }
}

void CFindClusterDlg::OnTimer(UINT_PTR id)
{
    // Win32 timers repeat, so stopping the timer first makes each of them fire once.
    StopTimer(id);
    switch (id) {
    case kModeTimer:
        m_conditions->SetMode(FIND_BY_KEYWORD);
        break;
    case kResultTimer:
        if (m_results->m_list->RowCount() > 0)
            m_results->ShowCount();
        else
            m_results->m_status->setText(QStringLiteral("没有找到符合查找条件的群！"));
        // Ending the search here makes answers that come after the result time fail the id check
        // in OnWindowMessage.
        m_conditions->CancelSearch();
        break;
    case kJoinTimer:
        m_join->OnTimeout();
        break;
    default:
        break;
    }
}

// Stops the timers and cancels the search before the records are freed, so neither is left working
// for a list that is gone.
void CFindClusterDlg::OnDetach()
{
    for (UINT_PTR id : {kModeTimer, kResultTimer, kJoinTimer})
        StopTimer(id);
    m_conditions->CancelSearch();
    FreeFound();
}
