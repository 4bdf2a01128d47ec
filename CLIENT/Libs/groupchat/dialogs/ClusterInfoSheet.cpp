/*
 * Runs the group information sheet: it copies the group's record into the pages, switches between
 * them, and makes one button send a modification, reload the data or refresh the members,
 * depending on page, mode and role. Initialize must follow construction, because it fills the page
 * list, loads the values and permits layout. A reload leaves through QueryGroup and comes back as
 * a window message; OnQueryAnswer writes it into the record, and RefreshPages copies the record to
 * the pages. m_changed tells whether a manager has edits to send, and OnDetach drops the record so
 * that later calls find none.
 */
#include "ClusterInfoSheet.h"

#include "ClusterEvents.h"
#include "ClusterInfoPages.h"
#include "ClusterRecord.h"
#include "ClusterRoutines.h"
#include "GbkText.h"
#include "GroupStore.h"
#include "IClusterService.h"
#include "OwnerDrawListBox.h"
#include "Prompter.h"
#include "TimerSource.h"

#include <QLoggingCategory>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>
#include <cstring>

Q_LOGGING_CATEGORY(lcInfoSheet, "vorlan.groups.sheet")

namespace {

// Milliseconds from Initialize until OnTimer switches a sheet that is not view-only to the
// receiving page.
constexpr UINT kOpenDelayMs = 50;

std::string_view Field(const char* text, std::size_t width)
{
    // strnlen stops at width, so a packet field filled to its last byte needs no terminator.
    return {text, strnlen(text, width)};
}

} // namespace

CClusterInfoSheet::CClusterInfoSheet(IClusterService& manager, ClusterRecord* group, int mode)
    : CClusterDialog(manager), m_group(group), m_mode(mode)
{
    setWindowTitle(QStringLiteral("修改群信息"));
    m_pageList = new COwnerDrawListBox(this);
    m_apply = new QPushButton(QStringLiteral("修改"), this);
    m_apply->setEnabled(false);
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    m_applyHidden = new QPushButton(QStringLiteral("应用"), this);
    m_applyHidden->hide();
    // Enter is handled by OnEnter; in a Qt dialog an auto-default button could take the key for
    // itself.
    for (QPushButton* button : {m_apply, m_close, m_applyHidden})
        button->setAutoDefault(false);
    connect(m_apply, &QPushButton::clicked, this, &CClusterInfoSheet::Apply);
    connect(m_applyHidden, &QPushButton::clicked, this, &CClusterInfoSheet::Apply);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_pageList, &QListWidget::currentRowChanged, this, &CClusterInfoSheet::SelectPage);

    m_infoPage = new CClusterInfoPage(this, this);
    m_securityPage = new CClusterSecurityPage(this, this);
    m_recvPage = new CClusterRecvPage(this, this);
    // Without a record or in view mode the pointer stays null, which is why its users test it
    // first.
    if (m_mode != kView && m_group)
        m_memberPage = new CClusterMemberPage(this, manager, *m_group, this);
    resize(520, 400);
}

CClusterInfoSheet::~CClusterInfoSheet()
{
    // Detach is called here because virtual calls made from the base destructor no longer reach
    // this class's OnDetach. The child pages still exist at this point, so Forget can be called on
    // the member page.
    Detach();
}

