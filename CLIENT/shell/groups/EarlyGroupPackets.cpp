/*
 * Keeps byte copies of group packets in one list shared by the whole program until a group library
 * object can take them. Whether that list exists is itself the open or closed state, so opening,
 * closing and replaying come down to creating or releasing it.
 */
#include "EarlyGroupPackets.h"

#include "ClusterPacket.h"
#include "NeighbourServices.h"

#include <QLoggingCategory>

#include <cstring>
#include <memory>

Q_LOGGING_CATEGORY(lcEarlyGroupPackets, "vorlan.groups.early")

namespace {

// Heap copies of the packets; exists while the queue is open.
std::unique_ptr<std::list<QByteArray>>& EarlyQueue()
{
    static std::unique_ptr<std::list<QByteArray>> queue;
    return queue;
}

} // namespace

void OpenEarlyGroupPackets()
{
    if (!EarlyQueue())
        EarlyQueue() = std::make_unique<std::list<QByteArray>>();
}

void CloseEarlyGroupPackets()
{
    EarlyQueue().reset();
}

const std::list<QByteArray>* EarlyGroupPackets()
{
    return EarlyQueue().get();
}

void QueueEarlyGroupPacket(const ClusterPacketBlock& block)
{
    if (!EarlyQueue()) {
        qCInfo(lcEarlyGroupPackets) << "group packet dropped: no library and no queue";
        return;
    }
    std::list<QByteArray>& queue = *EarlyQueue();
    // With 300 copies waiting, the 301st packet is the one dropped; the older ones keep their
    // places.
    if (queue.size() >= kEarlyGroupPacketLimit) {
        qCWarning(lcEarlyGroupPackets) << "group packet dropped: the early queue holds" << queue.size() << "already";
        return;
    }
    queue.emplace_back(reinterpret_cast<const char*>(&block), sizeof block);
}

void ReplayEarlyGroupPackets(IGroupLibrary& groups)
{
    if (!EarlyQueue())
        return;
    // The queue goes first, so a packet that arrives during the replay is not put behind it.
    const std::unique_ptr<std::list<QByteArray>> queue = std::move(EarlyQueue());
    auto block = std::make_unique<ClusterPacketBlock>();
    for (const QByteArray& copy : *queue) {
        // Each copy was queued with the size of a whole block, so this fills the block exactly,
        // and one block can serve every packet in turn.
        std::memcpy(static_cast<void*>(block.get()), copy.constData(), sizeof *block);
        groups.OnClusterPacket(*block);
    }
}
