/*
 * Receives the server's group packets, picks a handler by command and applies each packet to the
 * group records, the store, the windows and the host. OnClusterPacket is the entry, used for live
 * packets and for held ones that are replayed. Handlers look up the group by its two ids, and many
 * use the packet's tid to tell an answer to a pending request from news the server sends unasked.
 * Changes to member lists and details are made under m_lock, while windows and host are told after
 * it is released. Packets that come too early are held and return through the same entry.
 */
#include "ClusterManager.h"

#include "ClusterEvents.h"
#include "ClusterRoutines.h"
#include "GbkText.h"
#include "GroupStore.h"
#include "Prompter.h"

#include <QLoggingCategory>
#include <QWidget>
#include <QString>

#include <array>
#include <cstring>

Q_LOGGING_CATEGORY(lcClusterPackets, "vorlan.groups.packets")

namespace {

using PacketHandler = int (ClusterManager::*)(const ClusterPacket& packet);

// Pairs a command word with the member function that handles it; the words are matched whole and
// case matters.
struct PacketRoute {
    const char* cmd;
    PacketHandler handler;
};

// The handlers of the server's "CLT" packets by command. A command without a row is answered with 1 and
// changes nothing.
constexpr std::array<PacketRoute, 11> kPacketRoutes{{
    {"create", &ClusterManager::OnCreatePacket},
    {"qry", &ClusterManager::OnQueryPacket},
    {"access", &ClusterManager::OnAccessPacket},
    {"member", &ClusterManager::OnMemberPacket},
    {"online", &ClusterManager::OnOnlinePacket},
    {"brd", &ClusterManager::OnBroadcastPacket},
    {"msg", &ClusterManager::OnMessagePacket},
    {"invite", &ClusterManager::OnInvitePacket},
    {"apply", &ClusterManager::OnApplyPacket},
    {"accept", &ClusterManager::OnAcceptPacket},
    {"vicemanager", &ClusterManager::OnViceManagerPacket},
}};

// Returns null for a command without a row, which the caller has to check before it calls through
// the pointer.
PacketHandler FindPacketHandler(const char* cmd)
{
    for (const PacketRoute& route : kPacketRoutes) {
        if (std::strcmp(route.cmd, cmd) == 0)
            return route.handler;
    }
    return nullptr;
}

bool Is(const char* field, const char* word)
{
    return std::strcmp(field, word) == 0;
}

// A new member as the server names it: the record's defaults, the uid and the presence text.
std::unique_ptr<UserRecord> NewMember(const ClusterPacket& packet)
{
    auto member = std::make_unique<UserRecord>();
    member->uid = packet.src;
    GbkSafeCopy(member->status, sizeof member->status, packet.status);
    return member;
}

// The receive type is set through SetReceiveTypeOf because it lives in a separate settings object
// that a fresh group may not have yet.
std::unique_ptr<ClusterRecord> NewGroup(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t receiveType)
{
    auto group = std::make_unique<ClusterRecord>();
    group->majorid = majorid;
    group->minorid = minorid;
    SetReceiveTypeOf(*group, receiveType);
    return group;
}

// The apply and invite notices carry the text cut to what the notice holds.
ClusterNotice TextNotice(const ClusterPacket& packet, std::uintptr_t html)
{
    ClusterNotice notice;
    notice.majorid = packet.majorid;
    notice.minorid = packet.minorid;
    notice.subject = packet.src;
    // The group field carries the html value here: 0 for an invite, the packet's html for an
    // application.
    notice.group = html;
    GbkSafeCopy(notice.text, sizeof notice.text, packet.content);
    return notice;
}

} // namespace

int ClusterManager::OnClusterPacket(const ClusterPacket* packet)
{
    if (!packet)
        return 1;
    // The extra zero byte ends the text even when the command fills its whole field, as the
    // comparison in FindPacketHandler needs.
    char cmd[sizeof packet->cmd + 1] = {};
    std::memcpy(cmd, packet->cmd, sizeof packet->cmd);
    qCDebug(lcClusterPackets) << "group packet" << cmd << QByteArray(packet->tid, strnlen(packet->tid, sizeof packet->tid));
    const PacketHandler handler = FindPacketHandler(cmd);
    return handler ? (this->*handler)(*packet) : 1;
}

