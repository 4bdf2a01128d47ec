/*
 * Turns the group library's events into changes of the group list, the recent contacts, waiting
 * notices and dialogs. OnClusterEvent is the entry point, and the event code alone decides what
 * its data is: a group record, a notice, a user record or a bare user id. Group and member ids are
 * mostly looked up again through FindGroup and FindMember before the list is changed. QueueNotice
 * is the common way to tell the user something: it may keep a notice record and then hands a
 * waiting item to the host. Without a host, steps that need one are skipped.
 */
#include "ClusterListPanel.h"

#include "ClusterEvents.h"
#include "ClusterManager.h"
#include "ClusterRecord.h"
#include "ContactTreeHost.h"
#include "GbkText.h"
#include "GroupInviteDlg.h"
#include "GroupNoticeRecord.h"
#include "GroupPanelHost.h"
#include "MainRequests.h"
#include "MessageBoxes.h"
#include "Prompter.h"
#include "RecentContactsPanel.h"
#include "TimerSource.h"
#include "UserSettings.h"
#include "VorgrpApi.h"
#include "WaitingItem.h"
#include "WaitingItems.h"

#include <QLoggingCategory>

#include <memory>
#include <set>

Q_LOGGING_CATEGORY(lcClusterEvents, "vorlan.groups.events")

namespace {

// The kind of an information request for a group member known nowhere else.
constexpr int kInfoRequestMember = 5;

// The records behind lParam by layout.
const ClusterRecord* GroupOf(LPARAM data)
{
    // The cast checks nothing: calling it for an event that carries another layout would read the
    // wrong fields.
    return reinterpret_cast<const ClusterRecord*>(data);
}

const ClusterNotice* NoticeOf(LPARAM data)
{
    return reinterpret_cast<const ClusterNotice*>(data);
}

const UserRecord* NoticeMember(const ClusterNotice& notice)
{
    // subject is a user record's address only in the member and group-destroyed notices.
    // Applications, invitations and messages keep a plain user id there, so this must not be used
    // for them.
    return reinterpret_cast<const UserRecord*>(notice.subject);
}

} // namespace

void CClusterListPanel::QueueNotice(std::uint32_t kind, std::uint32_t uid, std::uint32_t majorid, std::uint32_t minorid,
                                    const UserRecord* user, const ClusterRecord* group)
{
    // Without a host the notice is neither queued nor kept in the records.
    if (!m_host)
        return;
    auto item = std::make_unique<WaitingItem>();
    item->kind = kind;
    item->uid = uid;
    item->groupMajor = majorid;
    item->groupMinor = minorid;
    if (user)
        SetRecordText(item->firstText, GetUserDisplayName(user));
    if (group)
        SetRecordText(item->text, RecordText(group->title));
    // Only kinds in this range are also written to the notice records; others exist just as a
    // waiting item.
    if (kind >= WAITING_KIND_GROUP_NOTICE_FIRST && kind <= WAITING_KIND_GROUP_NOTICE_LAST) {
        // Callers may pass no group, as for an accepted application. The title is then taken from
        // the library, or left empty if the group is unknown there; the item's own text is not
        // filled in either case.
        const ClusterRecord* known = group ? group : FindGroup(majorid, minorid);
        const std::string who = user ? GetUserDisplayName(user) : std::string();
        const std::string title = known ? std::string(RecordText(known->title)) : std::string();
        // A failed save is only logged, and the item is still queued below.
        if (!SaveGroupNoticeRecord(kind, uid, who, majorid, minorid, title))
            qCWarning(lcClusterEvents) << "group notice" << kind << "not kept in the notice records";
    }
    // Ownership passes to the host's queue, so the item must be complete before this line.
    m_host->Waiting().Queue(std::move(item));
}

// A member left or was removed (codes 12 and 16): the notice for the owner or for the user himself, then
// the member's item, or the whole group when it was the user.
void CClusterListPanel::OnMemberLeft(const ClusterNotice& notice, bool queueWhenOwner, bool queueWhenSelfNotOwner)
{
    const auto majorid = static_cast<std::uint32_t>(notice.majorid);
    const auto minorid = static_cast<std::uint32_t>(notice.minorid);
    const ClusterRecord* group = FindGroup(majorid, minorid);
    const UserRecord* named = NoticeMember(notice);
    // Stays null when the group is unknown, the notice names no one, or the user is not in the
    // group, so one test below covers all three.
    const UserRecord* member = group && named ? FindMember(majorid, minorid, named->uid) : nullptr;
    if (!member) {
        qCInfo(lcClusterEvents) << "member event for a group or member the library does not know" << majorid << minorid;
        return;
    }
    const bool self = member->uid == g_dwLoginUid;
    // The two flags separate the events. For a member who quit (true, false) the group's owner is
    // told about someone else; for one removed (false, true) the removed user is told, unless he
    // owns the group. At most one notice is queued.
    if (queueWhenOwner && !self && OwnsGroup(*group))
        QueueNotice(WAITING_KIND_GROUP_NOTICE_FIRST, member->uid, majorid, minorid, member, group);
    if (queueWhenSelfNotOwner && self && !OwnsGroup(*group))
        QueueNotice(15, member->uid, majorid, minorid, member, group);
    // When it is the user himself, the whole group leaves the list, so there is no member item or
    // group line left to update.
    if (self) {
        RemoveGroupItem(majorid, minorid);
        return;
    }
    RemoveMemberItem(majorid, minorid, member->uid);
    UpdateGroupItem(*group);
}

