/*
 * Holds the user's groups and the requests still waiting for an answer, and sends the group
 * library's events to the host window. Initialize opens the stored tables and starts the request
 * timer, whose ticks drop requests that have waited too long. Both lists own their records and
 * hand out plain pointers, good only until the record is removed. Methods that change the lists
 * take m_lock, while several lookups do not.
 */
#include "ClusterManager.h"

#include "ClusterHeldPacketTimer.h"
#include "ClusterImageList.h"
#include "ClusterService.h"
#include "GbkText.h"
#include "GroupStore.h"
#include "PictureTransferClient.h"
#include "TimerSource.h"
#include "WindowTable.h"
#include "ClusterPacket.h"

#include <QLoggingCategory>
#include <QObject>
#include <QTimerEvent>
#include <QWidget>

#include <cstring>
#include <utility>

Q_LOGGING_CATEGORY(lcClusterManager, "vorlan.groups.manager")

namespace {

// Timeouts are checked only at these ticks, so a request can outlast its limit by about 5 seconds:
// the default 120 seconds may become 125.
constexpr UINT kRequestTimerPeriod = 5000;
constexpr DWORD kDefaultRequestTimeout = 120000;
constexpr std::uint32_t kSequenceWrap = 100000000;

} // namespace

// Receives the request timer's ticks on the thread that started it (the host's user-interface thread).
class ClusterRequestTimer final : public QObject {
public:
    explicit ClusterRequestTimer(ClusterManager& manager)
        : m_manager(manager), m_key(CurrentTimerSource().StartTimer(*this, kRequestTimerPeriod))
    {
    }
    ~ClusterRequestTimer() override
    {
        if (m_key != 0)
            CurrentTimerSource().StopTimer(*this, m_key);
    }
    ClusterRequestTimer(const ClusterRequestTimer&) = delete;
    ClusterRequestTimer& operator=(const ClusterRequestTimer&) = delete;

protected:
    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() != m_key)
            return;
        m_manager.OnRequestTimer();
    }

private:
    ClusterManager& m_manager;
    int m_key;
};

// The service receives the manager while it is still being constructed, so its constructor may
// keep the reference but must not rely on the manager being ready.
ClusterManager::ClusterManager()
    : m_pRuntime(std::make_unique<ClusterRuntimeState>()), m_pPictureClient(std::make_unique<PictureTransferClient>()),
      m_pService(std::make_unique<ClusterService>(*this)), m_pThreadAnchor(std::make_unique<QObject>())
{
    LoadImageList();
}

ClusterManager::~ClusterManager()
{
    // Nothing that runs on another thread outlives what it touches.
    JoinWorkers();
    m_pPictureClient->Shutdown();
    // Both timers call back into this manager, so they go before the records that their ticks work
    // on.
    m_pRequestTimer.reset();
    m_pHeldPacketTimer.reset();
    // The windows close while the groups still exist, as they may be showing them.
    if (m_pWindows)
        m_pWindows->CloseAll();
    FreeAllClusters();
    FreePendingRequests();
    m_pScreenCapture = nullptr;
    // Set only by an Initialize that accepted the uid; otherwise no table was opened and none is
    // closed.
    if (m_bTablesOpen) {
        GroupStore::CloseSettings(m_ownUid, 1);
        GroupStore::CloseMembers(m_ownUid, 1);
        GroupStore::CloseMessages(m_ownUid, 1);
        GroupStore::CloseInfo(m_ownUid, 1);
    }
}

void ClusterManager::LoadImageList()
{
    auto images = std::make_unique<ClusterImageList>();
    // The result is not needed: a failed load has logged itself and leaves an empty list, which
    // answers each index with a null image.
    images->Load();
    m_pImageList = std::move(images);
}

int ClusterManager::Initialize(std::uint32_t ownUid, UserRecord* ownRecord, UINT hostMessage, std::uint32_t storeStale,
                               HWND hostWindow)
{
    m_hostMessage = hostMessage;
    m_ownUid = ownUid;
    m_hostWindow = hostWindow;
    m_storeStale = storeStale;
    // A uid of 0x80000000 or more reads as negative and is refused with 0. The host window and
    // message are set by then, but no table is open and no request timer runs.
    if (static_cast<std::int32_t>(ownUid) < 0)
        return 0;
    m_pOwnRecord = ownRecord;
    GroupStore::OpenSettings(ownUid);
    GroupStore::OpenMembers(ownUid);
    GroupStore::OpenInfo(ownUid);
    GroupStore::OpenMessages(ownUid);
    m_bTablesOpen = true;
    m_pRequestTimer = std::make_unique<ClusterRequestTimer>(*this);
    m_pPictureClient->SetUser(ownUid, hostWindow);
    return 1;
}