// Completes a group the user asked to create. The answer supplies the ids, while title, note,
// passwd and the other settings come from our own pending request. Without that request, or when
// the group is already known, it returns 0 and changes nothing.
int ClusterManager::OnCreatePacket(const ClusterPacket& packet)
{
    const ClusterPacket* request = FindPendingRequest(packet.tid);
    if (!request || FindClusterUnlocked(packet.majorid, packet.minorid))
        return 0;
    auto group = NewGroup(packet.majorid, packet.minorid, 0);
    GbkSafeCopy(group->title, sizeof group->title, request->title);
    GbkSafeCopy(group->note, sizeof group->note, request->note);
    GbkSafeCopy(group->bulletin, sizeof group->bulletin, request->bulletin);
    GbkSafeCopy(group->passwd, sizeof group->passwd, request->passwd);
    group->max = static_cast<std::uint32_t>(request->max);
    group->security = static_cast<std::uint32_t>(request->security);
    group->ownerUid = m_ownUid;
    GroupStore::SetReceiveType(m_ownUid, packet.majorid, packet.minorid, 0);
    ClusterRecord* created = group.get();
    // The group is listed before the queries go out, because the handlers for their answers look
    // it up by id and OnMemberPacket turns down members of a group it cannot find.
    AddCluster(std::move(group));
    SendQueryGroup(packet.majorid, packet.minorid, 0, nullptr);
    NotifyHost(CLUSTER_EVT_CLUSTER_CREATED, created);
    SendMemberQuery(packet.majorid, packet.minorid);
    // The message box is the fallback for when there are no windows or the create dialog does not
    // take the news.
    if (!m_pWindows || !m_pWindows->TellCreateDialog(created, 0))
        Prompter().MessageBox(BoxOwner(nullptr), QStringLiteral("创建群成功。"), QStringLiteral("创建群"),
                              MB_OK | MB_ICONINFORMATION);
    return 1;
}

// Sorts an answer by its cond field. "list" adds a group, "keyword" and "cltofuid" go straight to
// the window that asked, and any other value is treated as the details of one group. A packet
// whose tid matches no pending request goes to OnPushedDetails.
int ClusterManager::OnQueryPacket(const ClusterPacket& packet)
{
    const ClusterPacket* request = FindPendingRequest(packet.tid);
    if (!request)
        return OnPushedDetails(packet);
    const HWND asking = request->askingWindow;
    if (Is(packet.cond, "list")) {
        // A group that is already listed is left as it is, so a repeated list answer neither
        // duplicates it nor queries it again.
        if (FindClusterUnlocked(packet.majorid, packet.minorid))
            return 1;
        // The stored choice of the user wins, and the default applies when the store has none.
        const auto receiveType = static_cast<std::uint32_t>(
            GroupStore::GetReceiveType(packet.majorid, packet.minorid, DefaultReceiveType()));
        auto group = NewGroup(packet.majorid, packet.minorid, receiveType);
        ClusterRecord* found = group.get();
        AddCluster(std::move(group));
        NotifyHost(CLUSTER_EVT_CLUSTER_FOUND, found);
        SendQueryGroup(packet.majorid, packet.minorid, 0, nullptr);
        SendMemberQuery(packet.majorid, packet.minorid);
        return 1;
    }
    if (Is(packet.cond, "keyword")) {
        TellAskingWindow(asking, CLUSTER_REPLY_SEARCH, reinterpret_cast<LPARAM>(&packet));
        return 1;
    }
    if (Is(packet.cond, "cltofuid")) {
        TellAskingWindow(asking, CLUSTER_REPLY_GROUPS_OF_USER, reinterpret_cast<LPARAM>(&packet));
        return 1;
    }
    ClusterRecord* group = FindClusterUnlocked(packet.majorid, packet.minorid);
    // Details may also be asked for a group that is not ours. Then nothing is stored and no change
    // event is sent, but the asking window still gets its answer.
    if (group) {
        if (StoreGroupDetails(*group, packet) == 0)
            return 0;
        if (m_pWindows)
            m_pWindows->RefreshViews(*group);
    }
    TellAskingWindow(asking, CLUSTER_REPLY_QUERY, reinterpret_cast<LPARAM>(&packet));
    if (group)
        NotifyHost(CLUSTER_EVT_CLUSTER_CHANGED, group);
    return 1;
}