void CClusterInfoSheet::Initialize()
{
    // The order of these names must match the tables in PageAt, which translate a row into a page.
    const QStringList names = m_mode == kView
        ? QStringList{QStringLiteral("基本资料"), QStringLiteral("消息接收"), QStringLiteral("安全选项")}
        : QStringList{QStringLiteral("基本资料"), QStringLiteral("成员列表"), QStringLiteral("消息接收"),
                      QStringLiteral("安全选项")};
    for (const QString& name : names)
        m_pageList->InsertItem(m_pageList->count(), name, 0);
    {
        // The blocked signal keeps SelectPage from running before the pages have their values.
        const QSignalBlocker blocker(m_pageList);
        m_pageList->setCurrentRow(0);
    }
    if (m_group) {
        m_infoPage->SetInfo(m_group->majorid, m_group->minorid, m_group->ownerUid, m_group->title, m_group->note,
                            m_group->bulletin, 0);
        // The receive type comes from the record only when it has receive settings; otherwise the
        // manager's default is displayed.
        m_securityPage->SetSecurity(static_cast<int>(m_group->security), 0);
        m_recvPage->SetRecvType(
            static_cast<int>(m_group->receiveSettings ? ReceiveTypeOf(*m_group) : m_manager->DefaultReceiveType()), 0);
    }
    m_infoPage->Initialize();
    m_securityPage->Initialize();
    m_recvPage->SetRecvType(m_recvPage->GetRecvType(), 1);
    if (m_memberPage)
        m_memberPage->FillMembers();
    for (QWidget* page : {static_cast<QWidget*>(m_securityPage), static_cast<QWidget*>(m_recvPage),
                          static_cast<QWidget*>(m_memberPage)}) {
        if (page)
            page->hide();
    }
    m_infoPage->show();
    LayOut();
    // Reset after the pages are filled, so that only later edits count as changes.
    m_changed = false;
    if (!UserIsManager()) {
        m_apply->setEnabled(true);
        m_apply->setText(QStringLiteral("更新"));
        setWindowTitle(QStringLiteral("查看群信息"));
    } else {
        m_apply->setEnabled(false);
    }
    m_initialised = true;
    SetTimer(hwnd(), kOpenTimer, kOpenDelayMs);
}

void CClusterInfoSheet::resizeEvent(QResizeEvent* event)
{
    CClusterDialog::resizeEvent(event);
    if (m_initialised)
        LayOut();
}

// Places the list on the left, the pages in one shared area and the buttons below. At 520 by 400
// the area is 405 wide and ends at 368, and the buttons take 372 to 396. The lower bound of 0
// prevents negative sizes in a very small window.
void CClusterInfoSheet::LayOut()
{
    const int top = CaptionHeight() + 5;
    const int bottom = height() - 32;
    m_pageList->setGeometry(5, top, 100, std::max(bottom - top, 0));
    const QRect area(110, top, std::max(width() - 5 - 110, 0), std::max(bottom - top, 0));
    for (QWidget* page : {static_cast<QWidget*>(m_infoPage), static_cast<QWidget*>(m_securityPage),
                          static_cast<QWidget*>(m_recvPage), static_cast<QWidget*>(m_memberPage)}) {
        if (page)
            page->setGeometry(area);
    }
    m_applyHidden->setGeometry(width() - 250, height() - 28, 75, 24);
    m_apply->setGeometry(width() - 165, height() - 28, 75, 24);
    m_close->setGeometry(width() - 85, height() - 28, 75, 24);
}

// Returns 1 for the owner, 2 for a vice-manager and 3 for anyone else or when the record or
// manager is gone. Ownership is tested first, so an owner who is also listed as vice-manager still
// gets 1.
int CClusterInfoSheet::GetRole() const
{
    if (!m_group || !m_manager)
        return 3;
    if (m_group->ownerUid == m_manager->OwnUid())
        return 1;
    return IsViceManager(m_group, m_manager->OwnUid()) ? 2 : 3;
}

void CClusterInfoSheet::SetModified()
{
    m_changed = true;
    m_apply->setEnabled(true);
}

// Translates a list row by mode: row 2 is the receiving page in a full sheet but the security page
// in a view-only one. Out-of-range rows are clamped, so 7 in a full sheet gives row 3.
CClusterInfoSheet::PageKind CClusterInfoSheet::PageAt(int index) const
{
    static constexpr PageKind kFull[] = {kBasicPage, kMemberPage, kRecvPage, kSecurityPage};
    static constexpr PageKind kViewOnly[] = {kBasicPage, kRecvPage, kSecurityPage};
    if (m_mode == kView)
        return kViewOnly[std::clamp(index, 0, 2)];
    return kFull[std::clamp(index, 0, 3)];
}

