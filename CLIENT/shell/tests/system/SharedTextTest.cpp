/*
 * Pins down the exact results of small text helpers and of the user link list at their edges:
 * buffers one byte too small, null pointers, bounds in reverse order and GBK bytes that look like
 * separators. Most text helpers write into a buffer owned by the caller and take its size, so the
 * cases check both the return value and what is left in the buffer after a refusal. The list
 * helpers take ownership of their entries and put up with a null list.
 */
#include "GroupCode.h"
#include "TextHelpers.h"
#include "UserLinkList.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// A code is the major id followed by two digits for the minor one, so 12345 and 7 give "1234507"
// and the returned length is 7.
TEST(GroupCodeTest, MinorIdIsTwoDigitsAndSplitIsTheInverse)
{
    char code[32];
    EXPECT_EQ(FormatGroupCode(12345, 7, code, sizeof code), 7);
    EXPECT_STREQ(code, "1234507");
    EXPECT_EQ(FormatGroupCode(12345, 23, code, sizeof code), 7);
    EXPECT_STREQ(code, "1234523");
    // Seven characters need eight bytes. With seven the call returns 0 and empties the buffer, so
    // no cut-off code is left behind.
    EXPECT_EQ(FormatGroupCode(12345, 23, code, 7), 0) << "no room for the terminator";
    EXPECT_STREQ(code, "");

    char major[16];
    char minor[4];
    // The last two characters are the minor part and the rest is the major one, so three
    // characters are the least that can be split.
    ASSERT_TRUE(SplitGroupCode("123", major, sizeof major, minor, sizeof minor));
    EXPECT_STREQ(major, "1");
    EXPECT_STREQ(minor, "23");
    ASSERT_TRUE(SplitGroupCode("1234507", major, sizeof major, minor, sizeof minor));
    EXPECT_STREQ(major, "12345");
    EXPECT_STREQ(minor, "07");
    EXPECT_FALSE(SplitGroupCode("12", major, sizeof major, minor, sizeof minor));
    EXPECT_FALSE(SplitGroupCode("", major, sizeof major, minor, sizeof minor));
    // "12345" needs six bytes with its terminator and gets five.
    EXPECT_FALSE(SplitGroupCode("1234507", major, 5, minor, sizeof minor)) << "major part does not fit";
}

TEST(FileNameFromPathTest, NameAfterTheLastSeparatorOfEitherKind)
{
    struct Case {
        const char* path;
        bool ok;
        const char* name;
    };
    const Case cases[] = {
        {"C:\\Users\\1000\\image\\a.gif", true, "a.gif"},
        {"/home/u/Users/1000/image/b.jpg", true, "b.jpg"},
        {"mixed/path\\c.bmp", true, "c.bmp"},
        {"ends\\", true, ""},
        {"no separator", false, "untouched"},
        // 0xD7 0x5C is one GBK character: its second byte is not a separator.
        {"dir\\\xd7\x5c.txt", true, "\xd7\x5c.txt"},
        {"\xd7\x5c", false, "untouched"},
    };
    for (const Case& c : cases) {
        // Filled before each call, so the cases without a separator can show that a refusal leaves
        // the buffer alone.
        char name[64] = "untouched";
        EXPECT_EQ(GetFileNameFromPath(c.path, name, sizeof name), c.ok) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
    }
    char small[4] = "xyz";
    // "long.txt" needs nine bytes and the buffer has four, so the call fails.
    EXPECT_FALSE(GetFileNameFromPath("a/long.txt", small, sizeof small));
}

TEST(TextHelpersTest, HostNamesSizesAndPhoneNumbers)
{
    // A host name needs a dot with something on both sides, and a null pointer is simply not a
    // host name.
    EXPECT_FALSE(LooksLikeHostName(".abc"));
    EXPECT_FALSE(LooksLikeHostName("abc."));
    EXPECT_FALSE(LooksLikeHostName("abc"));
    EXPECT_FALSE(LooksLikeHostName(nullptr));
    EXPECT_TRUE(LooksLikeHostName("a.b"));

    char size[32];
    FormatByteSize(1023, size, sizeof size);
    EXPECT_STREQ(size, "1023 \xd7\xd6\xbd\xda");
    FormatByteSize(1024, size, sizeof size);
    EXPECT_STREQ(size, "1.0 KB");
    // One byte short of a megabyte. The unit is chosen before rounding, so 1023.999 KB is printed
    // as 1024.0 KB and not as 1.0 MB.
    FormatByteSize(1048575, size, sizeof size);
    EXPECT_STREQ(size, "1024.0 KB");
    FormatByteSize(1048576, size, sizeof size);
    EXPECT_STREQ(size, "1.0 MB");
    // The LL suffix makes the product 64 bits wide, since three gigabytes do not fit an int. Half
    // of it is 1.5 GB.
    FormatByteSize(3LL * 1024 * 1024 * 1024 / 2, size, sizeof size);
    EXPECT_STREQ(size, "1.5 GB");

    // One leading sign is accepted, but a dash between the digits is not. Two digits are too few
    // and twenty are too many.
    EXPECT_TRUE(IsValidPhoneNumber("-13912345678"));
    EXPECT_TRUE(IsValidPhoneNumber("+8613912345678"));
    EXPECT_FALSE(IsValidPhoneNumber("12"));
    EXPECT_FALSE(IsValidPhoneNumber("139-1234"));
    EXPECT_FALSE(IsValidPhoneNumber("12345678901234567890"));
}

