/*
 * Keeps packets that arrive before member lists are loaded and feeds them back later. The two
 * HoldPacketUntil methods decide whether a packet must wait, and HoldPacket queues a copy in the
 * runtime's heldPackets list. Once every listed group has its members, CheckAllMembersLoaded sets
 * the ready flag and starts a timer that replays the whole queue. A group whose members come after
 * that point has its own packets replayed directly.
 */
#include "ClusterManager.h"

#include "ClusterHeldPacketTimer.h"
#include "ClusterRoutines.h"

#include <QLoggingCategory>

#include <cstring>

Q_LOGGING_CATEGORY(lcClusterReadiness, "vorlan.groups.readiness")

namespace {

bool IsMemberQueryOf(const ClusterPacket& request, std::uint32_t majorid, std::uint32_t minorid)
{
    return std::strcmp(request.cmd, "member") == 0 && request.majorid == majorid && request.minorid == minorid;
}

} // namespace

// A result of 0 tells the handler to go on; 1 means it must stop, because the packet was queued or
// dropped.
int ClusterManager::HoldPacketUntilReady(const ClusterPacket& packet)
{
    return m_pRuntime->ready != 0 ? 0 : HoldPacket(packet);
}

int ClusterManager::HoldPacketUntilMembersCome(const ClusterPacket& packet)
{
    return AwaitsMembers(packet.majorid, packet.minorid) ? HoldPacket(packet) : 0;
}

// Queues a copy, as the packet belongs to the caller. It returns 1 even without memory, so the
// handler stops in that case too.
int ClusterManager::HoldPacket(const ClusterPacket& packet)
{
    std::unique_ptr<ClusterPacketBlock> copy = CopyClusterPacket(&packet);
    if (!copy) {
        qCWarning(lcClusterReadiness) << "no memory to hold a group packet; dropped";
        return 1;
    }
    std::lock_guard lock(m_lock);
    m_pRuntime->heldPackets.Append(std::move(copy));
    return 1;
}

// Holding makes sense only while a member query for this group is pending. Without one no list is
// on its way, and the packet would wait for nothing.
bool ClusterManager::AwaitsMembers(std::uint32_t majorid, std::uint32_t minorid)
{
    const ClusterRecord* group = FindClusterUnlocked(majorid, minorid);
    if (!group || group->membersLoaded != 0)
        return false;
    std::lock_guard lock(m_lock);
    return m_pendingRequests.FindIf([&](const ClusterPacket& request) {
        return IsMemberQueryOf(request, majorid, minorid);
    }) != nullptr;
}

void ClusterManager::OnMembersLoaded(std::uint32_t majorid, std::uint32_t minorid)
{
    // Read before the check below, which may set the flag. On the first change to ready the timer
    // replays everything, so replaying this group here as well is left out.
    const bool wasReady = m_pRuntime->ready != 0;
    CheckAllMembersLoaded();
    if (wasReady)
        ReplayHeldPacketsOf(majorid, minorid);
}

// A single group without members stops it; with no groups at all the loop finds nothing missing
// and ready is set at once.
void ClusterManager::CheckAllMembersLoaded()
{
    {
        std::lock_guard lock(m_lock);
        for (const auto& group : m_clusters) {
            if (group->membersLoaded == 0)
                return;
        }
    }
    m_pRuntime->ready = 1;
    StartReplayTimer();
}

void ClusterManager::StartReplayTimer()
{
    if (!m_pHeldPacketTimer)
        m_pHeldPacketTimer = std::make_unique<ClusterHeldPacketTimer>(*this);
    m_pHeldPacketTimer->Start();
}

void ClusterManager::OnHeldPacketTimer()
{
    ReplayHeldPackets();
}

void ClusterManager::ReplayHeldPackets()
{
    OwnedList<ClusterPacketBlock> held;
    {
        std::lock_guard lock(m_lock);
        // The queue is emptied into a local list first. A handler may hold a packet again, which
        // then lands in the shared queue instead of prolonging this run, and the handlers run
        // without the lock.
        while (auto packet = m_pRuntime->heldPackets.TakeFront())
            held.Append(std::move(packet));
    }
    for (const auto& packet : held)
        OnClusterPacket(&packet->packet);
}

void ClusterManager::ReplayHeldPacketsOf(std::uint32_t majorid, std::uint32_t minorid)
{
    OwnedList<ClusterPacketBlock> held;
    {
        std::lock_guard lock(m_lock);
        const auto ofGroup = [&](const ClusterPacketBlock& block) {
            return block.packet.majorid == majorid && block.packet.minorid == minorid;
        };
        // Takes the first match each time, so the group's packets keep their order and those of
        // other groups stay queued.
        while (const ClusterPacketBlock* packet = m_pRuntime->heldPackets.FindIf(ofGroup))
            held.Append(m_pRuntime->heldPackets.Take(packet));
    }
    for (const auto& packet : held)
        OnClusterPacket(&packet->packet);
}
