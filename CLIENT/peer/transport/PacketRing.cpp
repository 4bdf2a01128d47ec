/*
 * A bounded first-in, first-out queue that copies packets in and out of a fixed number of slots,
 * each with two values of the caller's. Put fills the slot at writeIndex and Get empties the one
 * at readIndex, both under the ring's mutex, so different threads may put and get. A full ring
 * refuses the new packet and keeps the old ones. PacketRingFree takes no lock: no other call may
 * be using the ring then or later.
 */
#include "PacketRing.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

struct PacketRing {
    struct Slot {
        std::uint32_t used = 0;
        std::uint32_t value1 = 0;
        std::uint32_t value2 = 0;
        int length = 0;
        std::vector<char> data;
    };

    int slotCount = 0;
    int slotSize = 0;
    int writeIndex = 0;
    int readIndex = 0;
    // Tells a full ring from an empty one, since the two indices are equal in both cases.
    int held = 0;
    std::mutex lock;
    std::vector<Slot> cells;
};

int PacketRingCreate(PacketRing** ring, int slotCount, int slotSize)
{
    if (!ring || slotCount < 1 || slotCount > PACKET_RING_MAX_SLOTS || slotSize < 1
        || slotSize > PACKET_RING_MAX_SLOT_SIZE)
        return 0;
    try {
        // Owned here until release, so a failed resize frees the ring and leaves the caller's
        // pointer unchanged.
        auto made = std::make_unique<PacketRing>();
        made->slotCount = slotCount;
        made->slotSize = slotSize;
        made->cells.resize(static_cast<std::size_t>(slotCount));
        *ring = made.release();
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

namespace {

// A slot's buffer is made for its first packet: the media rings of a session that never calls or shares its
// screen carry none.
bool HasBuffer(PacketRing::Slot& slot, int slotSize)
{
    // Once made, a buffer keeps its full slotSize and is reused by later packets.
    if (!slot.data.empty())
        return true;
    try {
        slot.data.resize(static_cast<std::size_t>(slotSize));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace

int PacketRingPut(PacketRing* ring, const PacketRingRecord* record)
{
    // The length must stay below slotSize: slots of 100 bytes take packets of 1 to 99.
    if (!ring || !record || !record->data || record->length <= 0 || record->length >= ring->slotSize)
        return 0;
    std::lock_guard<std::mutex> lock(ring->lock);
    if (ring->held == ring->slotCount)
        return 0;
    PacketRing::Slot& slot = ring->cells[static_cast<std::size_t>(ring->writeIndex)];
    // Comes before any change to the slot or the indices, so a failed allocation leaves the ring
    // as it was.
    if (!HasBuffer(slot, ring->slotSize))
        return 0;
    slot.value1 = record->value1;
    slot.value2 = record->value2;
    slot.length = record->length;
    std::memcpy(slot.data.data(), record->data, static_cast<std::size_t>(record->length));
    slot.used = 1;
    ring->writeIndex = (ring->writeIndex + 1) % ring->slotCount;
    ++ring->held;
    return 1;
}

// The caller's buffer must have room for slotSize - 1 bytes, the longest packet Put accepts;
// record->length is only written, not read as a capacity.
int PacketRingGet(PacketRing* ring, PacketRingRecord* record)
{
    if (!ring || !record || !record->data)
        return 0;
    std::lock_guard<std::mutex> lock(ring->lock);
    if (ring->held == 0)
        return 0;
    PacketRing::Slot& slot = ring->cells[static_cast<std::size_t>(ring->readIndex)];
    record->used = slot.used;
    record->value1 = slot.value1;
    record->value2 = slot.value2;
    record->length = slot.length;
    std::memcpy(record->data, slot.data.data(), static_cast<std::size_t>(slot.length));
    slot.used = 0;
    // With 4 slots the index runs 0, 1, 2, 3 and back to 0.
    ring->readIndex = (ring->readIndex + 1) % ring->slotCount;
    --ring->held;
    return 1;
}

void PacketRingFree(PacketRing* ring)
{
    std::unique_ptr<PacketRing> owned(ring);
}
