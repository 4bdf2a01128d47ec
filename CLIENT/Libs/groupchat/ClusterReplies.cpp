/*
 * Handles the server's answers to group requests. An acknowledgement or refusal is matched by its
 * tid to a pending request, which leaves the pending list for good, and the request's command then
 * decides what changes. The answer carries little itself, so the new values, member uids and
 * windows to inform come from the stored request. Changes reach the group record, the store, the
 * host through NotifyHost and the open windows. Where a record is about to be freed, the host is
 * told first, because the event points into it.
 */
#include "ClusterManager.h"

#include "ClusterEvents.h"
#include "ClusterRoutines.h"
#include "GbkText.h"
#include "GroupStore.h"
#include "Prompter.h"
#include "ServerEvents.h"

#include <QLoggingCategory>
#include <QWidget>
#include <QString>

#include <array>
#include <cstring>

Q_LOGGING_CATEGORY(lcClusterReplies, "vorlan.groups.replies")

namespace {

// A tid as the host hands it: at most the width of the field, terminated or not.
bool ReadTid(const char* field, std::size_t width, char (&tid)[sizeof ClusterPacket::tid])
{
    // The field may fill its whole width without a terminator, so the length is bounded by the
    // width. A tid that leaves no room for the added zero is refused rather than cut, since a cut
    // tid could match another request.
    const std::size_t length = strnlen(field, width);
    if (length >= sizeof tid)
        return false;
    std::memcpy(tid, field, length);
    tid[length] = '\0';
    return true;
}

bool Is(const char* field, const char* word)
{
    return std::strcmp(field, word) == 0;
}

void ShowBox(ClusterManager& manager, const QString& text, const QString& caption)
{
    Prompter().MessageBox(manager.BoxOwner(nullptr), text, caption, MB_OK | MB_ICONINFORMATION);
}

} // namespace

// Moves the matching request out of the pending list to the caller, so a second answer with the
// same tid finds nothing. Returns null for a null reply, an overlong tid or an unknown one.
std::unique_ptr<ClusterPacket> ClusterManager::TakeAnsweredRequest(const ServerReplyRecord* reply, const char* what)
{
    char tid[sizeof ClusterPacket::tid];
    if (!reply || !ReadTid(reply->tid, sizeof reply->tid, tid))
        return nullptr;
    std::unique_ptr<ClusterPacket> request;
    {
        // Finding and taking happen under one lock, so no other thread holding it can remove the
        // entry in between. The lock ends before the request is acted on.
        std::lock_guard lock(m_lock);
        request = m_pendingRequests.Take(FindPendingRequest(tid));
    }
    if (!request)
        qCInfo(lcClusterReplies) << what << "of" << tid << "matches no pending request; ignored";
    return request;
}

// Returns 0 when no pending request matches, otherwise 1, even if the group is no longer known.
int ClusterManager::OnRequestAck(const ServerReplyRecord* reply)
{
    const std::unique_ptr<ClusterPacket> request = TakeAnsweredRequest(reply, "acknowledgement");
    return request ? OnAckStep(*request) : 0;
}

int ClusterManager::OnRequestNak(const ServerReplyRecord* reply)
{
    const std::unique_ptr<ClusterPacket> request = TakeAnsweredRequest(reply, "refusal");
    if (!request)
        return 0;
    // The reply cannot be null here: a null one yields no request and has already returned.
    qCInfo(lcClusterReplies) << "group request" << request->cmd << request->tid << "refused with error" << reply->value;
    return OnNakStep(*request, reply->value, *reply);
}

