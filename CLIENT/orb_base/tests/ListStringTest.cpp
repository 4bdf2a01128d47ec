/*
 * Checks a doubly linked list and a set of C string and memory helpers. List nodes hold pointers
 * to the caller's data, and calls that change a list return its head, which must be assigned back
 * because the first node may have changed. The string tests fix the edge cases: null and empty
 * input, length limits, and edits that don't fit the buffer. Strings the helpers allocate are
 * released with _m2_free.
 */
#include "m2_alloc.h"
#include "m2_list.h"
#include "m2_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Sorting looks at key alone, while tag tells items with equal keys apart.
struct Item {
    int key;
    int tag;
};

// The keys in these tests are small, so the subtraction can't overflow.
int byKey(void* a, void* b)
{
    return static_cast<Item*>(a)->key - static_cast<Item*>(b)->key;
}

// Collects the tags in list order and checks the back links on the way. It has to be given the
// first node, whose prev must be null.
std::vector<int> tagsOf(m2_list* list)
{
    std::vector<int> tags;
    for (m2_list* n = list; n; n = n->next) {
        tags.push_back(static_cast<Item*>(n->data)->tag);
        if (n->next) {
            EXPECT_EQ(n->next->prev, n);
        }
    }
    if (list) {
        EXPECT_EQ(list->prev, nullptr);
    }
    return tags;
}

