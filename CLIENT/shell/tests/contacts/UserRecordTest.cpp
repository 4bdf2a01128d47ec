/*
 * Pins down how a contact record stores text in fixed-width fields, owns its optional remark,
 * picks a display name and fills an info block, and how a keyed list of plain pointers treats
 * repeated keys. The cases share no fixture or state: each builds its own records or list, so they
 * can run in any order. Text goes in through SetRecordText, which cuts it to the field, and is
 * read back as a C string or through RecordText.
 */
#include "KeyedPtrList.h"
#include "UserRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(UserRecord, NewRecordHoldsCreationValues)
{
    const UserRecord record;
    EXPECT_EQ(record.recordFlag, 1);
    EXPECT_EQ(record.uid, 1000u);
    EXPECT_EQ(record.utype, 1u);
    EXPECT_EQ(record.presenceClass, kPresenceLoggedOut);
    EXPECT_FALSE(record.IsOnline());
    EXPECT_EQ(record.remark, nullptr);
    EXPECT_EQ(record.treeItem, nullptr);
    EXPECT_STREQ(record.nick, "");
    EXPECT_STREQ(record.intro, "");
}

TEST(UserRecord, CopiesOwnTheirRemark)
{
    UserRecord record;
    record.uid = 2001;
    record.remark = std::make_unique<ContactRemarkRecord>();
    SetRecordText(record.remark->name, "first");
    // The copy must get a remark record of its own; if both shared one, writing "second" would
    // also change the original.
    UserRecord copy = record;
    SetRecordText(copy.remark->name, "second");
    EXPECT_STREQ(record.remark->name, "first");
    EXPECT_STREQ(copy.remark->name, "second");
    EXPECT_EQ(copy.uid, 2001u);

    UserRecord plain;
    // Assigning from a record without a remark must clear the target's old one, while the first
    // record keeps its own.
    copy = plain;
    EXPECT_EQ(copy.remark, nullptr);
    EXPECT_STREQ(record.remark->name, "first");
}

TEST(UserRecord, OnlineBelowHiddenClass)
{
    UserRecord record;
    // The comma expression sets the class before asking, so the one record serves each value.
    for (std::uint32_t cls : {0u, 1u})
        EXPECT_TRUE((record.presenceClass = cls, record.IsOnline())) << cls;
    for (std::uint32_t cls : {2u, 3u})
        EXPECT_FALSE((record.presenceClass = cls, record.IsOnline())) << cls;
}

TEST(UserRecord, SetRecordTextCutsGbkSafely)
{
    UserRecord record;
    // "新组" is two two-byte characters; a 4-byte width keeps only the first one.
    char narrow[4];
    // One of the four bytes goes to the terminator. Of the three left, the third would hold half
    // of the second character, so the cut falls back to 2, which is also the returned length.
    EXPECT_EQ(SetRecordText(narrow, "\xD0\xC2\xD7\xE9"), 2u);
    EXPECT_STREQ(narrow, "\xD0\xC2");
    const std::string longText(200, 'a');
    EXPECT_EQ(SetRecordText(record.nick, longText), 64u);
    EXPECT_EQ(RecordText(record.nick), std::string(64, 'a'));
}

// One row of the naming rule. A null remarkName and an empty one differ: the first leaves the
// record without a remark, the second gives it a remark with no name.
struct DisplayNameCase {
    const char* remarkName; // null: no remark record
    const char* signName;
    const char* nick;
    const char* expected;
};

TEST(UserRecord, DisplayNameRule)
{
    // The first non-empty text wins, in the order remark name, signName, nick; with all three
    // empty the uid is written in decimal, here 123456.
    const std::vector<DisplayNameCase> cases = {
        {"Remark", "Sign", "Nick", "Remark"},
        {"", "Sign", "Nick", "Sign"},
        {nullptr, "Sign", "Nick", "Sign"},
        {nullptr, "", "Nick", "Nick"},
        {"", "", "", "123456"},
        {nullptr, "", "", "123456"},
    };
    for (const auto& c : cases) {
        UserRecord record;
        record.uid = 123456;
        if (c.remarkName != nullptr) {
            record.remark = std::make_unique<ContactRemarkRecord>();
            SetRecordText(record.remark->name, c.remarkName);
        }
        SetRecordText(record.signName, c.signName);
        SetRecordText(record.nick, c.nick);
        EXPECT_EQ(GetUserDisplayName(&record), c.expected);
        UidDigits digits;
        EXPECT_EQ(UserDisplayNameView(record, digits), c.expected);
        // Room for the 64 bytes a nick can hold plus the terminator; the returned length leaves
        // the terminator out.
        char out[65];
        EXPECT_EQ(GetUserDisplayName(&record, out, sizeof out), std::strlen(c.expected));
        EXPECT_STREQ(out, c.expected);
    }
    EXPECT_EQ(GetUserDisplayName(nullptr), "");
    UserRecord widest;
    // The largest 32-bit uid needs ten digits, the longest number UidDigits has to take.
    widest.uid = 4294967295u;
    UidDigits digits;
    EXPECT_EQ(UserDisplayNameView(widest, digits), "4294967295");
}

