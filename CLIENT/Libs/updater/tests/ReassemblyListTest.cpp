/*
 * Feeds single fragments to a reassembly list and checks the result, the rebuilt message and the
 * count and bytes still pending. A fragment finds its entry by sender address and port and by the
 * user id and number in its header, so the tests vary these to reach an old entry or open a new
 * one. Time comes from a fake clock, which lets entries expire without waiting.
 */
#include "ReassemblyList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace updater;

namespace {

// The returned source keeps a pointer to this object, so each test declares its clock before the
// list that reads it.
struct FakeClock {
    uint32_t now = 1000;
    TickSource Source()
    {
        return [this] { return now; };
    }
};

// With the default number and user, two calls describe fragments of the same message; a test
// passes another number to start a separate one.
DatagramHeader Header(uint8_t count, uint8_t index, uint32_t number = 42, uint32_t user = 7)
{
    DatagramHeader h;
    h.kind = 0;
    h.userId = user;
    h.messageNumber = number;
    h.fragmentCount = count;
    h.fragmentIndex = index;
    return h;
}

std::vector<uint8_t> Fragment(uint8_t fill, size_t size = kMaxFragmentData)
{
    return std::vector<uint8_t>(size, fill);
}

constexpr uint32_t kAddress = 0x0100007F;
constexpr uint16_t kPort = 4000;

} // namespace

TEST(ReassemblyList, OutOfOrderFragmentsComeTogetherInIndexOrder)
{
    FakeClock clock;
    TReassemblyList list(clock.Source());
    std::vector<uint8_t> message;
    // The last fragment, the only one that may be short, comes first, before the list has seen a
    // full one.
    const auto last = Fragment(3, 10);
    EXPECT_EQ(list.AddFragment(kAddress, kPort, Header(3, 2), last.data(), last.size(), message),
              TReassemblyList::Result::Incomplete);
    const auto first = Fragment(1);
    EXPECT_EQ(list.AddFragment(kAddress, kPort, Header(3, 0), first.data(), first.size(), message),
              TReassemblyList::Result::Incomplete);
    // A repeated fragment changes nothing.
    EXPECT_EQ(list.AddFragment(kAddress, kPort, Header(3, 0), first.data(), first.size(), message),
              TReassemblyList::Result::Incomplete);
    const auto middle = Fragment(2);
    ASSERT_EQ(list.AddFragment(kAddress, kPort, Header(3, 1), middle.data(), middle.size(), message),
              TReassemblyList::Result::Complete);
    // Two full fragments and the 10 bytes of the last one; the repeated first fragment adds
    // nothing.
    ASSERT_EQ(message.size(), 2 * kMaxFragmentData + 10);
    EXPECT_EQ(message[0], 1);
    EXPECT_EQ(message[kMaxFragmentData], 2);
    EXPECT_EQ(message.back(), 3);
    EXPECT_EQ(list.PendingCount(), 0u);
    EXPECT_EQ(list.PendingBytes(), 0u);
}

TEST(ReassemblyList, UnfinishedMessageExpiresAfterThirtySeconds)
{
    FakeClock clock;
    TReassemblyList list(clock.Source());
    std::vector<uint8_t> message;
    const auto first = Fragment(1);
    list.AddFragment(kAddress, kPort, Header(2, 0), first.data(), first.size(), message);
    // One millisecond before the limit the first message is still held, so the second one makes
    // two.
    clock.now += TReassemblyList::kLifetimeMs - 1;
    const auto other = Fragment(9);
    list.AddFragment(kAddress, kPort, Header(2, 0, 43), other.data(), other.size(), message);
    EXPECT_EQ(list.PendingCount(), 2u);

    clock.now += 1;
    const auto last = Fragment(2, 5);
    // The first message expired at this search, so its last fragment starts a new entry.
    EXPECT_EQ(list.AddFragment(kAddress, kPort, Header(2, 1), last.data(), last.size(), message),
              TReassemblyList::Result::Incomplete);
    // Message 43, now 1 ms old, and the new entry for message 42, which holds only its fragment 1.
    EXPECT_EQ(list.PendingCount(), 2u);
}

