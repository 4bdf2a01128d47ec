/*
 * Fills in the details of a group's members, from the local store where it can and from the server
 * otherwise. A worker thread copies the member uids and takes each member in turn: stored details
 * go into the record and the host is told on the manager's thread, the others are requested.
 * Answers come in through OnMemberDetails, which updates the record, the open windows, the store
 * and the host. Workers share the records under m_lock and use the manager throughout, so
 * JoinWorkers must run before it goes.
 */
#include "ClusterManager.h"

#include "ClusterEvents.h"
#include "ClusterRoutines.h"
#include "ClusterTexts.h"
#include "ContactRemarkText.h"
#include "GroupStore.h"
#include "ServerEvents.h"
#include "TimerSource.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

Q_LOGGING_CATEGORY(lcMemberDetails, "vorlan.groups.members")

namespace {

// Paces a group's user-details requests at about 200 a second.
constexpr auto kRequestPause = std::chrono::milliseconds(5);
constexpr std::size_t kSignNameSize = sizeof(UserInfoProfile::signName);
constexpr std::size_t kSignTextSize = sizeof(UserInfoProfile::signContent);
constexpr std::size_t kStoredTextSize = 10240;

// Both arrays must have the same length N or the call does not compile. The last byte becomes a
// null, so a text that fills its field is cut: with N = 4, "abcd" becomes "abc".
template <std::size_t N>
void CopyText(char (&to)[N], const char (&from)[N])
{
    std::memcpy(to, from, N);
    to[N - 1] = '\0';
}

// What an answer to the library's user-details request changes in a member: the profile, not the uid,
// the contact group, the signature name, the privacy codes or the remark.
void CopyMemberDetails(UserRecord& member, const UserRecord& details)
{
    CopyText(member.status, details.status);
    member.presenceClass = details.presenceClass;
    CopyText(member.nick, details.nick);
    CopyText(member.birth, details.birth);
    CopyText(member.city, details.city);
    CopyText(member.name, details.name);
    member.portrait = details.portrait;
    member.gender = details.gender;
    member.country = details.country;
    member.province = details.province;
    member.blood = details.blood;
    member.constell = details.constell;
    member.marry = details.marry;
    member.profes = details.profes;
    CopyText(member.address, details.address);
    CopyText(member.homepage, details.homepage);
    CopyText(member.email, details.email);
    CopyText(member.mobile, details.mobile);
    CopyText(member.phone, details.phone);
    CopyText(member.intro, details.intro);
    member.utype = details.utype;
    CopyText(member.signContent, details.signContent);
    CopyText(member.loginTime, details.loginTime);
}

} // namespace

void ClusterManager::RunOnManagerThread(const std::function<void()>& call)
{
    // A blocking queued call to the caller's own thread would deadlock, so there the call runs
    // directly, as it does without an anchor.
    if (!m_pThreadAnchor || QThread::currentThread() == m_pThreadAnchor->thread()) {
        call();
        return;
    }
    // The caller waits here until the manager's thread has run the call, so it must not hold
    // m_lock, which that thread may be waiting for.
    QMetaObject::invokeMethod(m_pThreadAnchor.get(), call, Qt::BlockingQueuedConnection);
}

void ClusterManager::StartMemberDetailsWorker(std::uint32_t majorid, std::uint32_t minorid)
{
    // Workers that have ended are joined here, so the list holds only those that may still run.
    std::erase_if(m_workers, [](MemberWorker& worker) {
        if (!worker.done->load())
            return false;
        worker.thread.join();
        return true;
    });
    // Shared, because the thread and its list entry both use the flag. The thread sets it as its
    // last step, so a join after that hardly waits.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, majorid, minorid, done] {
        RunMemberDetails(majorid, minorid);
        done->store(true);
    });
    m_workers.push_back({std::move(thread), std::move(done)});
}

void ClusterManager::JoinWorkers()
{
    // Set first, so that a worker stops at its next member instead of going through the whole
    // group.
    m_stopping = true;
    for (MemberWorker& worker : m_workers) {
        // A worker may wait for this thread to deliver its request or notice: serve it until it ends.
        while (!worker.done->load())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        worker.thread.join();
    }
    m_workers.clear();
}