TEST(UserRecord, DisplayNameRespectsSmallBuffer)
{
    UserRecord record;
    SetRecordText(record.nick, "\xD0\xC2\xD7\xE9"); // two GBK characters
    // Filled with 'x' so that the string check passes only if the call writes the terminator
    // itself.
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(GetUserDisplayName(&record, out, sizeof out), 2u);
    EXPECT_STREQ(out, "\xD0\xC2");
}

TEST(UserRecord, CopyContactRemarkCopiesAllTextsAndIgnoresNull)
{
    ContactRemarkRecord src;
    src.uid = 2001;
    SetRecordText(src.nick, "n");
    SetRecordText(src.name, "remark");
    SetRecordText(src.other, std::string(256, 'o'));
    ContactRemarkRecord dst;
    CopyContactRemark(&dst, &src);
    EXPECT_EQ(dst.uid, 2001u);
    EXPECT_STREQ(dst.name, "remark");
    EXPECT_EQ(RecordText(dst.other).size(), 256u);
    // A null on either side makes the call do nothing, so dst still holds the "n" copied before.
    CopyContactRemark(nullptr, &src);
    CopyContactRemark(&dst, nullptr);
    EXPECT_STREQ(dst.nick, "n");
}

TEST(UserRecord, UserInfoBlockCopiesRecordAndNeverThePassword)
{
    UserRecord record;
    record.uid = 30001;
    // Set so that the empty extraText expected below shows the field was left out, not that there
    // was nothing to copy.
    SetRecordText(record.extraText, "secret");
    SetRecordText(record.nick, "Nick");
    SetRecordText(record.signName, "Sign");
    SetRecordText(record.signContent, "Motto");
    SetRecordText(record.company, "Co");
    SetRecordText(record.intro, std::string(300, 'i'));
    record.gender = 1;
    record.portrait = 17;
    record.udpPort = 4000;
    record.maxGSM = 9;
    record.utype = 3;

    UserInfoBlock block;
    BuildUserInfoBlock(&block, &record, "http://example.invalid/u/30001");
    EXPECT_EQ(block.uid, 30001u);
    EXPECT_EQ(block.uid2, 30001u);
    EXPECT_STREQ(block.profile.extraText, "");
    EXPECT_STREQ(block.profile.nick, "Nick");
    EXPECT_STREQ(block.profile.company, "Co");
    EXPECT_EQ(RecordText(block.profile.intro).size(), 300u);
    EXPECT_EQ(block.profile.gender, 1);
    EXPECT_EQ(block.profile.portrait, 17);
    EXPECT_EQ(block.profile.udpPort, 4000u);
    EXPECT_EQ(block.profile.maxGSM, 9);
    EXPECT_EQ(block.profile.utype, 3u);
    EXPECT_STREQ(block.nick, "Nick");
    EXPECT_STREQ(block.signName, "Sign");
    EXPECT_STREQ(block.signContent, "Motto");
    EXPECT_STREQ(block.pageAddress, "http://example.invalid/u/30001");

    // A null record leaves the block as the previous call filled it.
    BuildUserInfoBlock(&block, nullptr, "x");
    EXPECT_EQ(block.uid, 30001u);
}

TEST(KeyedPtrList, AddFindRemove)
{
    int first = 1;
    int second = 2;
    int other = 3;
    KeyedPtrList<int> list;
    EXPECT_EQ(KeyedListFind(&list, 5), nullptr);

    KeyedPtrEntry<int>* entry = KeyedListAdd(&list, 5, &first, kKeyedKindChat);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->key, 5u);
    EXPECT_EQ(entry->kind, kKeyedKindChat);
    // A repeated key is added as a second entry, and a lookup returns the one added first.
    KeyedListAdd(&list, 5, &second, kKeyedKindOther);
    KeyedListAdd(&list, 6, &other, kKeyedKindOther);
    EXPECT_EQ(KeyedListFind(&list, 5), &first);

    // Removes just the first entry under the key, which uncovers &second. The list does not own
    // what it points to, so the int itself stays untouched.
    KeyedListRemove(&list, 5);
    EXPECT_EQ(KeyedListFind(&list, 5), &second);
    EXPECT_EQ(first, 1);
    // An unknown key changes nothing: &second under 5 and &other under 6 remain.
    KeyedListRemove(&list, 42);
    EXPECT_EQ(list.size(), 2u);
    KeyedListRemove(&list, 5);
    KeyedListRemove(&list, 6);
    EXPECT_TRUE(list.empty());
}

} // namespace