// The server tells the members of a group its changed details (a new bulletin) of its own accord, as a
// "cltid" answer with a tid no request of ours carries; a late answer to a request we gave up stays unused.
int ClusterManager::OnPushedDetails(const ClusterPacket& packet)
{
    if (!Is(packet.cond, "cltid") || std::strncmp(packet.tid, kRequestTidPrefix, std::strlen(kRequestTidPrefix)) == 0)
        return 0;
    ClusterRecord* group = FindClusterUnlocked(packet.majorid, packet.minorid);
    // Stops before any refresh when the group is unknown or its details could not be stored.
    if (!group || StoreGroupDetails(*group, packet) == 0)
        return 0;
    if (m_pWindows)
        m_pWindows->RefreshViews(*group);
    NotifyHost(CLUSTER_EVT_CLUSTER_CHANGED, group);
    return 1;
}

int ClusterManager::StoreGroupDetails(ClusterRecord& group, const ClusterPacket& packet)
{
    {
        // The lock covers the fields in memory only; it is released before the store is called.
        std::lock_guard lock(m_lock);
        GbkSafeCopy(group.title, sizeof group.title, packet.title);
        GbkSafeCopy(group.note, sizeof group.note, packet.note);
        GbkSafeCopy(group.bulletin, sizeof group.bulletin, packet.bulletin);
        group.ownerUid = packet.ownerid;
        group.max = static_cast<std::uint32_t>(packet.max);
        group.security = static_cast<std::uint32_t>(packet.security);
        group.memberCount = static_cast<std::uint32_t>(packet.nmember);
    }
    // This result decides how both callers go on: on 0 they return without refreshing windows or
    // telling the host.
    return GroupStore::PutGroupInfo(m_ownUid, group.majorid, group.minorid, PacketText(packet));
}

// Handles the answer to a request for access to a group that is not listed yet; a known group or
// an unknown tid gives 0.
int ClusterManager::OnAccessPacket(const ClusterPacket& packet)
{
    if (FindClusterUnlocked(packet.majorid, packet.minorid))
        return 0;
    const ClusterPacket* request = FindPendingRequest(packet.tid);
    if (!request)
        return 0;
    const HWND asking = request->askingWindow;
    TellAskingWindow(asking, CLUSTER_REPLY_ACCESS, reinterpret_cast<LPARAM>(&packet));
    // Security 0 needs no approval, so the join request follows at once, on behalf of the same
    // window. With any other value the asking window is only told.
    if (packet.security == 0)
        SendJoin(packet.majorid, packet.minorid, asking);
    return 1;
}

// Adds one member from the answer to a member query. A uid that is already listed gives 0, which
// keeps members unique within a group.
int ClusterManager::OnMemberPacket(const ClusterPacket& packet)
{
    ClusterRecord* group = FindClusterUnlocked(packet.majorid, packet.minorid);
    if (!group || FindMemberByUid(group->members, packet.src))
        return 0;
    UserRecord* member = nullptr;
    {
        std::lock_guard lock(m_lock);
        member = group->members.Append(NewMember(packet));
    }
    const ClusterNotice notice = MemberNotice(*group, *member);
    NotifyHost(CLUSTER_EVT_MEMBER_ADDED, &notice);
    return 1;
}