TEST(List, InsertPositionsAndRemoval)
{
    Item a{1, 1}, b{2, 2}, c{3, 3}, d{4, 4};
    m2_list* list = nullptr;
    list = m2_list_append(list, &b);
    list = m2_list_insert(list, &a, 0);
    // Position -1 appends. The list is then a, b, d, and position 2 below puts c before d.
    list = m2_list_insert(list, &d, -1);
    list = m2_list_insert(list, &c, 2);
    EXPECT_EQ(tagsOf(list), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(m2_list_length(list), 4);
    EXPECT_EQ(m2_list_index(list, &c), 2);
    EXPECT_EQ(m2_list_nth_data(list, 3), &d);
    EXPECT_EQ(m2_list_nth_data(list, 4), nullptr);
    list = m2_list_remove(list, &a, nullptr, nullptr);
    // With a gone, index 2 is d. No release callback is passed, as the items are on the stack.
    list = m2_list_nth_remove(list, 2, nullptr, nullptr);
    EXPECT_EQ(tagsOf(list), (std::vector<int>{2, 3}));
    // Given the last node, the call still finds the front of the list and puts a there.
    list = m2_list_insert_first(m2_list_last(list), &a);
    EXPECT_EQ(tagsOf(list), (std::vector<int>{1, 2, 3}));
    m2_list_destroy_all(m2_list_last(list), nullptr, nullptr);
}

TEST(List, InsertSortedPutsEqualElementFirst)
{
    Item one{1, 1}, two{2, 2}, twoAgain{2, 3}, three{3, 4};
    m2_list* list = nullptr;
    for (Item* i : {&three, &one, &two, &twoAgain})
        list = m2_list_insert_sorted(list, i, byKey);
    // twoAgain (tag 3) came later but stands before two (tag 2), because a new item goes ahead of
    // its equals.
    EXPECT_EQ(tagsOf(list), (std::vector<int>{1, 3, 2, 4}));
    m2_list_free_all(list, nullptr, nullptr);
}

TEST(List, BothSortsAreStable)
{
    std::vector<Item> items;
    const int keys[] = {5, 3, 9, 3, 1, 5, 7, 0, 3, 8, 2, 2};
    for (int i = 0; i < 12; ++i)
        items.push_back({keys[i], i});
    for (auto sorter : {m2_list_sort, m2_list_sort2}) {
        m2_list* list = nullptr;
        for (auto& item : items)
            list = m2_list_append(list, &item);
        list = sorter(list, byKey);
        // Tags are the original positions, so equal keys must show rising tags: key 3 gives 1, 3,
        // 8 and key 5 gives 0, 5.
        EXPECT_EQ(tagsOf(list), (std::vector<int>{7, 4, 10, 11, 1, 3, 8, 0, 5, 6, 9, 2}));
        m2_list_destroy_all(list, nullptr, nullptr);
    }
}

TEST(List, ReverseCopyConcatRemoveAll)
{
    Item a{0, 1}, b{0, 2};
    m2_list* list = nullptr;
    for (Item* i : {&a, &b, &a, &b, &a})
        list = m2_list_append(list, i);
    // The copy has its own nodes, so removing a from the list leaves all five in the copy.
    m2_list* copy = m2_list_copy(list);
    list = m2_list_remove_all(list, &a, nullptr, nullptr);
    EXPECT_EQ(tagsOf(list), (std::vector<int>{2, 2}));
    copy = m2_list_reverse(copy);
    copy = m2_list_nth_remove(copy, 0, nullptr, nullptr);
    EXPECT_EQ(tagsOf(copy), (std::vector<int>{2, 1, 2, 1}));
    // The copy's nodes now belong to list, 2 + 4 = 6, and one destroy ends them all.
    list = m2_list_concat(list, copy);
    EXPECT_EQ(m2_list_length(list), 6);
    int released = 0;
    // The callback runs once for each node, not once for each item: a and b are shared by six
    // nodes and it is called six times.
    m2_list_destroy_all(list, [](void*, void* user) { ++*static_cast<int*>(user); }, &released);
    EXPECT_EQ(released, 6);
}

TEST(Strings, CopyAlwaysTerminates)
{
    char dst[8];
    // Filled with x, so that a missing terminator would show in the comparison.
    std::memset(dst, 'x', sizeof dst);
    // The count leaves out the terminator: 3 characters take 4 bytes, and 7 is the most that dst
    // can hold.
    m2_strncpy(dst, "hello", 3);
    EXPECT_STREQ(dst, "hel");
    m2_strncpy(dst, nullptr, 3);
    EXPECT_STREQ(dst, "");
    m2_strncpy(dst, "hi", 7);
    EXPECT_STREQ(dst, "hi");
}

TEST(Strings, NullSafeHelpers)
{
    EXPECT_EQ(m2_strlen(nullptr), 0);
    EXPECT_EQ(m2_strcmp(nullptr, ""), 0);
    EXPECT_EQ(m2_strcmp("a", "b"), -1);
    // Bytes compare as unsigned, so 0xff is above "a".
    EXPECT_EQ(m2_strcmp("\xff", "a"), 1);
    EXPECT_EQ(m2_stricmp("ABC", "abc"), 0);
    const char* s = "Hello World";
    EXPECT_EQ(m2_strstr(s, ""), s);
    EXPECT_EQ(m2_strstr(nullptr, "a"), nullptr);
    EXPECT_EQ(m2_stristr(s, "WORLD"), s + 6);
    EXPECT_EQ(m2_strichr(s, 'w'), s + 6);
    EXPECT_EQ(m2_strchr("", 'a'), nullptr);
    // An empty key is not found, whereas m2_strstr finds an empty text at the start.
    EXPECT_EQ(m2_FindKey("", s), -1);
    EXPECT_EQ(m2_FindKey("World", s), 6);
    EXPECT_EQ(m2_strdup2("a", nullptr), nullptr);
}

TEST(Strings, AllocatingHelpers)
{
    char* d = m2_strndup("abcdef", 3);
    EXPECT_STREQ(d, "abc");
    _m2_free(d);
    d = m2_strdup3("a", "bc", "d");
    EXPECT_STREQ(d, "abcd");
    _m2_free(d);
    // Reverses just the first 4 characters, "abcd".
    d = m2_strreverse("abcdef", 4);
    EXPECT_STREQ(d, "dcba");
    _m2_free(d);
    EXPECT_EQ(m2_strreverse("", 4), nullptr);
    auto m = static_cast<char*>(m2_memdup("xy\0z", 4));
    // Compares 5 bytes, as the copy of 4 has a zero added after it.
    EXPECT_EQ(std::memcmp(m, "xy\0z\0", 5), 0);
    _m2_free(m);
}

TEST(Strings, ReplaceRespectsCapacity)
{
    char s[12] = "abcdef";
    // Puts four characters in place of the two at position 1, "bc".
    EXPECT_EQ(m2_strreplace(1, s, sizeof s, 2, "XYZW", 4), 1);
    EXPECT_STREQ(s, "aXYZWdef");
    EXPECT_EQ(m2_strreplace1(1, s, sizeof s, 4, "b"), 1);
    EXPECT_STREQ(s, "abdef");
    // 5 + 7 characters and the terminator need 13 bytes and s has 12, so it is left as it was.
    EXPECT_EQ(m2_strreplace(0, s, sizeof s, 0, "1234567", 7), 0);
    EXPECT_STREQ(s, "abdef");
    // One character follows position 4, so three can't be replaced; the call refuses and does not
    // shorten the count.
    EXPECT_EQ(m2_strreplace(4, s, sizeof s, 3, "x", 1), 0);

    char buf[10] = {'0', '1', '2', '3', '4'};
    // Here the numbers are a start and an end, not a start and a count: 1 to 3 covers "12", so
    // "34" stays. The result is the number of bytes put in.
    EXPECT_EQ(m2_memreplace(buf, 5, sizeof buf, 1, 3, "abc", 3), 3);
    EXPECT_EQ(std::string(buf, 6), "0abc34");
    // An end beyond the data is cut to its length, so everything from position 2 is replaced.
    EXPECT_EQ(m2_memreplace(buf, 6, sizeof buf, 2, 99, "Z", 1), 1);
    EXPECT_EQ(std::string(buf, 3), "0aZ");
    EXPECT_EQ(m2_memreplace(buf, 3, sizeof buf, 0, 0, "too-long-text", 13), 0);
}

TEST(Strings, DottedQuad)
{
    struct Case {
        const char* text;
        int ok;
        uint32_t value;
    };
    const Case cases[] = {
        {"10.0.0.1", 1, (10u << 24) + 1}, {"255.255.255.255", 1, 0xffffffffu},
        {"1.2.3", 0, 0}, {"1.2.3.256", 0, 0}, {"1.2.3.4a", 0, 0}, {"1..3.4", 0, 0}, {"", 0, 0},
    };
    for (const auto& c : cases) {
        uint32_t v = 0;
        EXPECT_EQ(m2_IP_to_32bits(&v, c.text), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(Strings, NumbersAndSortedSearch)
{
    // The smallest 64-bit number takes 20 characters with its sign, plus the terminator.
    char text[21];
    // Written as a subtraction because 9223372036854775808 itself doesn't fit a long long.
    m2_longlong_to_str(-9223372036854775807LL - 1, text, sizeof text);
    EXPECT_STREQ(text, "-9223372036854775808");
    EXPECT_EQ(m2_str_to_longlong("1234567890123"), 1234567890123LL);
    const int sorted[] = {1, 4, 9, 16, 25};
    // The comparison gets the array element first and the key second, and the array must be in
    // rising order.
    auto cmp = [](const void* e, const void* k) { return *static_cast<const int*>(e) - *static_cast<const int*>(k); };
    int key = 16, index = -1;
    EXPECT_EQ(m2_SortFind(sorted, sizeof(int), 5, &key, cmp, &index), 1);
    EXPECT_EQ(index, 3);
    key = 5;
    // 5 falls between 4 and 9 and is not found; the index may be null when it isn't wanted.
    EXPECT_EQ(m2_SortFind(sorted, sizeof(int), 5, &key, cmp, nullptr), 0);
}

} // namespace