int ClusterManager::OnAckStep(const ClusterPacket& request)
{
    const char* cmd = request.cmd;
    if (Is(cmd, "qry")) {
        // With no groups there are no member lists to wait for, so the runtime becomes ready at
        // once. Other queries change nothing on their acknowledgement.
        if (Is(request.cond, "list") && m_clusters.empty()) {
            m_pRuntime->ready = 1;
            StartReplayTimer();
        }
        return 1;
    }
    if (Is(cmd, "invite")) {
        // The last argument is the outcome: 0 for an accepted invitation, 1 when OnNakStep reports
        // a busy server.
        TellAskingWindow(request.askingWindow, CLUSTER_REPLY_INVITE, 0);
        return 1;
    }
    if (Is(cmd, "accept")) {
        TellAskingWindow(request.askingWindow, CLUSTER_REPLY_ACCEPTED, 0);
        return 1;
    }
    // Must come before the lookup below, because a group just joined has no record yet and would
    // end there.
    if (Is(cmd, "join")) {
        OnJoinAccepted(request);
        return 1;
    }
    ClusterRecord* group = FindClusterUnlocked(request.majorid, request.minorid);
    if (!group)
        return 1;
    if (Is(cmd, "modify")) {
        {
            // The values come from the request, as sent by SendModify. The lock covers just the
            // copying and is released before the host and the windows are called.
            std::lock_guard lock(m_lock);
            GbkSafeCopy(group->title, sizeof group->title, request.title);
            GbkSafeCopy(group->note, sizeof group->note, request.note);
            GbkSafeCopy(group->bulletin, sizeof group->bulletin, request.bulletin);
            group->security = static_cast<std::uint32_t>(request.security);
        }
        NotifyHost(CLUSTER_EVT_CLUSTER_CHANGED, group);
        if (m_pWindows) {
            m_pWindows->RefreshViews(*group);
            m_pWindows->TellInfoSheetModified(*group);
        }
    } else if (Is(cmd, "destroy") || Is(cmd, "quit")) {
        // The host gets the record itself, so it is told before ForgetGroup removes the group. The
        // group pointer must not be used after that.
        NotifyHost(Is(cmd, "destroy") ? CLUSTER_EVT_DESTROY_DONE : CLUSTER_EVT_QUIT_DONE, group);
        ForgetGroup(request.majorid, request.minorid, true);
    } else if (Is(cmd, "msg")) {
        // The request's tid equals the one SendGroupMessage put on the entry in sentMessages,
        // which ties the acknowledgement to that message.
        CommitSentMessages(*group, request.tid);
    } else if (Is(cmd, "delete")) {
        UserRecord* member = FindMemberByUid(group->members, request.dst);
        if (!member)
            return 1;
        ClusterNotice notice;
        notice.majorid = group->majorid;
        notice.minorid = group->minorid;
        // The notice carries the member's address as an integer. It holds only during the call,
        // since RemoveMemberEverywhere frees the member right after.
        notice.subject = reinterpret_cast<std::uintptr_t>(member);
        NotifyHost(CLUSTER_EVT_DELETE_DONE, &notice);
        RemoveMemberEverywhere(*group, request.dst);
    } else if (Is(cmd, "member")) {
        StartMemberDetailsWorker(group->majorid, group->minorid);
        // Set before OnMembersLoaded, so that the group already counts as loaded when that call
        // runs.
        group->membersLoaded = 1;
        OnMembersLoaded(group->majorid, group->minorid);
    } else if (Is(cmd, "online")) {
        if (m_pWindows)
            m_pWindows->RefreshViews(*group);
        NotifyHost(CLUSTER_EVT_ONLINE_DONE, group);
    } else if (Is(cmd, "vicemanager")) {
        // The subcommand and uid come from the request. An acknowledged "list" leaves the uids
        // alone and just refreshes the views.
        if (Is(request.subcmd, "appoint")) {
            std::lock_guard lock(m_lock);
            AddViceManager(group, request.dst);
        } else if (Is(request.subcmd, "depose")) {
            std::lock_guard lock(m_lock);
            RemoveViceManager(group, request.dst);
        }
        if (m_pWindows)
            m_pWindows->RefreshMemberViews(*group);
    }
    return 1;
}

void ClusterManager::OnJoinAccepted(const ClusterPacket& request)
{
    // A group that is already known keeps its record, with its members and messages, and no new
    // queries go out.
    if (FindClusterUnlocked(request.majorid, request.minorid))
        return;
    auto group = std::make_unique<ClusterRecord>();
    group->majorid = request.majorid;
    group->minorid = request.minorid;
    SetReceiveTypeOf(*group, 0);
    GroupStore::SetReceiveType(m_ownUid, request.majorid, request.minorid, 0);
    // Taken before the move, which leaves the unique_ptr empty. The record stays at the same
    // address, so the pointer remains good for the host event.
    ClusterRecord* joined = group.get();
    TellAskingWindow(request.askingWindow, CLUSTER_REPLY_JOINED, reinterpret_cast<LPARAM>(joined));
    AddCluster(std::move(group));
    NotifyHost(CLUSTER_EVT_JOINED, joined);
    // The new record holds little more than its ids; these two queries ask for the rest. They
    // follow AddCluster because their answers look the group up by its ids, and the host may
    // answer within the call.
    SendQueryGroup(request.majorid, request.minorid, 0, nullptr);
    SendMemberQuery(request.majorid, request.minorid);
}

