#include "NumberedTable.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

struct TableCase {
    const char* name;
    // Numbers are drawn from a window of this width that moves on as the lowest ones leave.
    std::uint32_t spread;
    // One in this many numbers is kept long, as a lost datagram is until its repeat.
    int straggler;
};

class NumberedTableRuns : public ::testing::TestWithParam<TableCase> {};

// Random inserts, finds and erases agree with a map at every step, whether the numbers stay within the
// first ring or spread over many times its width.
TEST_P(NumberedTableRuns, AgreesWithAMap)
{
    const TableCase c = GetParam();
    NumberedTable<std::uint32_t> table;
    std::map<std::uint32_t, std::uint32_t> model;
    std::mt19937 random(c.spread);
    std::uint32_t base = 1;
    for (int step = 0; step < 200000; ++step) {
        const std::uint32_t number = base + random() % c.spread;
        switch (random() % 3) {
        case 0: {
            const auto [entry, added] = table.Insert(number);
            const bool fresh = model.count(number) == 0;
            ASSERT_EQ(added, fresh) << number;
            if (added)
                *entry = number * 3;
            model[number] = number * 3;
            break;
        }
        case 1: {
            const std::uint32_t* entry = table.Find(number);
            const auto found = model.find(number);
            ASSERT_EQ(entry != nullptr, found != model.end()) << number;
            if (entry)
                ASSERT_EQ(*entry, found->second);
            break;
        }
        default:
            table.Erase(number);
            model.erase(number);
            break;
        }
        ASSERT_EQ(table.Size(), model.size());
        if (step % 1000 != 999)
            continue;
        // The window moves on: what it leaves behind goes, all but the stragglers.
        base += c.spread / 4;
        for (auto it = model.begin(); it != model.end() && it->first < base;) {
            if (static_cast<int>(it->first % static_cast<std::uint32_t>(c.straggler)) == 0) {
                ++it;
                continue;
            }
            table.Erase(it->first);
            it = model.erase(it);
        }
        ASSERT_EQ(table.Size(), model.size());
    }
    for (const auto& [number, value] : model) {
        ASSERT_NE(table.Find(number), nullptr) << number;
        EXPECT_EQ(*table.Find(number), value);
    }
    table.Clear();
    EXPECT_EQ(table.Size(), 0u);
    EXPECT_EQ(table.Find(model.begin()->first), nullptr);
    EXPECT_TRUE(table.Insert(5).second);
}

INSTANTIATE_TEST_SUITE_P(
    Spreads, NumberedTableRuns,
    ::testing::Values(TableCase{"WithinTheRing", NumberedTable<std::uint32_t>::kInitialSlots / 2, 1 << 30},
                      TableCase{"WiderThanTheRing", 5 * NumberedTable<std::uint32_t>::kInitialSlots, 1 << 30},
                      TableCase{"WithStragglers", NumberedTable<std::uint32_t>::kInitialSlots, 97}),
    [](const ::testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

// An entry stays where it is while many more numbers come and go around it and the ring grows; an
// erased entry's memory is taken again by a later number.
TEST(NumberedTable, EntriesStayWhereTheyAreUntilErased)
{
    NumberedTable<std::uint32_t> table;
    std::uint32_t* kept = table.Insert(2).first;
    *kept = 222;
    for (std::uint32_t number = 3; number < 3 + 2 * NumberedTable<std::uint32_t>::kInitialSlots; ++number) {
        *table.Insert(number).first = number;
        if (number > 100)
            table.Erase(number - 97);
    }
    EXPECT_EQ(table.Find(2), kept);
    EXPECT_EQ(*kept, 222u);
    table.Erase(2);
    EXPECT_EQ(table.Insert(5 + 4 * NumberedTable<std::uint32_t>::kInitialSlots).first, kept);
}

} // namespace