// The answers to our own "online" query are shown once it is acknowledged. A member who signs in or out
// later is told by the server of its own accord: the windows and the host's tree, with its count of members
// online, show the new presence at once rather than at the next full refresh.
int ClusterManager::OnOnlinePacket(const ClusterPacket& packet)
{
    ClusterRecord* group = FindClusterUnlocked(packet.majorid, packet.minorid);
    UserRecord* member = group ? FindMemberByUid(group->members, packet.src) : nullptr;
    if (!member)
        return 1;
    // A tid that matches a pending request marks the packet as part of an answer to our own query,
    // for which the refresh comes later in one go.
    const bool answer = FindPendingRequest(packet.tid) != nullptr;
    {
        std::lock_guard lock(m_lock);
        // Compared before the copy below overwrites the old presence. The new text is stored in
        // either case, but an answer or an unchanged presence ends here without redrawing
        // anything.
        const bool same = std::strncmp(member->status, packet.status, sizeof member->status) == 0;
        GbkSafeCopy(member->status, sizeof member->status, packet.status);
        if (answer || same)
            return 1;
    }
    if (m_pWindows)
        m_pWindows->RefreshMemberViews(*group);
    const ClusterNotice notice = MemberNotice(*group, *member);
    NotifyHost(CLUSTER_EVT_MEMBER_DETAILS, &notice);
    return 1;
}

// Passes the packet on by subcmd. The result is 1 for the four known words, even if the handler
// then held the packet or found nothing to do, and 0 for any other word.
int ClusterManager::OnBroadcastPacket(const ClusterPacket& packet)
{
    if (HoldPacketUntilReady(packet))
        return 1;
    if (Is(packet.subcmd, "join"))
        OnBroadcastJoin(packet);
    else if (Is(packet.subcmd, "delete"))
        OnBroadcastLeave(packet, CLUSTER_EVT_MEMBER_DELETED, true);
    else if (Is(packet.subcmd, "quit"))
        OnBroadcastLeave(packet, CLUSTER_EVT_MEMBER_QUIT, false);
    else if (Is(packet.subcmd, "destroy"))
        OnBroadcastDestroy(packet);
    else
        return 0;
    return 1;
}

// Differs from OnMemberPacket in that the member is new to the group: the host gets a joined
// event, the member's details are requested and the views are redrawn.
void ClusterManager::OnBroadcastJoin(const ClusterPacket& packet)
{
    ClusterRecord* group = FindClusterUnlocked(packet.majorid, packet.minorid);
    if (!group || FindMemberByUid(group->members, packet.src))
        return;
    UserRecord* member = nullptr;
    {
        std::lock_guard lock(m_lock);
        member = group->members.Append(NewMember(packet));
    }
    const ClusterNotice notice = MemberNotice(*group, *member);
    NotifyHost(CLUSTER_EVT_MEMBER_JOINED, &notice);
    SendInfoRequest(packet.majorid, packet.minorid, packet.src, 0);
    if (m_pWindows)
        m_pWindows->RefreshMemberViews(*group);
}

// Serves both removal and leaving; the event and the deleted flag tell them apart.
void ClusterManager::OnBroadcastLeave(const ClusterPacket& packet, UINT event, bool deleted)
{
    ClusterRecord* group = FindClusterUnlocked(packet.majorid, packet.minorid);
    const UserRecord* member = group ? FindMemberByUid(group->members, packet.src) : nullptr;
    if (!member) {
        // If members are still being loaded the packet waits for them; if not, it is dropped,
        // since there is nobody to remove.
        HoldPacketUntilMembersCome(packet);
        return;
    }
    // Built and sent while the member is still listed, because the notice is made from the
    // member's record.
    const ClusterNotice notice = MemberNotice(*group, *member);
    NotifyHost(event, &notice);
    if (deleted && packet.src == m_ownUid) {
        // After this call the group pointer must not be used again, hence the return before the
        // removal and the change event below.
        ForgetGroup(packet.majorid, packet.minorid, true);
        return;
    }
    RemoveMemberEverywhere(*group, packet.src);
    NotifyHost(CLUSTER_EVT_CLUSTER_CHANGED, group);
}