std::uint32_t ClusterManager::DefaultReceiveType() const
{
    return m_pRuntime ? m_pRuntime->defaultReceiveType : 1;
}

IClusterService& ClusterManager::Service()
{
    return *m_pService;
}

void ClusterManager::AttachWindows(std::unique_ptr<IClusterWindows> windows)
{
    m_pWindows = std::move(windows);
}

IClusterWindows* ClusterManager::Windows() const
{
    return m_pWindows.get();
}

std::uint32_t ClusterManager::NextSequence()
{
    std::lock_guard lock(m_lock);
    // After 99999999 the count goes on with 0, so a number never needs more than eight decimal
    // digits.
    if (++m_sequence >= kSequenceWrap)
        m_sequence = 0;
    return m_sequence;
}

LRESULT ClusterManager::NotifyHost(std::uint32_t code, const void* data)
{
    // -1 means that there is no host window. Otherwise SendMessage returns after the host has
    // handled the event, so data may point to a record on the caller's stack.
    if (m_hostWindow == 0)
        return -1;
    return SendMessage(m_hostWindow, m_hostMessage, code, reinterpret_cast<LPARAM>(data));
}

void ClusterManager::SetPictureServer(const char* address, std::uint32_t port)
{
    GbkSafeCopy(m_pictureServer, sizeof m_pictureServer, address ? address : "");
    m_pictureServerPort = port;
    // The client is given the manager's own copy, so a null address reaches it as empty text.
    m_pPictureClient->SetServer(m_pictureServer, port);
}

QWidget* ClusterManager::BoxOwner(QWidget* parent) const
{
    // Without a parent the host's window owns the box; if that is not a widget of this process,
    // the cast gives null and the box has no owner.
    return parent ? parent : qobject_cast<QWidget*>(WindowObject(m_hostWindow));
}

// Takes no lock: a caller that shares the list with other threads must hold m_lock. Both ids have
// to match.
ClusterRecord* ClusterManager::FindClusterUnlocked(std::uint32_t majorid, std::uint32_t minorid) const
{
    return m_clusters.FindIf(
        [=](const ClusterRecord& group) { return group.majorid == majorid && group.minorid == minorid; });
}

ClusterRecord* ClusterManager::FindClusterLocked(std::uint32_t majorid, std::uint32_t minorid)
{
    // The lock covers the search only. It no longer protects the returned record, which another
    // thread could then remove.
    std::lock_guard lock(m_lock);
    return FindClusterUnlocked(majorid, minorid);
}

ClusterRecord* ClusterManager::FindCluster(std::uint32_t majorid, std::uint32_t minorid) const
{
    return FindClusterUnlocked(majorid, minorid);
}

ClusterRecord* ClusterManager::LookupCluster(std::uint32_t majorid, std::uint32_t minorid) const
{
    return FindClusterUnlocked(majorid, minorid);
}

UserRecord* ClusterManager::GetOwner(std::uint32_t majorid, std::uint32_t minorid) const
{
    const ClusterRecord* group = FindClusterUnlocked(majorid, minorid);
    // Null means either an unknown group or an owner who is not in its member list.
    return group ? FindMemberByUid(group->members, group->ownerUid) : nullptr;
}

UserRecord* ClusterManager::FindMember(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid) const
{
    const ClusterRecord* group = FindClusterUnlocked(majorid, minorid);
    return group ? FindMemberByUid(group->members, uid) : nullptr;
}

void ClusterManager::AddCluster(std::unique_ptr<ClusterRecord> record)
{
    std::lock_guard lock(m_lock);
    // Nothing checks for a group already listed under the same ids, so the caller has to look
    // first.
    m_clusters.Append(std::move(record));
}

int ClusterManager::RemoveCluster(std::uint32_t majorid, std::uint32_t minorid)
{
    std::lock_guard lock(m_lock);
    return m_clusters.Remove(FindClusterUnlocked(majorid, minorid)) ? 1 : 0;
}

void ClusterManager::FreeAllClusters()
{
    std::lock_guard lock(m_lock);
    m_clusters.Clear();
}

void ClusterManager::AddPendingRequest(std::unique_ptr<ClusterPacket> request)
{
    std::lock_guard lock(m_lock);
    m_pendingRequests.Append(std::move(request));
}

ClusterPacket* ClusterManager::FindPendingRequest(const char* tid)
{
    // strcmp must not be given a null pointer, so a missing tid counts as not found.
    if (!tid)
        return nullptr;
    std::lock_guard lock(m_lock);
    return m_pendingRequests.FindIf([tid](const ClusterPacket& request) { return std::strcmp(request.tid, tid) == 0; });
}