TEST(ReassemblyList, InconsistentFragmentsAreRefused)
{
    FakeClock clock;
    TReassemblyList list(clock.Source());
    std::vector<uint8_t> message;
    const auto full = Fragment(1);
    // Opens message 42 with three fragments; the cases that keep this number are measured against
    // it.
    ASSERT_EQ(list.AddFragment(kAddress, kPort, Header(3, 0), full.data(), full.size(), message),
              TReassemblyList::Result::Incomplete);

    struct Case {
        const char* what;
        uint32_t address;
        uint16_t port;
        DatagramHeader header;
        size_t size;
    };
    // The case with number 50 has no entry yet, so its refusal cannot come from a clash with
    // message 42.
    const Case cases[] = {
        { "other count", kAddress, kPort, Header(4, 1), kMaxFragmentData },
        { "short middle fragment", kAddress, kPort, Header(3, 1), 100 },
        { "index beyond count", kAddress, kPort, Header(3, 3), 10 },
        { "single fragment", kAddress, kPort, Header(1, 0), 10 },
        { "nine fragments", kAddress, kPort, Header(9, 0), kMaxFragmentData },
        { "eight full fragments", kAddress, kPort, Header(8, 7, 50), kMaxFragmentData },
        { "empty fragment", kAddress, kPort, Header(3, 2), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // At least one byte is allocated so that data() points at real storage; the list is still
        // told the size of the case, 0 for the empty one.
        const auto data = Fragment(5, std::max<size_t>(c.size, 1));
        EXPECT_EQ(list.AddFragment(c.address, c.port, c.header, data.data(), c.size, message),
                  TReassemblyList::Result::Refused);
    }
    // Another sender using the same user id and number does not feed our entry; it gets its own.
    const auto middle = Fragment(2);
    EXPECT_EQ(list.AddFragment(kAddress, kPort + 1, Header(3, 1), middle.data(), middle.size(), message),
              TReassemblyList::Result::Incomplete);
    // Message 42 and the other port's entry: no refused fragment left an entry behind, not even
    // the one numbered 50.
    EXPECT_EQ(list.PendingCount(), 2u);
}

TEST(ReassemblyList, HostileFragmentFloodIsCapped)
{
    FakeClock clock;
    // Limits of 16 entries and 65,536 bytes, small enough for the loop to run into them.
    TReassemblyList list(clock.Source(), 16, 64 * 1024);
    std::vector<uint8_t> message;
    const auto data = Fragment(1);
    size_t refused = 0;
    for (uint32_t n = 1; n <= 1000; ++n) {
        if (list.AddFragment(kAddress, kPort, Header(8, 0, n), data.data(), data.size(), message)
            == TReassemblyList::Result::Refused)
            ++refused;
        ASSERT_LE(list.PendingBytes(), 64u * 1024);
        ASSERT_LE(list.PendingCount(), 16u);
    }
    // The byte limit is reached before the entry limit. If all entries count alike, six fit and a
    // seventh does not, so each is charged more than 9,362 and at most 10,922 bytes.
    EXPECT_EQ(list.PendingCount(), 6u);
    // 1000 - 6: a full list turns newcomers away and does not drop older entries for them.
    EXPECT_EQ(refused, 994u);

    // Once the flood expires there is room again.
    clock.now += TReassemblyList::kLifetimeMs;
    EXPECT_EQ(list.AddFragment(kAddress, kPort, Header(2, 0, 5000), data.data(), data.size(), message),
              TReassemblyList::Result::Incomplete);
    // All six old entries are gone, and only message 5000 is pending.
    EXPECT_EQ(list.PendingCount(), 1u);
}
