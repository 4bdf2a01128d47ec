#pragma once

#include <cstdint>

// A fixed ring of packet slots that hands packets from one producer thread to one consumer thread; a slot's
// buffer is made by the first put into it. A put into a full ring is refused; nothing is ever overwritten.

constexpr int PACKET_RING_MAX_SLOTS = 10;
constexpr int PACKET_RING_MAX_SLOT_SIZE = 102400;

// What a caller puts or gets: two values that travel with the packet, its length and the caller's
// buffer (for a get it must hold the ring's slot size).
struct PacketRingRecord {
    std::uint32_t used = 0;
    std::uint32_t value1 = 0;
    std::uint32_t value2 = 0;
    int length = 0;
    char* data = nullptr;
};

struct PacketRing;

// 1 with *ring made, or 0 when the count is not 1 to 10, the size not 1 to 102400 or memory ran out.
int PacketRingCreate(PacketRing** ring, int slotCount, int slotSize);
// 1 stored; 0 without a ring or record, for a length not above 0 and below the slot size, when full or when
// memory ran out.
int PacketRingPut(PacketRing* ring, const PacketRingRecord* record);
// 1 with the oldest packet copied into the record's buffer; 0 when empty (or without ring or record).
int PacketRingGet(PacketRing* ring, PacketRingRecord* record);
void PacketRingFree(PacketRing* ring);