int ClusterManager::RemovePendingRequest(const char* tid)
{
    std::lock_guard lock(m_lock);
    // FindPendingRequest takes m_lock again while it is held here, so m_lock has to be a recursive
    // mutex.
    return m_pendingRequests.Remove(FindPendingRequest(tid)) ? 1 : 0;
}

void ClusterManager::FreePendingRequests()
{
    std::lock_guard lock(m_lock);
    m_pendingRequests.Clear();
}

void ClusterManager::OnRequestTimer()
{
    const DWORD now = GetTickCount();
    // The ids are carried out of the locked block so that the replay and the load check below run
    // without this lock.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> unansweredMemberLists;
    {
        std::lock_guard lock(m_lock);
        // Collected first and removed afterwards, because removing from the list inside the loop
        // would upset the iteration.
        std::vector<const ClusterPacket*> expired;
        for (const auto& request : m_pendingRequests) {
            const DWORD timeout = request->timeout > 0 ? static_cast<DWORD>(request->timeout) : kDefaultRequestTimeout;
            // Unsigned subtraction stays right when the tick count wraps to 0: sent at 0xFFFFFF00
            // and checked at 0x100 gives 0x200, 512 ms.
            if (static_cast<DWORD>(now - request->sentTick) >= timeout)
                expired.push_back(request.get());
        }
        // Nobody is told: an unanswered request just goes.
        for (const ClusterPacket* request : expired) {
            // The ids are copied before Remove, which ends the request's life.
            if (std::strcmp(request->cmd, "member") == 0)
                unansweredMemberLists.emplace_back(request->majorid, request->minorid);
            m_pendingRequests.Remove(request);
        }
    }
    // A member list that never came holds packets back no longer: at the login its group counts as
    // loaded, as a refused one does; later only that group's packets waited for it.
    for (const auto& [majorid, minorid] : unansweredMemberLists) {
        if (m_pRuntime->ready != 0) {
            ReplayHeldPacketsOf(majorid, minorid);
            continue;
        }
        // The group may have gone since the request was sent; the load check runs all the same.
        if (ClusterRecord* group = FindClusterUnlocked(majorid, minorid))
            group->membersLoaded = 1;
        CheckAllMembersLoaded();
    }
}

// The ListPosition argument is ignored because the list keeps the walk's place itself. A walk
// begins here and moves on with GetClusterAt, so two walks over the groups cannot be interleaved.
// The lock is held for one step, not for the whole walk.
ClusterRecord* ClusterManager::GetFirstCluster(ListPosition)
{
    std::lock_guard lock(m_lock);
    return m_clusters.WalkFirst();
}

ClusterRecord* ClusterManager::GetClusterAt(ListPosition)
{
    std::lock_guard lock(m_lock);
    return m_clusters.WalkNext();
}

namespace {

// A walk over one list of a group, started anew or moved on; null for an unknown group.
template <typename T>
T* WalkGroupList(ClusterManager& manager, std::uint32_t majorid, std::uint32_t minorid,
                 OwnedList<T> ClusterRecord::*list, bool first)
{
    // One lock covers both the search and the step, so no locked removal can take the group away
    // in between.
    std::lock_guard lock(manager.m_lock);
    ClusterRecord* group = manager.FindClusterUnlocked(majorid, minorid);
    if (!group)
        return nullptr;
    // The member pointer picks the list, so one function serves members and messages. Each list of
    // each group keeps its own place, so walking members does not disturb a walk over messages.
    return first ? (group->*list).WalkFirst() : (group->*list).WalkNext();
}

} // namespace

UserRecord* ClusterManager::GetFirstMember(std::uint32_t majorid, std::uint32_t minorid, ListPosition)
{
    return WalkGroupList(*this, majorid, minorid, &ClusterRecord::members, true);
}

UserRecord* ClusterManager::GetMemberAt(std::uint32_t majorid, std::uint32_t minorid, ListPosition)
{
    return WalkGroupList(*this, majorid, minorid, &ClusterRecord::members, false);
}

ClusterMessageRecord* ClusterManager::GetFirstPendingMessage(std::uint32_t majorid, std::uint32_t minorid, ListPosition)
{
    // What callers know as pending messages are the entries of the group's sentMessages list.
    return WalkGroupList(*this, majorid, minorid, &ClusterRecord::sentMessages, true);
}

ClusterMessageRecord* ClusterManager::GetPendingMessageAt(std::uint32_t majorid, std::uint32_t minorid, ListPosition)
{
    return WalkGroupList(*this, majorid, minorid, &ClusterRecord::sentMessages, false);
}
