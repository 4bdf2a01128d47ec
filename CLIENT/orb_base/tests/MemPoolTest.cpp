/*
 * Tests the heap wrappers and a pool allocator that lives entirely inside a caller's buffer. The
 * pool starts with a 24-byte header, followed by an area tiled with blocks, each made of a 9-byte
 * header and its payload. Tests read the header words and walk the block chain directly, so they
 * depend on this exact layout. Most region sizes are chosen so that a split, a merge or a full
 * pool happens at a known byte.
 */
#include "m2_alloc.h"
#include "m2_mem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Reads a 32-bit header word by index. The copy avoids an unaligned access, since the region is a
// plain byte array.
uint32_t word(const unsigned char* region, int index)
{
    uint32_t v;
    std::memcpy(&v, region + 4 * index, 4);
    return v;
}

// The first two are payload sizes of the largest blocks; the last two count blocks, not bytes.
struct Info {
    size_t maxUsed, maxFree, used, free;
};

Info infoOf(void* pool)
{
    Info i{};
    m2_mem_info(pool, &i.maxUsed, &i.maxFree, &i.used, &i.free);
    return i;
}

// Walks the block chain and checks that it tiles the area and that the back links agree.
void expectConsistent(unsigned char* region)
{
    // Word 1 is the size of the area without the 24-byte pool header.
    uint32_t size = word(region, 1);
    const unsigned char* base = region + 24;
    uint32_t off = 0, prev = 0;
    while (off < size) {
        uint32_t len, back;
        // A block header holds the payload length at 0, a one-byte state at 4 and the payload
        // length of the block before it at 5. The first block has 0 there.
        std::memcpy(&len, base + off, 4);
        std::memcpy(&back, base + off + 5, 4);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(back, prev) << "at " << off;
        ASSERT_LE(base[off + 4], 1);
        prev = len;
        off += 9 + len;
    }
    // The walk must end exactly on the area's end; a wrong length would overshoot it.
    EXPECT_EQ(off, size);
}

TEST(HeapSeam, ZeroSizeAndNullPointer)
{
    EXPECT_EQ(_m2_malloc(0), nullptr);
    void* p = _m2_realloc(nullptr, 16);
    ASSERT_NE(p, nullptr);
    p = _m2_realloc(p, 64);
    ASSERT_NE(p, nullptr);
    _m2_free(p);
    _m2_free(nullptr);
}

TEST(MemPool, SmallestRegion)
{
    unsigned char region[34];
    // 24 bytes of pool header and 9 of block header leave no payload in 33 bytes, so 34 is the
    // least that works.
    EXPECT_EQ(m2_mem_init(region, 33), nullptr);
    EXPECT_EQ(m2_mem_init(nullptr, 100), nullptr);
    void* pool = m2_mem_init(region, 34);
    ASSERT_EQ(pool, region);
    EXPECT_EQ(word(region, 1), 10u);
    EXPECT_EQ(word(region, 3), 9u);
    EXPECT_EQ(word(region, 4), 4u);
    EXPECT_EQ(word(region, 5), 5u);
    Info i = infoOf(pool);
    EXPECT_EQ(i.maxFree, 1u);
    EXPECT_EQ(i.free, 1u);
    void* p = m2_mem_malloc(pool, 1);
    // The payload starts after both headers, 24 + 9, and is the last byte of the region.
    EXPECT_EQ(p, region + 33);
    EXPECT_EQ(m2_mem_malloc(pool, 1), nullptr);
    EXPECT_EQ(m2_mem_malloc(pool, 0), nullptr);
}