// The details window of a member: the user's own, a listed user's, or the member's copy in a group; a
// user known nowhere is asked of the server first.
void CClusterListPanel::ViewMemberDetails(std::uint32_t uid)
{
    if (!m_host)
        return;
    const CContactTreeHost& users = m_host->Contacts();
    // The search runs from the user's own record through the host's lists to the copies in groups,
    // and stops at the first hit.
    UserRecord* user = uid == g_dwLoginUid ? users.m_pOwnUser : users.FindUserAnyList(uid);
    if (!user)
        user = FindMemberInGroups(uid);
    if (!user) {
        // The request only goes out here: no window opens in this call, and a result other than 1
        // is just logged.
        if (MainRequests().SendInfoRequest(uid, kInfoRequestMember) != 1)
            qCWarning(lcClusterEvents) << "details of member" << uid << "not asked for";
        return;
    }
    m_host->OpenUserWindow(user);
}

void CClusterListPanel::InviteContacts(std::uint32_t majorid, std::uint32_t minorid)
{
    // Checked before the dialog opens, so the user is not asked to pick people for a group that is
    // gone.
    if (!FindGroup(majorid, minorid) || !m_host) {
        qCInfo(lcClusterEvents) << "invite into group" << majorid << minorid << "the library does not know";
        return;
    }
    CGroupInviteDlg dialog(m_host->Contacts(), QStringLiteral("邀请加入"));
    std::set<std::uint32_t> members;
    // The dialog is given the ids of those already in the group. They are copied into a set, so it
    // does not depend on the member records while it is open.
    for (const auto& member : FindGroup(majorid, minorid)->members)
        members.insert(member->uid);
    dialog.SetMembers(std::move(members));
    // The user types the accounts or picks them with the dialog's address book.
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (const std::uint32_t uid : dialog.Invited()) {
        // Asked again for each user, because events keep running while the dialog is open and the
        // library object or the group may disappear meanwhile. The remaining invitations are then
        // dropped.
        if (!m_manager || !FindGroup(majorid, minorid))
            return;
        m_entries->ClusterManager_InviteUser(m_manager, majorid, minorid, uid, "", 1);
    }
}

