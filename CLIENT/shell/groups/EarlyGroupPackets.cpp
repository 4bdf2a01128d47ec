#include "EarlyGroupPackets.h"

#include "ClientApp.h"
#include "ClusterPacket.h"
#include "NeighbourServices.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <cstring>
#include <memory>

Q_LOGGING_CATEGORY(lcEarlyGroupPackets, "vorlan.groups.early")

void QueueEarlyGroupPacket(const ClusterPacketBlock& block)
{
    if (!g_pApp || !g_pApp->m_pendingGroupPackets) {
        qCInfo(lcEarlyGroupPackets) << "group packet dropped: no library and no queue";
        return;
    }
    std::list<QByteArray>& queue = *g_pApp->m_pendingGroupPackets;
    if (queue.size() >= kEarlyGroupPacketLimit) {
        qCWarning(lcEarlyGroupPackets) << "group packet dropped: the early queue holds" << queue.size() << "already";
        return;
    }
    queue.emplace_back(reinterpret_cast<const char*>(&block), sizeof block);
}

void ReplayEarlyGroupPackets(IGroupLibrary& groups)
{
    if (!g_pApp || !g_pApp->m_pendingGroupPackets)
        return;
    // The queue goes first, so a packet that arrives during the replay is not put behind it.
    const std::unique_ptr<std::list<QByteArray>> queue = std::move(g_pApp->m_pendingGroupPackets);
    auto block = std::make_unique<ClusterPacketBlock>();
    for (const QByteArray& copy : *queue) {
        std::memcpy(static_cast<void*>(block.get()), copy.constData(), sizeof *block);
        groups.OnClusterPacket(*block);
    }
}
