#include "ClusterManager.h"

#include "ClusterHeldPacketTimer.h"
#include "ClusterRoutines.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcClusterReadiness, "vorlan.groups.readiness")

int ClusterManager::HoldPacketUntilReady(const ClusterPacket& packet)
{
    if (m_pRuntime->ready != 0)
        return 0;
    std::unique_ptr<ClusterPacketBlock> copy = CopyClusterPacket(&packet);
    if (!copy) {
        qCWarning(lcClusterReadiness) << "no memory to hold a group packet until the groups are loaded; dropped";
        return 1;
    }
    std::lock_guard lock(m_lock);
    m_pRuntime->heldPackets.Append(std::move(copy));
    return 1;
}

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
        while (auto packet = m_pRuntime->heldPackets.TakeFront())
            held.Append(std::move(packet));
    }
    for (const auto& packet : held)
        OnClusterPacket(&packet->packet);
}