TEST(MemPool, WholeBlockWhenTooSmallToSplit)
{
    unsigned char region[24 + 9 + 100];
    void* pool = m2_mem_init(region, sizeof region);
    // From a block of 100, a request for 91 leaves 9 bytes, just a header without payload, so the
    // whole block is handed out. Below, 90 leaves 10, which makes a free block of 1.
    for (size_t n : {size_t(100), size_t(91)}) {
        m2_mem_init(region, sizeof region);
        void* p = m2_mem_malloc(pool, n);
        ASSERT_NE(p, nullptr);
        size_t len = 0;
        EXPECT_EQ(m2_mem_is_valid_ext_(pool, p, &len), 1);
        EXPECT_EQ(len, 100u) << n;
        EXPECT_EQ(infoOf(pool).free, 0u);
    }
    m2_mem_init(region, sizeof region);
    void* p = m2_mem_malloc(pool, 90);
    size_t len = 0;
    EXPECT_EQ(m2_mem_is_valid_ext_(pool, p, &len), 1);
    EXPECT_EQ(len, 90u);
    EXPECT_EQ(infoOf(pool).maxFree, 1u);
    EXPECT_EQ(m2_mem_malloc(pool, 101), nullptr);
}

TEST(MemPool, ReleasesMergeNeighbours)
{
    // Sized so that the four blocks tile the area exactly.
    unsigned char region[24 + (9 + 10) + (9 + 20) + (9 + 30) + (9 + 5)];
    void* pool = m2_mem_init(region, sizeof region);
    void* a = m2_mem_malloc(pool, 10);
    void* b = m2_mem_malloc(pool, 20);
    void* c = m2_mem_malloc(pool, 30);
    void* guard = m2_mem_malloc(pool, 5);
    ASSERT_TRUE(a && b && c && guard);
    // b is released between two used neighbours and stays alone. Releasing a then joins forward
    // with b, and releasing c joins backward, while guard stops the merge at the end.
    m2_mem_free(pool, b);
    m2_mem_free(pool, a);
    m2_mem_free(pool, c);
    expectConsistent(region);
    Info i = infoOf(pool);
    EXPECT_EQ(i.used, 1u);
    EXPECT_EQ(i.free, 1u);
    // Merging wins back the headers of b and c as payload: 60 + 18 = 78.
    EXPECT_EQ(i.maxFree, 10u + 20 + 30 + 2 * 9);
    void* again = m2_mem_malloc(pool, 10 + 20 + 30 + 18);
    EXPECT_EQ(again, a);
}

TEST(MemPool, FailedAllocationResetsCursor)
{
    // The area has 176 bytes. Two blocks of 59 leave 58, a payload of 49, so the request for 80
    // cannot be met.
    unsigned char region[200];
    void* pool = m2_mem_init(region, sizeof region);
    ASSERT_NE(m2_mem_malloc(pool, 50), nullptr);
    ASSERT_NE(m2_mem_malloc(pool, 50), nullptr);
    // Word 2 is the cursor, the offset in the area where the pool last stood.
    EXPECT_NE(word(region, 2), 0u);
    EXPECT_EQ(m2_mem_malloc(pool, 80), nullptr);
    EXPECT_EQ(word(region, 2), 0u);
}

TEST(MemPool, NextFitWrapsAround)
{
    unsigned char region[24 + 3 * (9 + 20)];
    void* pool = m2_mem_init(region, sizeof region);
    void* a = m2_mem_malloc(pool, 20);
    void* b = m2_mem_malloc(pool, 20);
    void* c = m2_mem_malloc(pool, 20);
    ASSERT_TRUE(a && b && c);
    m2_mem_free(pool, a);
    // The only free block lies at the front, so a search starting behind it has to come around.
    EXPECT_EQ(m2_mem_malloc(pool, 20), a);
}

TEST(MemPool, ValidityAndBadReleases)
{
    unsigned char region[256];
    void* pool = m2_mem_init(region, sizeof region);
    auto p = static_cast<unsigned char*>(m2_mem_malloc(pool, 40));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(m2_mem_is_valid(pool, p), 1);
    // Only the exact start of a payload counts as valid, not an address inside it.
    EXPECT_EQ(m2_mem_is_valid(pool, p + 12), 0);
    EXPECT_EQ(m2_mem_is_valid(pool, region), 0);
    unsigned char elsewhere[16];
    m2_mem_free(pool, elsewhere);
    m2_mem_free(pool, p);
    EXPECT_EQ(m2_mem_is_valid(pool, p), 0);
    // The second release must be ignored; the chain and the single merged free block prove that
    // nothing changed.
    m2_mem_free(pool, p);
    expectConsistent(region);
    EXPECT_EQ(infoOf(pool).free, 1u);
}