// Removes a member from the store, the member list and the vice-managers, then updates the
// windows. Pointers to that member are dead afterwards.
void ClusterManager::RemoveMemberEverywhere(ClusterRecord& group, std::uint32_t uid)
{
    GroupStore::DeleteMember(m_ownUid, group.majorid, group.minorid, uid);
    {
        std::lock_guard lock(m_lock);
        RemoveMemberByUid(group.members, uid);
        RemoveViceManager(&group, uid);
    }
    if (!m_pWindows)
        return;
    m_pWindows->RefreshMemberViews(group);
    // Whoever has the conversation open sees where the member went; the user's own leaving closes it.
    if (uid != m_ownUid)
        m_pWindows->TellMemberLeft(group, uid);
}

// Clears the stored data and then the record in memory. Passing false for alsoMessages is how
// OnGroupGone keeps the stored conversation, while an acknowledged quit or destroy passes true.
void ClusterManager::ForgetGroup(std::uint32_t majorid, std::uint32_t minorid, bool alsoMessages)
{
    GroupStore::DeleteGroupData(*this, majorid, minorid, alsoMessages);
    RemoveCluster(majorid, minorid);
}

void ClusterManager::OnGroupGone(std::uint32_t majorid, std::uint32_t minorid)
{
    // Once the record is removed, a repeated call ends here. A destroy sent below and later
    // refused because the group does not exist therefore does not start the same steps again.
    ClusterRecord* group = FindClusterUnlocked(majorid, minorid);
    if (!group)
        return;
    NotifyHost(CLUSTER_EVT_CLUSTER_GONE, group);
    // The owner gives the group up with a destroy, other members with a quit for their own uid.
    if (group->ownerUid != m_ownUid)
        SendQuit(majorid, minorid, m_ownUid);
    else
        SendDestroy(majorid, minorid);
    // The conversation stays readable after the group went.
    ForgetGroup(majorid, minorid, false);
}

namespace {

// The reason a refused join gives the user; empty for an error without one.
QString JoinRefusalText(std::int32_t error)
{
    switch (error) {
    case CLUSTER_ERR_FULL:
        return QStringLiteral("此群人数已满！");
    case CLUSTER_ERR_NO_GROUP:
        return QStringLiteral("群不存在或已经被注销！");
    case CLUSTER_ERR_BUSY:
        return QStringLiteral("服务器正忙,请稍后再操作！");
    case CLUSTER_ERR_LIMIT:
        return QStringLiteral("您加入的群数已达上限");
    default:
        return {};
    }
}

} // namespace