void ClusterManager::RunMemberDetails(std::uint32_t majorid, std::uint32_t minorid)
{
    // Uids are copied rather than record pointers, since the lock is released between members and
    // a record may be freed meanwhile.
    std::vector<std::uint32_t> uids;
    {
        std::lock_guard lock(m_lock);
        const ClusterRecord* group = FindClusterUnlocked(majorid, minorid);
        if (!group)
            return;
        for (const auto& member : group->members)
            uids.push_back(member->uid);
    }
    // With a stale store the stored member details are passed over and the server is asked
    // instead; signatures and remarks are still read from the store.
    const bool stale = m_storeStale != 0;
    std::vector<char> stored(kStoredTextSize);
    for (const std::uint32_t uid : uids) {
        if (m_stopping)
            return;
        char signName[kSignNameSize] = {};
        char signText[kSignTextSize] = {};
        char remark[kStoredTextSize] = {};
        bool hasRemark = false;
        if (uid != m_ownUid)
            hasRemark = GroupStore::ReadMemberSignature(m_ownUid, uid, signName, signText, remark) == 1;
        else
            GroupStore::ReadOwnSignature(m_ownUid, signName, signText);
        const bool found = !stale && GroupStore::GetMember(majorid, minorid, uid, stored) == 1;
        bool parsed = false;
        {
            std::lock_guard lock(m_lock);
            // Looked up afresh, as the member may have left since the uids were copied; one who
            // has is neither reported nor requested.
            UserRecord* member = FindMember(majorid, minorid, uid);
            if (!member)
                continue;
            if (found)
                parsed = ParseUserInfoText(stored.data(), member) == 1;
            SetRecordText(member->signName, signName);
            SetRecordText(member->signContent, signText);
            if (uid == m_ownUid && m_pOwnRecord) {
                member->gender = m_pOwnRecord->gender;
            } else if (hasRemark) {
                if (!member->remark.get())
                    member->remark = std::make_unique<ContactRemarkRecord>();
                ParseContactRemark(remark, uid, member->remark.get());
            }
        }
        if (parsed) {
            RunOnManagerThread([this, majorid, minorid, uid] {
                // Found again here, because the pointer from the locked block above may no longer
                // be valid once the lock is released.
                ClusterRecord* group = FindClusterUnlocked(majorid, minorid);
                const UserRecord* member = group ? FindMemberByUid(group->members, uid) : nullptr;
                if (!member)
                    return;
                const ClusterNotice notice = MemberNotice(*group, *member);
                NotifyHost(CLUSTER_EVT_MEMBER_DETAILS, &notice);
            });
            continue;
        }
        SendInfoRequest(majorid, minorid, uid, 0);
        // Only requests are paced: 400 members without stored details take at least 400 x 5 ms = 2
        // s, while those read from the store add no pause.
        std::this_thread::sleep_for(kRequestPause);
    }
    if (m_stopping)
        return;
    if (!stale) {
        SendOnlineQuery(majorid, minorid);
        std::lock_guard lock(m_lock);
        if (ClusterRecord* group = FindClusterUnlocked(majorid, minorid))
            group->onlineRefreshTick = GetTickCount();
    }
    {
        std::lock_guard lock(m_lock);
        // Emptied before the list is requested, as clearing it afterwards could wipe what an
        // answer had already brought.
        if (ClusterRecord* group = FindClusterUnlocked(majorid, minorid))
            group->viceManagers.clear();
    }
    SendViceManagerList(majorid, minorid);
}

int ClusterManager::OnMemberDetails(const UserInfoRecord* details)
{
    if (!details)
        return 0;
    // One byte longer than the field and zeroed, so the text is terminated even when the id fills
    // the whole field.
    char tid[sizeof details->tid + 1] = {};
    std::memcpy(tid, details->tid, sizeof details->tid);
    const ClusterPacket* request = FindPendingRequest(tid);
    if (!request) {
        ApplyUserDetailsToAllGroups(*details);
        return 0;
    }
    const std::uint32_t majorid = request->majorid;
    const std::uint32_t minorid = request->minorid;
    TellAskingWindow(request->askingWindow, CLUSTER_REPLY_MEMBER_DETAILS, reinterpret_cast<LPARAM>(&details->user));
    ClusterRecord* group = FindClusterUnlocked(majorid, minorid);
    UserRecord* member = group ? FindMemberByUid(group->members, details->user.uid) : nullptr;
    if (!member)
        return 0;
    {
        std::lock_guard lock(m_lock);
        CopyMemberDetails(*member, details->user);
    }
    if (m_pWindows)
        m_pWindows->RefreshMemberViews(*group);
    GroupStore::PutMember(m_ownUid, majorid, minorid, member->uid, details->message);
    const ClusterNotice notice = MemberNotice(*group, *member);
    NotifyHost(CLUSTER_EVT_MEMBER_DETAILS, &notice);
    return 1;
}

// Takes details that match no pending request. A user has a separate record in each group, so one
// who is in three groups gets three updates and three store writes; neither the windows nor the
// host are told from here.
void ClusterManager::ApplyUserDetailsToAllGroups(const UserInfoRecord& details)
{
    std::lock_guard lock(m_lock);
    for (const auto& group : m_clusters) {
        UserRecord* member = FindMemberByUid(group->members, details.user.uid);
        if (!member)
            continue;
        CopyMemberDetails(*member, details.user);
        GroupStore::PutMember(m_ownUid, group->majorid, group->minorid, member->uid, details.message);
    }
}