QWidget* CClusterInfoSheet::PageWidget(PageKind kind) const
{
    switch (kind) {
    case kBasicPage:
        return m_infoPage;
    case kMemberPage:
        return m_memberPage;
    case kRecvPage:
        return m_recvPage;
    case kSecurityPage:
        return m_securityPage;
    }
    return nullptr;
}

// Shows the page of a row and sets the button to what Apply will do there. It serves both the
// list's signal and direct calls; a row outside the list, such as Qt's -1 for no current row,
// changes nothing.
void CClusterInfoSheet::SelectPage(int index)
{
    if (index < 0 || index >= m_pageList->count())
        return;
    m_pageIndex = index;
    // On a direct call the list still has the old row; moving it with signals blocked avoids a
    // nested SelectPage.
    if (m_pageList->currentRow() != index) {
        const QSignalBlocker blocker(m_pageList);
        m_pageList->setCurrentRow(index);
    }
    const PageKind kind = PageAt(index);
    QWidget* shown = PageWidget(kind);
    for (QWidget* page : {static_cast<QWidget*>(m_infoPage), static_cast<QWidget*>(m_securityPage),
                          static_cast<QWidget*>(m_recvPage), static_cast<QWidget*>(m_memberPage)}) {
        if (page && page != shown)
            page->hide();
    }
    if (shown)
        shown->show();
    if (kind == kMemberPage) {
        m_apply->setText(QStringLiteral("刷新"));
        m_apply->setEnabled(true);
    } else if (kind == kRecvPage) {
        const bool view = m_mode == kView;
        m_apply->setText(view ? QStringLiteral("更新") : QStringLiteral("修改"));
        if (!view)
            m_apply->setEnabled(true);
        m_recvPage->EnableChoices(!view);
    } else if (m_mode != kView && UserIsManager()) {
        m_apply->setText(QStringLiteral("修改"));
        m_apply->setEnabled(m_changed);
    } else {
        // In view mode the enabled state is left alone, so changing pages does not re-enable a
        // button that Apply disabled while a query runs.
        m_apply->setText(QStringLiteral("更新"));
        if (m_mode != kView)
            m_apply->setEnabled(true);
    }
}

void CClusterInfoSheet::QueryGroup()
{
    if (!m_manager || !m_group)
        return;
    // The earlier request is cancelled first, because m_tid holds just one request id and is
    // handed to the new query.
    CancelRequest(m_tid);
    m_manager->SendQueryGroup(m_group->majorid, m_group->minorid, hwnd(), m_tid);
}

// Writes the chosen type both to the record in memory and to GroupStore under the user's uid. A
// record without receive settings is left as it is.
void CClusterInfoSheet::StoreReceiveType()
{
    if (!m_group || !m_group->receiveSettings || !m_manager)
        return;
    const int value = m_recvPage->GetRecvType();
    SetReceiveTypeOf(*m_group, static_cast<std::uint32_t>(value));
    GroupStore::SetReceiveType(m_manager->OwnUid(), m_group->majorid, m_group->minorid, value);
}