// Acts on a refusal by command and error. Combinations without a branch are dropped quietly, and
// the result is 1 either way.
int ClusterManager::OnNakStep(const ClusterPacket& request, std::int32_t error, const ServerReplyRecord& reply)
{
    const char* cmd = request.cmd;
    const std::uint32_t majorid = request.majorid;
    const std::uint32_t minorid = request.minorid;
    if (Is(cmd, "create")) {
        // The create dialog gets the error first; the boxes below appear only when there are no
        // windows or the dialog did not take it.
        if (m_pWindows && m_pWindows->TellCreateDialog(nullptr, error))
            return 1;
        if (error == CLUSTER_ERR_NO_RIGHT)
            ShowBox(*this, QStringLiteral("您没有创建群的权限，请返回。"), QStringLiteral("创建群"));
        else if (error == CLUSTER_ERR_LIMIT)
            ShowBox(*this, QStringLiteral("您创建的群数量已满, 不能再创建新的群，请返回。"), QStringLiteral("创建群"));
    } else if (Is(cmd, "modify")) {
        if (error == CLUSTER_ERR_NO_GROUP)
            OnGroupGone(majorid, minorid);
        else if (error == CLUSTER_ERR_BUSY)
            ShowBox(*this, QStringLiteral("服务器正忙,请稍后再操作！"), QStringLiteral("修改群"));
    } else if (Is(cmd, "destroy") || Is(cmd, "msg") || Is(cmd, "online") || Is(cmd, "invite")) {
        if (error == CLUSTER_ERR_NO_GROUP) {
            OnGroupGone(majorid, minorid);
        } else if (error == CLUSTER_ERR_BUSY && Is(cmd, "online")) {
            if (ClusterRecord* group = FindClusterUnlocked(majorid, minorid)) {
                // A busy server still ends the online query: the group counts as loaded and the
                // host gets the same event as after a success.
                group->membersLoaded = 1;
                NotifyHost(CLUSTER_EVT_ONLINE_DONE, group);
            }
        } else if (error == CLUSTER_ERR_BUSY && Is(cmd, "invite")) {
            TellAskingWindow(request.askingWindow, CLUSTER_REPLY_INVITE, 1);
        }
    } else if (Is(cmd, "qry") && Is(request.cond, "cltid")) {
        // A window that asked handles the failure itself, so the group is not dropped on its
        // behalf. It receives the address of the caller's reply, not a copy.
        if (request.askingWindow != 0) {
            TellAskingWindow(request.askingWindow, CLUSTER_REPLY_QUERY_FAILED, reinterpret_cast<LPARAM>(&reply));
        } else if (error == CLUSTER_ERR_NO_GROUP) {
            OnGroupGone(majorid, minorid);
        } else if (error == CLUSTER_ERR_BUSY) {
            ClusterRecord* group = FindClusterUnlocked(majorid, minorid);
            // With the server busy, the group's details come from the store instead, and the host
            // hears of a change only if they were loaded.
            if (group && GroupStore::LoadGroupInfo(m_ownUid, *group) == 1)
                NotifyHost(CLUSTER_EVT_CLUSTER_CHANGED, group);
        }
    } else if (Is(cmd, "access") || Is(cmd, "apply") || Is(cmd, "accept")) {
        if (error == CLUSTER_ERR_FULL)
            ShowBox(*this, QStringLiteral("此群中人数已满, 加入群失败！"), QStringLiteral("群"));
    } else if (Is(cmd, "join")) {
        if (request.askingWindow != 0)
            TellAskingWindow(request.askingWindow, CLUSTER_REPLY_JOIN_FAILED, reinterpret_cast<LPARAM>(&reply));
        else if (const QString reason = JoinRefusalText(error); !reason.isEmpty())
            ShowBox(*this, QStringLiteral("不能加入群，%1").arg(reason), QStringLiteral("群"));
    } else if (Is(cmd, "member")) {
        OnMemberQueryRefused(majorid, minorid, error);
    }
    return 1;
}

// A group whose members cannot be had must not hold the others' packets back for ever: it counts as
// loaded whatever the refusal; a busy server leaves the members the store kept.
void ClusterManager::OnMemberQueryRefused(std::uint32_t majorid, std::uint32_t minorid, std::int32_t error)
{
    if (ClusterRecord* group = FindClusterUnlocked(majorid, minorid))
        group->membersLoaded = 1;
    if (error == CLUSTER_ERR_NO_GROUP) {
        OnGroupGone(majorid, minorid);
    } else if (error == CLUSTER_ERR_BUSY) {
        // Looked up afresh by ids rather than kept from above, as the other branch may remove the
        // record.
        ClusterRecord* group = FindClusterUnlocked(majorid, minorid);
        if (group && GroupStore::LoadMembers(*this, *group) == 1) {
            SendOnlineQuery(majorid, minorid);
            // Emptied before the list is asked for again, because viceManagers accepts duplicates
            // and old uids would otherwise stay beside the new ones.
            group->viceManagers.clear();
            SendViceManagerList(majorid, minorid);
        }
    }
    // Runs after each kind of refusal and takes ids, not a pointer, since OnGroupGone may have
    // removed the record by now.
    OnMembersLoaded(majorid, minorid);
}