LRESULT CClusterListPanel::OnClusterEvent(WPARAM code, LPARAM data)
{
    // Only the toolbar's request comes without a record.
    if (!m_manager || (data == 0 && code != CLUSTER_EVT_TOOLBAR)) {
        qCInfo(lcClusterEvents) << "group event" << code << "ignored: no library object or no record";
        return 0;
    }
    // Records are looked up anew by their ids: the library may have freed the one a stale event names.
    const auto groupEvent = [this, data]() -> ClusterRecord* {
        // The same ids are not enough: the library must still hold this very record, otherwise the
        // result is null and the event changes nothing.
        const ClusterRecord* named = GroupOf(data);
        return FindGroup(named->majorid, named->minorid) == named ? const_cast<ClusterRecord*>(named) : nullptr;
    };
    // Fills both references and returns true only when both were found. A notice with a known
    // group but an unknown member still sets group, so callers go by the result.
    const auto memberEvent = [this, data](ClusterRecord*& group, UserRecord*& member) {
        const ClusterNotice& notice = *NoticeOf(data);
        const UserRecord* named = NoticeMember(notice);
        group = FindGroup(static_cast<std::uint32_t>(notice.majorid), static_cast<std::uint32_t>(notice.minorid));
        member = group && named ? FindMember(group->majorid, group->minorid, named->uid) : nullptr;
        return group && member;
    };
    // Declared ahead of the switch because several cases share them; C++ does not let a case label
    // jump past an initialised local, which is why cases with their own locals have braces.
    ClusterRecord* group = nullptr;
    UserRecord* member = nullptr;
    switch (code) {
    case CLUSTER_EVT_CLUSTER_DESTROYED: {
        const ClusterNotice& notice = *NoticeOf(data);
        const auto majorid = static_cast<std::uint32_t>(notice.majorid);
        const auto minorid = static_cast<std::uint32_t>(notice.minorid);
        const UserRecord* owner = NoticeMember(notice);
        // An unknown group ends the case without a notice, so a repeated event for a group the
        // library has dropped stays silent.
        const ClusterRecord* known = FindGroup(majorid, minorid);
        if (!known)
            break;
        // Queued before the item is removed, and the title is copied into it. If the notice names
        // no user, the recorded owner's id is used instead.
        QueueNotice(16, owner ? owner->uid : known->ownerUid, majorid, minorid, owner, known);
        RemoveGroupItem(majorid, minorid);
        if (CRecentContactsPanel* recent = RecentPanel())
            recent->RemoveGroup(majorid, minorid);
        break;
    }
    case CLUSTER_EVT_CLUSTER_CREATED:
    case CLUSTER_EVT_CLUSTER_FOUND:
    case CLUSTER_EVT_JOINED:
        if ((group = groupEvent()))
            AddGroupItem(*group);
        break;
    // The ids are read straight from the record without asking FindGroup, so the list and the
    // recent contacts are cleared even if the library no longer lists the group. Only quitting
    // queues a notice; destroying one's own group does not.
    case CLUSTER_EVT_DESTROY_DONE:
    case CLUSTER_EVT_QUIT_DONE:
        // The user who left hears that the server took it, as one removed does.
        if (code == CLUSTER_EVT_QUIT_DONE && m_host)
            QueueNotice(15, g_dwLoginUid, GroupOf(data)->majorid, GroupOf(data)->minorid, m_host->Contacts().m_pOwnUser,
                        GroupOf(data));
        RemoveGroupItem(GroupOf(data)->majorid, GroupOf(data)->minorid);
        if (CRecentContactsPanel* recent = RecentPanel())
            recent->RemoveGroup(GroupOf(data)->majorid, GroupOf(data)->minorid);
        break;
    case CLUSTER_EVT_GROUP_ACTIVE:
        if (CRecentContactsPanel* recent = RecentPanel())
            recent->AddGroup(GroupOf(data)->majorid, GroupOf(data)->minorid);
        break;
    case CLUSTER_EVT_MEMBER_QUIT:
        OnMemberLeft(*NoticeOf(data), true, false);
        break;
    case CLUSTER_EVT_MEMBER_DELETED:
        OnMemberLeft(*NoticeOf(data), false, true);
        break;
    // Unlike OnMemberLeft, this does not need the library to know the member still: the notice's
    // user id is enough to take the item out. No notice is queued.
    case CLUSTER_EVT_DELETE_DONE: {
        const ClusterNotice& notice = *NoticeOf(data);
        const UserRecord* named = NoticeMember(notice);
        const auto majorid = static_cast<std::uint32_t>(notice.majorid);
        const auto minorid = static_cast<std::uint32_t>(notice.minorid);
        if (named && FindGroup(majorid, minorid))
            RemoveMemberItem(majorid, minorid, named->uid);
        break;
    }
    // The fields are read shifted by one: minorid holds the group's major id and subject its minor
    // id.
    case CLUSTER_EVT_INVITE_CONTACTS:
        // The asking window comes first; the group's ids follow it.
        InviteContacts(static_cast<std::uint32_t>(NoticeOf(data)->minorid),
                       static_cast<std::uint32_t>(NoticeOf(data)->subject));
        break;
    case CLUSTER_EVT_SEND_FILE: {
        const ClusterNotice& notice = *NoticeOf(data);
        group = FindGroup(static_cast<std::uint32_t>(notice.majorid), static_cast<std::uint32_t>(notice.minorid));
        if (group && m_host)
            m_host->SendGroupFile(*group);
        break;
    }
    case CLUSTER_EVT_SHOW_HISTORY:
        ShowGroupHistory(static_cast<std::uint32_t>(NoticeOf(data)->majorid),
                         static_cast<std::uint32_t>(NoticeOf(data)->minorid));
        break;
    // The data is not used here, which is why the check at the top lets this code through with 0.
    case CLUSTER_EVT_TOOLBAR:
        if (m_host)
            m_host->OpenQuickReplySettings();
        break;
    // The data is the user id itself, not an address; an id of 0 has already been dropped by the
    // check at the top.
    case CLUSTER_EVT_CHAT_WITH_USER:
        if (m_host)
            m_host->StartChat(static_cast<std::uint32_t>(data));
        break;
    // Only the id is taken from the record; ViewMemberDetails then finds the user again in the
    // lists.
    case CLUSTER_EVT_VIEW_MEMBER:
        ViewMemberDetails(reinterpret_cast<const UserRecord*>(data)->uid);
        break;
    case CLUSTER_EVT_ADD_FRIEND:
        if (m_host)
            m_host->AddFriend(static_cast<std::uint32_t>(NoticeOf(data)->subject));
        break;
    case CLUSTER_EVT_CLUSTER_CHANGED:
        // A group the library no longer holds changes neither the list nor the recent contacts.
        if (!(group = groupEvent()))
            break;
        UpdateGroupItem(*group);
        if (CRecentContactsPanel* recent = RecentPanel())
            recent->UpdateGroup(group->majorid, group->minorid);
        break;
    // This event and the next two pass the same check but differ in what they touch: one adds the
    // item, one puts it in anew, one changes only its text.
    case CLUSTER_EVT_MEMBER_ADDED:
        if (memberEvent(group, member))
            AddMemberItem(*group, *member);
        break;
    case CLUSTER_EVT_MEMBER_DETAILS:
        if (memberEvent(group, member))
            ReinsertMember(*group, *member);
        break;
    case CLUSTER_EVT_MEMBER_UPDATED:
        if (memberEvent(group, member))
            UpdateMemberText(*group, *member);
        break;
    case CLUSTER_EVT_ONLINE_DONE:
        if ((group = groupEvent()))
            RefreshGroupMembers(*group);
        break;
    case CLUSTER_EVT_MEMBER_JOINED:
        if (!memberEvent(group, member))
            break;
        // Beyond adding the item as above, a join is reported to the group's owner, but not when
        // the one who joined is the user himself, and the group's own line is refreshed.
        if (member->uid != g_dwLoginUid && OwnsGroup(*group))
            QueueNotice(14, member->uid, group->majorid, group->minorid, member, group);
        AddMemberItem(*group, *member);
        UpdateGroupItem(*group);
        break;
    case CLUSTER_EVT_APPLY_RECEIVED: {
        const ClusterNotice& notice = *NoticeOf(data);
        // subject is the applicant's id here. The ids go to the library's dialog as received,
        // without a lookup in this code.
        m_entries->ClusterManager_ShowApplicationDlg(m_manager, static_cast<std::uint32_t>(notice.majorid),
                                                     static_cast<std::uint32_t>(notice.minorid),
                                                     static_cast<std::uint32_t>(notice.subject), 1, notice.text, nullptr);
        break;
    }
    case CLUSTER_EVT_INVITE_RECEIVED: {
        const ClusterNotice& notice = *NoticeOf(data);
        // No FindGroup here: an invitation may concern a group the user does not belong to yet.
        m_entries->ClusterManager_ShowInvitationDlg(m_manager, static_cast<std::uint32_t>(notice.majorid),
                                                    static_cast<std::uint32_t>(notice.minorid), "",
                                                    static_cast<std::uint32_t>(notice.subject), notice.text, nullptr);
        break;
    }
    case CLUSTER_EVT_MESSAGE_RECEIVED:
    case CLUSTER_EVT_APPLY_ACCEPTED:
    case CLUSTER_EVT_APPLY_REFUSED: {
        const ClusterNotice& notice = *NoticeOf(data);
        // The three events share one notice layout and differ only in kind: 18 for an accepted
        // application, 19 for a refused one. QueueNotice gets neither user nor group, so only the
        // ids identify them.
        const std::uint32_t kind = code == CLUSTER_EVT_MESSAGE_RECEIVED ? WAITING_KIND_GROUP_MESSAGE
                                   : code == CLUSTER_EVT_APPLY_ACCEPTED ? 18
                                                                        : 19;
        QueueNotice(kind, static_cast<std::uint32_t>(notice.subject), static_cast<std::uint32_t>(notice.majorid),
                    static_cast<std::uint32_t>(notice.minorid), nullptr, nullptr);
        if (code == CLUSTER_EVT_MESSAGE_RECEIVED) {
            // Only messages start the blinking. The running timer is stopped first: overwriting
            // its id would leave it running with no way to stop it, and several quick messages
            // would each add one.
            if (m_blinkTimer)
                CurrentTimerSource().StopTimer(*this, m_blinkTimer);
            m_blinkTimer = CurrentTimerSource().StartTimer(*this, 500);
        }
        break;
    }
    case CLUSTER_EVT_CLUSTER_GONE: {
        const ClusterRecord* gone = GroupOf(data);
        // The title is copied before the item goes and the box opens. Other events can run while
        // the box is up, so the record is not read after that.
        const QString title = GbkToQString(RecordText(gone->title));
        RemoveGroupItem(gone->majorid, gone->minorid);
        Prompter().MessageBox(this, QStringLiteral("系统提示：您已经退出了服装群 %1 或服装群已经被管理员注销！").arg(title),
                              QStringLiteral("系统提示"), MB_OK | MB_ICONINFORMATION);
        break;
    }
    default:
        // The result is 0 here as for every handled event, so the caller cannot tell the two
        // apart.
        qCDebug(lcClusterEvents) << "group event" << code << "not handled here";
        break;
    }
    return 0;
}