TEST(MemPool, DestroyDisablesEveryOperation)
{
    unsigned char region[128];
    void* pool = m2_mem_init(region, sizeof region);
    void* p = m2_mem_malloc(pool, 8);
    m2_mem_destroy(pool);
    EXPECT_EQ(m2_mem_malloc(pool, 8), nullptr);
    EXPECT_EQ(m2_mem_is_valid(pool, p), 0);
    Info i = infoOf(pool);
    // A destroyed pool reports no blocks at all, not even a free one.
    EXPECT_EQ(i.used + i.free, 0u);
    EXPECT_EQ(m2_mem_malloc(nullptr, 8), nullptr);
    m2_mem_free(nullptr, p);
}

TEST(MemPool, DumpFormat)
{
    // The area is 46 bytes: a used block of 8 and a free one of 20, each with its header. The
    // printed mem_pos is the offset of the block header, so the second block is at 9 + 8 = 17.
    unsigned char region[24 + 9 + 8 + 9 + 20];
    void* pool = m2_mem_init(region, sizeof region);
    m2_mem_malloc(pool, 8);
    testing::internal::CaptureStdout();
    m2_mem_print(pool);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "m2_mem_print:\n"
              "size         = 46\n"
              "pos          = 0\n"
              "memory block list:\n"
              "*0* - malloc\n"
              "|++++++++++++++++++++++++++++++|\n"
              "|mem_pos           = 0         |\n"
              "|mem_size          = 8         |\n"
              "|++++++++++++++++++++++++++++++|\n"
              "\n"
              "*1* - free\n"
              "|------------------------------|\n"
              "|mem_pos           = 17        |\n"
              "|mem_size          = 20        |\n"
              "|------------------------------|\n"
              "\n"
              "ALL:\n"
              "|!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!|\n"
              "|max_free_block_size = 20        |\n"
              "|max_used_block_size = 8         |\n"
              "|free_block_count    = 1         |\n"
              "|used_block_count    = 1         |\n"
              "|!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!|\n"
              "\n");
}

TEST(MemPool, RandomTrafficKeepsChainConsistent)
{
    std::vector<unsigned char> region(4096);
    void* pool = m2_mem_init(region.data(), region.size());
    // A fixed seed gives the same sequence of requests on every run.
    std::mt19937 rng(7);
    std::vector<std::pair<unsigned char*, size_t>> live;
    for (int round = 0; round < 5000; ++round) {
        if (live.empty() || rng() % 3 != 0) {
            size_t n = 1 + rng() % 200;
            auto p = static_cast<unsigned char*>(m2_mem_malloc(pool, n));
            // A full pool is expected here; the round is simply skipped.
            if (!p)
                continue;
            // The payload is filled with one value so that a write from a neighbouring block
            // breaks its uniformity, which is checked just before release.
            std::memset(p, static_cast<int>(live.size() & 0xff), n);
            live.emplace_back(p, n);
        } else {
            size_t k = rng() % live.size();
            auto [p, n] = live[k];
            for (size_t j = 0; j < n; ++j)
                ASSERT_EQ(p[j], p[0]) << "payload overwritten";
            m2_mem_free(pool, p);
            live.erase(live.begin() + static_cast<long>(k));
        }
        if (round % 50 == 0)
            expectConsistent(region.data());
    }
    for (auto [p, n] : live)
        m2_mem_free(pool, p);
    Info i = infoOf(pool);
    EXPECT_EQ(i.used, 0u);
    EXPECT_EQ(i.free, 1u);
    // With everything released, the chain must have merged back into one block: 4096 less 24 and
    // 9.
    EXPECT_EQ(i.maxFree, region.size() - 33);
}

} // namespace
