#include "ReceiveWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A window on blocks of 10 bytes cut into datagrams of 4: a block is datagrams of 4, 4 and 2 bytes.
constexpr std::uint32_t kBlock = 10;
constexpr std::uint32_t kData = 4;

std::string Taken(CReceiveWindow& window)
{
    const CReceiveWindow::Run run = window.Take();
    return std::string(run.bytes ? run.bytes : "", run.length);
}

// Where each number lies follows from the sender's cut: the last datagram of every block is short, and
// numbers past the file's end have no place.
TEST(ReceiveWindow, EachNumberHasTheLengthOfItsPlace)
{
    struct Case {
        std::uint32_t block;
        std::uint32_t data;
        std::uint32_t total;
        std::uint32_t last;
        std::vector<std::uint32_t> lengths; // of numbers 1 to last + 1
    } cases[] = {
        {kBlock, kData, 0, 0, {0}},
        {kBlock, kData, 3, 1, {3, 0}},
        {kBlock, kData, 8, 2, {4, 4, 0}},
        {kBlock, kData, 10, 3, {4, 4, 2, 0}},
        {kBlock, kData, 20, 6, {4, 4, 2, 4, 4, 2, 0}},
        {kBlock, kData, 21, 7, {4, 4, 2, 4, 4, 2, 1, 0}},
        {kBlock, kData, 23, 7, {4, 4, 2, 4, 4, 2, 3, 0}},
        // Blocks that datagrams fill exactly, and datagrams larger than a block.
        {8, 4, 16, 4, {4, 4, 4, 4, 0}},
        {8, 4, 13, 4, {4, 4, 4, 1, 0}},
        {3, 4, 7, 3, {3, 3, 1, 0}},
        {3, 4, 6, 2, {3, 3, 0}},
    };
    for (const Case& c : cases) {
        CReceiveWindow window(c.block, c.data);
        window.Shape(c.total);
        EXPECT_EQ(window.LastNumber(), c.last) << c.total;
        for (std::uint32_t number = 1; number <= c.lengths.size(); ++number)
            EXPECT_EQ(window.DataLength(number), c.lengths[number - 1]) << c.total << " #" << number;
    }
}

// Datagrams go to their places whatever their order; what came in a row is taken in one piece up to the
// end of its block, duplicates and lengths that do not fit are told apart, and the last datagram may run
// past the file's end.
TEST(ReceiveWindow, DatagramsInAnyOrderComeOutAsTheFileIsLaid)
{
    CReceiveWindow window(kBlock, kData);
    window.Shape(23);
    EXPECT_EQ(window.Enter(2, "efgh", 4), CReceiveWindow::Put::Taken);
    EXPECT_EQ(Taken(window), "");
    EXPECT_EQ(window.Enter(2, "efgh", 4), CReceiveWindow::Put::Duplicate);
    EXPECT_EQ(window.Enter(3, "ijk", 3), CReceiveWindow::Put::Refused);
    EXPECT_EQ(window.Enter(3, "ij", 2), CReceiveWindow::Put::Taken);
    EXPECT_EQ(window.Enter(4, "klmn", 4), CReceiveWindow::Put::Taken);
    EXPECT_EQ(window.Enter(9, "x", 1), CReceiveWindow::Put::Refused);
    EXPECT_EQ(window.Enter(1, "abcd", 4), CReceiveWindow::Put::Taken);
    EXPECT_EQ(Taken(window), "abcdefghij");
    EXPECT_EQ(window.NextExpected(), 4u);
    window.Written();
    EXPECT_EQ(window.Enter(1, "abcd", 4), CReceiveWindow::Put::Duplicate);
    EXPECT_EQ(Taken(window), "klmn");
    window.Written();
    EXPECT_EQ(window.Enter(7, "uvwXYZ", 6), CReceiveWindow::Put::Taken);
    EXPECT_EQ(window.Surplus(), 3u);
    EXPECT_EQ(window.Enter(6, "st", 2), CReceiveWindow::Put::Taken);
    EXPECT_EQ(window.Enter(5, "opqr", 4), CReceiveWindow::Put::Taken);
    EXPECT_EQ(Taken(window), "opqrst");
    window.Written();
    EXPECT_EQ(Taken(window), "uvw");
    window.Written();
    EXPECT_EQ(Taken(window), "");
    EXPECT_EQ(window.NextExpected(), 8u);
}

// The window holds a few blocks from the one being written: a datagram further ahead waits.
TEST(ReceiveWindow, DatagramsBeyondTheBlocksHeldWait)
{
    CReceiveWindow window(kBlock, kData);
    window.Shape(kBlock * (CReceiveWindow::kBlocks + 2));
    const std::uint32_t firstBeyond = 3 * CReceiveWindow::kBlocks + 1;
    EXPECT_EQ(window.Enter(firstBeyond, "abcd", 4), CReceiveWindow::Put::Beyond);
    EXPECT_EQ(window.Enter(firstBeyond - 1, "ab", 2), CReceiveWindow::Put::Taken);
    for (std::uint32_t number = 1; number <= 3; ++number)
        EXPECT_EQ(window.Enter(number, number == 3 ? "ab" : "abcd", number == 3 ? 2 : 4), CReceiveWindow::Put::Taken);
    EXPECT_EQ(Taken(window), "abcdabcdab");
    window.Written();
    EXPECT_EQ(window.Enter(firstBeyond, "abcd", 4), CReceiveWindow::Put::Taken);
}

// Blocks made ahead go to the file's full blocks, as many as the window keeps and the file has; the data
// entered into them comes out as it was laid.
TEST(ReceiveWindow, BlocksMadeAheadServeTheFirstDatagrams)
{
    struct Case {
        std::uint32_t total;
        std::size_t wanted;
    } cases[] = {
        {0, 0}, {kBlock - 1, 0}, {kBlock, 1}, {2 * kBlock + 5, 2}, {100 * kBlock, CReceiveWindow::kSpareBlocks},
    };
    for (const Case& c : cases) {
        CReceiveWindow window(kBlock, kData);
        window.Shape(c.total);
        EXPECT_EQ(window.SpareWanted(), c.wanted) << c.total;
        std::vector<LargeBlock> made = window.MakeSpare(c.wanted + 2);
        ASSERT_EQ(made.size(), c.wanted + 2);
        window.AddSpare(std::move(made));
        EXPECT_EQ(window.SpareWanted(), 0u) << c.total;
    }
    CReceiveWindow window(kBlock, kData);
    window.Shape(2 * kBlock);
    window.AddSpare(window.MakeSpare(window.SpareWanted()));
    for (std::uint32_t number : {4u, 6u, 5u, 1u, 3u, 2u})
        EXPECT_EQ(window.Enter(number, "abcd", window.DataLength(number)), CReceiveWindow::Put::Taken) << number;
    EXPECT_EQ(Taken(window), "abcdabcdab");
    window.Written();
    EXPECT_EQ(Taken(window), "abcdabcdab");
}

} // namespace