TEST(TextHelpersTest, FindNoCaseLooksOnlyAtTheCountedPrefix)
{
    EXPECT_EQ(FindNoCase("Hello World", "WORLD"), 6);
    EXPECT_EQ(FindNoCase("Hello", ""), 0);
    EXPECT_EQ(FindNoCase("abc", "abcd"), -1);
    EXPECT_EQ(FindNoCase("abc", "x"), -1);
    // The needle starts at 203, past the part that is searched. In the last check it starts at 197
    // and ends at 203, and is still found.
    const std::string longText = std::string(203, 'a') + "needle";
    EXPECT_EQ(FindNoCase(longText.c_str(), "needle"), -1);
    EXPECT_EQ(FindNoCase((std::string(197, 'a') + "needle").c_str(), "NEEDLE"), 197);
}

TEST(TextHelpersTest, RandomInRangeStaysBelowTheLargerBound)
{
    EXPECT_EQ(RandomInRange(5, 5), 5);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        // The bounds are given in reverse order. The smaller one is included and the larger is
        // not, which leaves the six values 3 to 8.
        const int v = RandomInRange(9, 3);
        ASSERT_GE(v, 3);
        ASSERT_LE(v, 8);
        seen.insert(v);
    }
    // With 2000 draws over six values, a missing one points to a wrong range and hardly to chance.
    EXPECT_EQ(seen.size(), 6u);
}

TEST(TextHelpersTest, NoticeKindTextsAndThePasswordFormOfLinks)
{
    char text[64] = "keep";
    // A kind without a text returns false and leaves the buffer as it was.
    EXPECT_FALSE(NoticeKindText(6, text, sizeof text));
    EXPECT_STREQ(text, "keep");
    ASSERT_TRUE(NoticeKindText(9, text, sizeof text));
    EXPECT_STREQ(text, "\xcf\xb5\xcd\xb3\xb9\xe3\xb2\xa5"); // 系统广播 in GBK

    char encoded[8];
    EncodeWebPassword(encoded, sizeof encoded, "secret");
    EXPECT_STREQ(encoded, "secret");
    int w = 0;
    int h = 0;
    EXPECT_TRUE(GetDefaultVideoSize(&w, &h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
}

TEST(UserLinkListTest, AddFindRemoveAndFree)
{
    std::mutex lock;
    UserLinkList list;
    SafeListAddTail(&list, std::make_unique<UserLinkEntry>(UserLinkEntry{1001, 5}));
    SafeListAddTail(&list, std::make_unique<UserLinkEntry>(UserLinkEntry{1002, 6}));
    SafeListAddTail(&list, std::make_unique<UserLinkEntry>(UserLinkEntry{1001, 7}));
    // A null entry is not stored and a null list is ignored, so three entries remain from five
    // calls.
    SafeListAddTail(&list, nullptr);
    SafeListAddTail(nullptr, std::make_unique<UserLinkEntry>());
    ASSERT_EQ(list.size(), 3u);
    ASSERT_NE(FindListItemByKey(&list, 1001), nullptr);
    EXPECT_EQ(FindListItemByKey(&list, 1001)->tick, 5u);
    EXPECT_EQ(FindListItemByKey(&list, 999), nullptr);
    EXPECT_EQ(FindListItemByKey(nullptr, 1001), nullptr);

    // Two entries share the key 1001. The one added first, with tick 5, goes, and the one with
    // tick 7 is then found under the same key.
    RemoveUserLinkEntry(&list, 1001, lock);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(FindListItemByKey(&list, 1001)->tick, 7u) << "only the first match goes";
    RemoveUserLinkEntry(&list, 4242, lock);
    RemoveUserLinkEntry(nullptr, 1001, lock);
    EXPECT_EQ(list.size(), 2u);
    // This frees the entries and empties the list, while the list object itself stays with the
    // caller.
    FreePtrList(&list);
    EXPECT_TRUE(list.empty());
    FreePtrList(nullptr);
}

} // namespace
