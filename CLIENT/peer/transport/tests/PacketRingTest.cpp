/*
 * Checks a ring of fixed-size packet slots: which sizes can be created, when a put is refused, the
 * order of packets across the wrap, and one producer thread against one consumer thread. The tests
 * share small helpers that own the ring, build the records and turn what comes out into strings.
 * Put stores twice value1 in value2 and Get checks that relation on every packet it takes, so a
 * record whose fields got mixed up fails in whichever test reads it.
 */
#include "PacketRing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct RingFree {
    void operator()(PacketRing* ring) const { PacketRingFree(ring); }
};
using RingPtr = std::unique_ptr<PacketRing, RingFree>;

RingPtr MakeRing(int slotCount, int size)
{
    PacketRing* ring = nullptr;
    EXPECT_EQ(PacketRingCreate(&ring, slotCount, size), 1);
    return RingPtr(ring);
}

// The text dies when this returns, so the later reads can only match if the put copied its bytes
// into the slot.
int Put(PacketRing* ring, std::string text, std::uint32_t value)
{
    PacketRingRecord record;
    record.value1 = value;
    record.value2 = value * 2;
    record.length = static_cast<int>(text.size());
    record.data = text.data();
    return PacketRingPut(ring, &record);
}

std::string Get(PacketRing* ring, int slotSize, std::uint32_t* value = nullptr)
{
    // The get is told no buffer size, so slotSize must be the size the ring was made with.
    std::vector<char> buffer(static_cast<std::size_t>(slotSize));
    PacketRingRecord record;
    record.data = buffer.data();
    if (!PacketRingGet(ring, &record))
        return "<empty>";
    if (value)
        *value = record.value1;
    EXPECT_EQ(record.value2, record.value1 * 2);
    return std::string(buffer.data(), static_cast<std::size_t>(record.length));
}

TEST(PacketRing, CreationTakesOneToTenSlotsOfUpTo102400Bytes)
{
    struct Case {
        int slotCount;
        int size;
        int result;
    };
    // Both limits are tried on either side: 1 and 10 slots pass while 0 and 11 fail, 102400 bytes
    // pass while 102401 fail.
    const Case cases[] = {{1, 1, 1}, {10, 102400, 1}, {0, 10, 0}, {11, 10, 0}, {3, 0, 0}, {3, 102401, 0}};
    for (const Case& c : cases) {
        PacketRing* ring = nullptr;
        EXPECT_EQ(PacketRingCreate(&ring, c.slotCount, c.size), c.result) << c.slotCount << " " << c.size;
        PacketRingFree(ring);
    }
    EXPECT_EQ(PacketRingCreate(nullptr, 1, 1), 0);
}

TEST(PacketRing, APacketMustBeShorterThanTheSlot)
{
    RingPtr ring = MakeRing(2, 8);
    // Eight bytes in an 8-byte slot are refused and seven fit; an empty packet is refused too.
    EXPECT_EQ(Put(ring.get(), "12345678", 1), 0);
    EXPECT_EQ(Put(ring.get(), "", 1), 0);
    EXPECT_EQ(Put(ring.get(), "1234567", 1), 1);
    EXPECT_EQ(Get(ring.get(), 8), "1234567");
    EXPECT_EQ(PacketRingPut(ring.get(), nullptr), 0);
    EXPECT_EQ(PacketRingPut(nullptr, nullptr), 0);
}

TEST(PacketRing, AFullRingRefusesAndKeepsItsOrderWhileWrappingRound)
{
    RingPtr ring = MakeRing(3, 16);
    EXPECT_EQ(Get(ring.get(), 16), "<empty>");
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(Put(ring.get(), "p" + std::to_string(i), static_cast<std::uint32_t>(i)), 1);
    EXPECT_EQ(Put(ring.get(), "p4", 4), 0);
    std::uint32_t value = 0;
    EXPECT_EQ(Get(ring.get(), 16, &value), "p1");
    EXPECT_EQ(value, 1u);
    // Taking p1 freed one of the three slots, so p5 goes in behind p2 and p3 and must come out
    // last.
    EXPECT_EQ(Put(ring.get(), "p5", 5), 1);
    EXPECT_EQ(Get(ring.get(), 16), "p2");
    EXPECT_EQ(Get(ring.get(), 16), "p3");
    EXPECT_EQ(Get(ring.get(), 16, &value), "p5");
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(Get(ring.get(), 16), "<empty>");
}

TEST(PacketRing, ProducerAndConsumerThreadsPassEveryPacketInOrder)
{
    constexpr int kPackets = 20000;
    constexpr int kSlotSize = 64;
    RingPtr ring = MakeRing(4, kSlotSize);
    // A refused put (full ring) is put again: nothing may be lost.
    std::thread producer([&] {
        for (int i = 0; i < kPackets;) {
            if (Put(ring.get(), "packet " + std::to_string(i), static_cast<std::uint32_t>(i)))
                ++i;
            else
                std::this_thread::yield();
        }
    });
    std::vector<std::uint32_t> values;
    bool contentsMatch = true;
    while (values.size() < kPackets) {
        std::uint32_t value = 0;
        const std::string packet = Get(ring.get(), kSlotSize, &value);
        if (packet == "<empty>") {
            std::this_thread::yield();
            continue;
        }
        contentsMatch = contentsMatch && packet == "packet " + std::to_string(value);
        values.push_back(value);
    }
    // The join comes before the assertions because a failing ASSERT_EQ returns at once, and
    // destroying a thread that is still joinable ends the program.
    producer.join();
    EXPECT_TRUE(contentsMatch);
    for (int i = 0; i < kPackets; ++i)
        ASSERT_EQ(values[static_cast<std::size_t>(i)], static_cast<std::uint32_t>(i));
    EXPECT_EQ(Get(ring.get(), kSlotSize), "<empty>");
}

} // namespace
