#include "LargeBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kMiB = std::size_t{1024} * 1024;

// Each block starts on a huge page, as the system backs only whole aligned huge pages with one, and holds
// every byte asked for: a pattern written over all of it reads back, its last byte included, and blocks
// taken together do not overlap.
TEST(LargeBlock, HoldsItsWholeLengthFromAHugePageBoundary)
{
    const std::size_t lengths[] = {1, 4096, 2 * kMiB - 1, 2 * kMiB, 4 * kMiB + 1};
    std::vector<LargeBlock> blocks;
    for (const std::size_t length : lengths) {
        LargeBlock block = AllocateLargeBlock(length);
        ASSERT_TRUE(block) << length;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.get()) % (2 * kMiB), 0u) << length;
        for (std::size_t i = 0; i < length; ++i)
            block[i] = static_cast<char>((i * 7 + length) & 0xFF);
        blocks.push_back(std::move(block));
    }
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const std::size_t length = lengths[b];
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < length; ++i)
            wrong += blocks[b][i] != static_cast<char>((i * 7 + length) & 0xFF);
        EXPECT_EQ(wrong, 0u) << length;
    }
}

TEST(LargeBlock, NothingIsTakenForNoBytes)
{
    EXPECT_FALSE(AllocateLargeBlock(0));
}

} // namespace