// Acts on the current page: the tests run from reload through member refresh and receive type to
// the modification, which is reached only by a manager on the basic or security page with
// m_changed set.
void CClusterInfoSheet::Apply()
{
    if (!m_manager || !m_group)
        return;
    const PageKind kind = PageAt(m_pageIndex);
    if (m_mode == kView || ((kind == kBasicPage || kind == kSecurityPage) && !UserIsManager())) {
        QueryGroup();
        m_apply->setEnabled(false);
        return;
    }
    if (kind == kMemberPage) {
        // Everyone is marked logged out before the query, so a member who has left since the last
        // one does not stay shown as online.
        SetAllMembersLoggedOut(m_group);
        m_manager->SendOnlineQuery(m_group->majorid, m_group->minorid);
        m_group->onlineRefreshTick = GetTickCount();
        m_manager->SendViceManagerList(m_group->majorid, m_group->minorid);
        return;
    }
    if (kind == kRecvPage) {
        if (!m_group->receiveSettings)
            return;
        StoreReceiveType();
        ClusterBox(this, QStringLiteral("修改成功!"), QStringLiteral("消息接收"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (!m_changed)
        return;
    const int security = m_securityPage->GetSecurity();
    StoreReceiveType();
    ClusterRecord edited;
    // GetInfo has already told the user about an empty title; returning here keeps m_changed set,
    // so the edits can still be sent.
    if (!m_infoPage->GetInfo(edited))
        return;
    char password[76] = {};
    GroupStore::GetModifyPassword(password);
    // The group keeps its own size: a modification is no place to change it.
    m_manager->SendModify(m_group->majorid, m_group->minorid, edited.title, edited.note, edited.bulletin,
                          static_cast<std::int32_t>(m_group->max), security, static_cast<std::int32_t>(m_group->power),
                          password);
    m_apply->setEnabled(false);
    m_changed = false;
}

void CClusterInfoSheet::RefreshMembers()
{
    if (m_memberPage)
        m_memberPage->FillMembers();
}

void CClusterInfoSheet::RefreshPages()
{
    if (!m_group)
        return;
    m_infoPage->SetInfo(m_group->majorid, m_group->minorid, m_group->ownerUid, m_group->title, m_group->note,
                        m_group->bulletin, 1);
    m_securityPage->SetSecurity(static_cast<int>(m_group->security), 1);
}

void CClusterInfoSheet::OnModifyDone()
{
    ClusterBox(this, QStringLiteral("服务器已经接受您的新资料。"), QStringLiteral("设置群"), MB_OK | MB_ICONINFORMATION);
    close();
}

// Takes over an answer only when both ids match this group. The record is updated before
// RefreshPages, which reads its values from there.
void CClusterInfoSheet::OnQueryAnswer(const ClusterPacket& answer)
{
    if (!m_group || answer.majorid != m_group->majorid || answer.minorid != m_group->minorid) {
        qCInfo(lcInfoSheet) << "a group query answer for another group; ignored";
        return;
    }
    GbkSafeCopy(m_group->title, sizeof m_group->title, Field(answer.title, sizeof answer.title));
    GbkSafeCopy(m_group->note, sizeof m_group->note, Field(answer.note, sizeof answer.note));
    GbkSafeCopy(m_group->bulletin, sizeof m_group->bulletin, Field(answer.bulletin, sizeof answer.bulletin));
    m_group->ownerUid = answer.ownerid;
    m_group->max = static_cast<std::uint32_t>(std::max(answer.max, 0));
    // Values from the packet are forced into range before the unsigned cast: a security of 7
    // becomes 2, and a negative maximum or member count becomes 0.
    m_group->security = static_cast<std::uint32_t>(std::clamp(answer.security, 0, 2));
    m_group->memberCount = static_cast<std::uint32_t>(std::max(answer.nmember, 0));
    RefreshPages();
    // The query is finished, so its id must not be cancelled by a later QueryGroup or OnDetach.
    m_tid[0] = '\0';
    // The data is there again: the user may ask once more.
    if (m_mode == kView || !UserIsManager())
        m_apply->setEnabled(true);
}

LRESULT CClusterInfoSheet::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_CLUSTER_REPLY || wParam != CLUSTER_REPLY_QUERY || lParam == 0)
        return 0;
    // lParam carries the packet's address; the values are copied out during this call and the
    // pointer is not kept.
    OnQueryAnswer(*reinterpret_cast<const ClusterPacket*>(lParam));
    return 1;
}

void CClusterInfoSheet::OnTimer(UINT_PTR id)
{
    if (id != kOpenTimer)
        return;
    // Stopping the timer makes the switch happen once, so it cannot pull the user back from a page
    // chosen later.
    KillTimer(hwnd(), kOpenTimer);
    if (m_mode != kView)
        SelectPage(2);
}

void CClusterInfoSheet::OnDetach()
{
    // The timer and query are stopped and the member page forgets the group before the pointer is
    // cleared; from then on GetRole gives 3 and Apply returns at once.
    KillTimer(hwnd(), kOpenTimer);
    CancelRequest(m_tid);
    if (m_memberPage)
        m_memberPage->Forget();
    m_group = nullptr;
}
