/*
 * Carries out what the user does to a group's members and takes over news about them. Removing,
 * dissolving, quitting and inviting follow one path: find the group, check the user's rights
 * against the local record, ask where the step is grave, then send a request; the member lists are
 * not changed here. The updates go the other way: they write to each matching member record under
 * m_lock, gather notices, and tell the host once the lock is released.
 */
#include "ClusterManager.h"

#include "ClusterEvents.h"
#include "ClusterRoutines.h"
#include "ClusterTexts.h"
#include "GbkText.h"
#include "GroupCode.h"
#include "Prompter.h"
#include "TimerSource.h"

#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

namespace {

// The group's number as it is shown: majorid, then minorid as two digits.
QString GroupNumber(const ClusterRecord& group)
{
    // With majorid 1234 and minorid 5 the text is 123405.
    char code[32] = {};
    FormatGroupCode(group.majorid, static_cast<int>(group.minorid), code, sizeof code);
    return QString::fromLatin1(code);
}

// What leaving, dissolving and removing ask: refused while the host sends a file to the group, else a
// Yes/No question with No as the default. True when the action may go on.
bool ConfirmGroupAction(const ClusterRecord& group, QWidget* owner, const QString& busyText, const QString& question,
                        const QString& caption)
{
    // The busy box only informs: its answer is ignored and the question is not asked.
    if (group.fileSendWindow) {
        Prompter().MessageBox(owner, busyText, caption, MB_OK | MB_ICONQUESTION);
        return false;
    }
    return Prompter().MessageBox(owner, question, caption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDNO;
}

} // namespace

bool ClusterManager::IsManager(const ClusterRecord& group, std::uint32_t uid) const
{
    return group.ownerUid == uid || IsViceManager(&group, uid);
}

void ClusterManager::RemoveMember(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, QWidget* parent)
{
    const ClusterRecord* group = FindClusterUnlocked(majorid, minorid);
    // Say 10 owns the group and 20 and 21 are vice-managers: 20 may remove the plain member 30,
    // but not 10, 21 or itself, while 10 may remove 20, 21 and 30. A plain member gets no further
    // than this line.
    if (!group || !IsManager(*group, m_ownUid))
        return;
    // The owner stays; a vice-manager goes only at the owner's hand.
    if (uid == group->ownerUid || (IsViceManager(group, uid) && group->ownerUid != m_ownUid))
        return;
    const UserRecord* member = FindMemberByUid(group->members, uid);
    if (!member)
        return;
    // The number goes in first and the name last, so a name that itself contains "%1" is left as
    // it is.
    const QString question = QStringLiteral("确认要从群 %1 中删除 %2 吗？")
                                 .arg(GroupNumber(*group), GbkToQString(GetUserDisplayName(member)));
    const QString busy =
        QStringLiteral("您正在向群中在线好友群发文件，请等待发送完成并关闭群发文件窗口后再删除此人。");
    // Only the ids are used after the question, so the record may go while the box stands open.
    if (ConfirmGroupAction(*group, BoxOwner(parent), busy, question, QStringLiteral("删除成员")))
        SendDelete(majorid, minorid, uid);
}

void ClusterManager::DestroyCluster(std::uint32_t majorid, std::uint32_t minorid, QWidget* parent)
{
    const ClusterRecord* group = FindClusterUnlocked(majorid, minorid);
    // Being a vice-manager is not enough here, unlike in RemoveMember.
    if (!group || group->ownerUid != m_ownUid)
        return;
    const QString question = QStringLiteral("确认要注销群 %1 吗？").arg(GroupNumber(*group));
    const QString busy =
        QStringLiteral("您正在向群中在线好友群发文件，请等待发送完成并关闭群发文件窗口后再注销此群。");
    if (ConfirmGroupAction(*group, BoxOwner(parent), busy, question, QStringLiteral("注销群")))
        SendDestroy(majorid, minorid);
}

void ClusterManager::QuitCluster(std::uint32_t majorid, std::uint32_t minorid, QWidget* parent)
{
    const ClusterRecord* group = FindClusterUnlocked(majorid, minorid);
    // The reverse of the test in DestroyCluster: for a given group the user can either dissolve it
    // or quit it, not both.
    if (!group || group->ownerUid == m_ownUid)
        return;
    const QString question = QStringLiteral("确认要退出群 %1 吗？").arg(GroupNumber(*group));
    const QString busy =
        QStringLiteral("您正在向群中在线好友群发文件，请等待发送完成并关闭群发文件窗口后再退出此群。");
    if (ConfirmGroupAction(*group, BoxOwner(parent), busy, question, QStringLiteral("退出群")))
        SendQuit(majorid, minorid, m_ownUid);
}

int ClusterManager::InviteUser(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, const char* text,
                               int sendFlag)
{
    // Results: -1 unknown group, -2 the user does not manage it, -3 already a member, 0 otherwise.
    const ClusterRecord* group = FindClusterUnlocked(majorid, minorid);
    if (!group)
        return -1;
    if (!IsManager(*group, m_ownUid))
        return -2;
    // With sendFlag 0 the call only tests the right to invite. It stops before the member check,
    // so a uid already in the group gives 0 here, not -3.
    if (sendFlag == 0)
        return 0;
    if (FindMemberByUid(group->members, uid))
        return -3;
    // What SendInvite returns is not passed on: 0 tells that the checks passed, not that the
    // request went out.
    SendInvite(majorid, minorid, uid, text, nullptr, 0);
    return 0;
}

int ClusterManager::RefreshOnlineStates(std::uint32_t majorid, std::uint32_t minorid)
{
    // Taken before the reset and the request, so the tick stored below marks when the refresh
    // began.
    const DWORD now = GetTickCount();
    ClusterRecord* group = FindClusterUnlocked(majorid, minorid);
    if (!group)
        return 0;
    {
        // The states are reset before the query goes out; the other way round, an answer handled
        // early would be wiped. The lock covers the reset alone, as the request goes to the host
        // and must not be sent under it.
        std::lock_guard lock(m_lock);
        SetAllMembersLoggedOut(group);
    }
    const int sent = SendOnlineQuery(majorid, minorid);
    group->onlineRefreshTick = now;
    return sent;
}

void ClusterManager::UpdateMemberRecord(const UserRecord* user)
{
    if (!user)
        return;
    std::vector<ClusterNotice> changed;
    {
        std::lock_guard lock(m_lock);
        // A user has a record of their own in each group. Every member is offered to
        // CopyUserRecord and only a result of 1 is reported, so a user changed in three groups
        // gives three notices.
        for (const auto& group : m_clusters) {
            for (const auto& member : group->members) {
                if (CopyUserRecord(member.get(), user) == 1)
                    changed.push_back(MemberNotice(*group, *member));
            }
        }
    }
    // The host hears of each change with the lock released: a worker that holds it may be waiting for the
    // host's thread.
    for (const ClusterNotice& notice : changed)
        NotifyHost(CLUSTER_EVT_MEMBER_UPDATED, &notice);
}

void ClusterManager::UpdateMemberSignature(std::uint32_t uid, const char* name, const char* text)
{
    std::vector<ClusterNotice> changed;
    {
        std::lock_guard lock(m_lock);
        for (const auto& group : m_clusters) {
            for (const auto& member : group->members) {
                if (member->uid != uid)
                    continue;
                // A null name or text is stored as an empty one.
                SetRecordText(member->signName, name ? name : "");
                SetRecordText(member->signContent, text ? text : "");
                // Reported even when the new texts equal the old, as nothing is compared here.
                changed.push_back(MemberNotice(*group, *member));
            }
        }
    }
    for (const ClusterNotice& notice : changed)
        NotifyHost(CLUSTER_EVT_MEMBER_UPDATED, &notice);
}