// The notice names the owner, so the owner's member record must be there; until the members have
// come, the packet is held.
void ClusterManager::OnBroadcastDestroy(const ClusterPacket& packet)
{
    ClusterRecord* group = FindClusterUnlocked(packet.majorid, packet.minorid);
    const UserRecord* owner = group ? FindMemberByUid(group->members, group->ownerUid) : nullptr;
    if (!owner) {
        HoldPacketUntilMembersCome(packet);
        return;
    }
    const ClusterNotice notice = MemberNotice(*group, *owner);
    // The host hears of the end before the group is forgotten, while the records behind the notice
    // still exist.
    NotifyHost(CLUSTER_EVT_CLUSTER_DESTROYED, &notice);
    ForgetGroup(packet.majorid, packet.minorid, true);
}

// An invitation is passed on only for a group the user is not in; for a listed one it returns 0.
int ClusterManager::OnInvitePacket(const ClusterPacket& packet)
{
    if (HoldPacketUntilReady(packet))
        return 1;
    if (FindClusterUnlocked(packet.majorid, packet.minorid))
        return 0;
    const ClusterNotice notice = TextNotice(packet, 0);
    NotifyHost(CLUSTER_EVT_INVITE_RECEIVED, &notice);
    return 1;
}

// Only a manager of the group is told about an application, and only when its request field is
// "go"; otherwise the result is 0. An unknown group gives 1.
int ClusterManager::OnApplyPacket(const ClusterPacket& packet)
{
    if (HoldPacketUntilReady(packet))
        return 1;
    ClusterRecord* group = FindClusterUnlocked(packet.majorid, packet.minorid);
    if (!group)
        return 1;
    if (!IsManager(*group, m_ownUid) || !Is(packet.request, "go"))
        return 0;
    ClusterNotice notice = TextNotice(packet, static_cast<std::uintptr_t>(packet.html));
    // The notice carries the group's address as a number, so it is valid only as long as the group
    // stays listed.
    notice.textGroup = reinterpret_cast<std::uintptr_t>(group);
    NotifyHost(CLUSTER_EVT_APPLY_RECEIVED, &notice);
    return 1;
}

// Handles the decision on our own application. On "yes" the join request goes out before the host
// is told, on "no" the host is told of the refusal, and any other result passes without an event.
int ClusterManager::OnAcceptPacket(const ClusterPacket& packet)
{
    if (HoldPacketUntilReady(packet))
        return 1;
    if (FindClusterUnlocked(packet.majorid, packet.minorid))
        return 0;
    ClusterNotice notice;
    notice.majorid = packet.majorid;
    notice.minorid = packet.minorid;
    if (Is(packet.result, "yes")) {
        SendJoin(packet.majorid, packet.minorid, 0);
        NotifyHost(CLUSTER_EVT_APPLY_ACCEPTED, &notice);
    } else if (Is(packet.result, "no")) {
        NotifyHost(CLUSTER_EVT_APPLY_REFUSED, &notice);
    }
    return 1;
}

// Keeps the list of vice managers. "list" entries are added silently, whereas "appoint" and
// "depose" also redraw the member views and show a notice.
int ClusterManager::OnViceManagerPacket(const ClusterPacket& packet)
{
    ClusterRecord* group = FindClusterUnlocked(packet.majorid, packet.minorid);
    if (!group)
        return 0;
    if (Is(packet.subcmd, "list")) {
        std::lock_guard lock(m_lock);
        AddViceManager(group, packet.src);
        return 1;
    }
    const bool appointed = Is(packet.subcmd, "appoint");
    // Checked before the lock is taken, so that below this line a packet that does not appoint is
    // certain to depose.
    if (!appointed && !Is(packet.subcmd, "depose"))
        return 0;
    {
        std::lock_guard lock(m_lock);
        if (appointed)
            AddViceManager(group, packet.src);
        else
            RemoveViceManager(group, packet.src);
    }
    if (!m_pWindows)
        return 1;
    m_pWindows->RefreshMemberViews(*group);
    if (appointed)
        m_pWindows->ShowAppointedNotice(packet.majorid, packet.minorid);
    else
        m_pWindows->ShowDeposedNotice(packet.majorid, packet.minorid);
    return 1;
}
