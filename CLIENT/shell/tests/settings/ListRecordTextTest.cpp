/*
 * Checks the conversion between UserRecord objects and the quoted command texts that carry them,
 * such as LST for users and GRP for groups. Records are built into text, read back by the contact,
 * black and stranger readers, and written into an existing text by WriteUserFields. The expected
 * texts are compared byte for byte, so key order, quoting and the closing newline are part of what
 * is fixed here. Further tests cover the trimming of the stranger list and the reading of contact
 * remarks and login names.
 */
#include "ListRecordText.h"

#include "CommandMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "新组" and "张三" in GBK.
const char kGbkGroup[] = "\xD0\xC2\xD7\xE9";
const char kGbkName[] = "\xD5\xC5\xC8\xFD";

// Takes any builder with the shared record signature and returns its text as a std::string for
// comparison. BuildStrangerText needs only a uid and therefore has its own helper.
std::string Built(int (*build)(const UserRecord*, char*, std::size_t), const UserRecord& record)
{
    char text[kListTextSize];
    EXPECT_EQ(build(&record, text, sizeof text), 1);
    return text;
}

std::string StrangerText(std::uint32_t uid)
{
    char text[kListTextSize];
    EXPECT_EQ(BuildStrangerText(uid, text, sizeof text), 1);
    return text;
}

// The apostrophe in the intro exercises quoting, and the GBK nick exercises bytes above 0x7F.
// Tests that rebuild the text depend on these exact values through kFullContactText.
UserRecord FullContact()
{
    UserRecord r;
    r.uid = 2001;
    SetRecordText(r.group, "Friends");
    SetRecordText(r.nick, kGbkName);
    SetRecordText(r.name, "Name");
    r.portrait = 5;
    r.gender = 1;
    SetRecordText(r.birth, "19800101");
    r.country = 86;
    r.province = 11;
    SetRecordText(r.city, "City");
    r.constell = 3;
    r.marry = 1;
    r.profes = 2;
    SetRecordText(r.address, "Addr");
    SetRecordText(r.homepage, "http://h");
    SetRecordText(r.email, "e@x");
    SetRecordText(r.mobile, "138");
    SetRecordText(r.phone, "010");
    SetRecordText(r.intro, "it's");
    r.blood = 2;
    r.netsec = 0;
    r.infosec = 1;
    SetRecordText(r.company, "Co");
    return r;
}

// An apostrophe inside a value is doubled, so it's becomes 'it''s'. The company travels under the
// key UClass and comes last.
const std::string kFullContactText = std::string("LST -tid 'mem_add' -uid '2001' -total '1' -group 'Friends' -nick '") + kGbkName +
                                     "' -name 'Name' -portrait '5' -gender '1' -birth '19800101' -country '86' "
                                     "-province '11' -city 'City' -constell '3' -marry '1' -profes '2' -address 'Addr' "
                                     "-homepage 'http://h' -email 'e@x' -mobile '138' -phone '010' -intro 'it''s' "
                                     "-blood '2' -netsec '0' -infosec '1' -UClass 'Co'\n";

// A stranger is known only by uid, which is also used as nick and name. Address, homepage, email
// and intro hold one space, while city, mobile and phone are empty.
const std::string kStranger5001 =
    "LST -tid 'lst_unknown' -uid '5001' -total '1' -number '1' -group '' -nick '5001' -name '5001' "
    "-portrait '0' -gender '0' -province '0' -city '' -constell '0' -marry '0' -country '0' -profes '0' "
    "-address ' ' -homepage ' ' -email ' ' -mobile '' -phone '' -intro ' ' -blood '0' -netsec '0' -infosec '0'\n";

// A kind other than 0 or 1 gives "unknown", shown here with 2 and with a negative value.
TEST(ListRecordText, ListNamesByKind)
{
    EXPECT_STREQ(ListNameOfKind(0), "contact");
    EXPECT_STREQ(ListNameOfKind(1), "black");
    EXPECT_STREQ(ListNameOfKind(2), "unknown");
    EXPECT_STREQ(ListNameOfKind(-1), "unknown");
}

// BuildStoredRecordText chooses the layout from the record itself: uid 2001 gives the same text as
// BuildUserText, uid 250 the same as BuildGroupText. In a group text the -group value comes from
// the record's nick, not from its group field.
TEST(ListRecordText, TextLayouts)
{
    EXPECT_EQ(Built(BuildUserText, FullContact()), kFullContactText);
    EXPECT_EQ(Built(BuildStoredRecordText, FullContact()), kFullContactText);

    UserRecord group;
    group.uid = 250;
    SetRecordText(group.nick, kGbkGroup);
    const std::string groupText = std::string("GRP -tid 'grp_add' -uid '250' -total '1' -group '") + kGbkGroup + "'\n";
    EXPECT_EQ(Built(BuildGroupText, group), groupText);
    EXPECT_EQ(Built(BuildStoredRecordText, group), groupText);

    EXPECT_EQ(StrangerText(5001), kStranger5001);
}

TEST(ListRecordText, EmptyRecordWritesEmptyTextsAndZeros)
{
    UserRecord r;
    // The largest 32-bit uid must be written unsigned; a signed conversion would print -1.
    r.uid = 4294967295u;
    const std::string text = Built(BuildUserText, r);
    // 64 is the length of the expected prefix, up to and including the space after -nick.
    EXPECT_EQ(text.substr(0, 64), "LST -tid 'mem_add' -uid '4294967295' -total '1' -group '' -nick ");
    EXPECT_NE(text.find("-gender '0' -birth '' -country '0'"), std::string::npos);
    EXPECT_NE(text.find("-infosec '0' -UClass ''\n"), std::string::npos);
}

TEST(ListRecordText, WritersRefuseBuffersTooSmallForTheCommand)
{
    // Three bytes cannot hold even the command word "LST" or "GRP" with its terminating zero.
    char tiny[3];
    const UserRecord r = FullContact();
    EXPECT_EQ(BuildUserText(&r, tiny, sizeof tiny), 0);
    EXPECT_EQ(BuildGroupText(&r, tiny, sizeof tiny), 0);
    EXPECT_EQ(BuildStrangerText(1, tiny, sizeof tiny), 0);
    EXPECT_EQ(BuildUserText(nullptr, tiny, sizeof tiny), 0);
}

// A field too long for the space left is dropped with its key instead of being cut, since a cut
// would leave an unclosed quote. The result must still pass as a complete message that ends at its
// last byte, and -phone, written just before -intro, must survive.
TEST(ListRecordText, FieldsThatDoNotFitAreLeftOutWhole)
{
    UserRecord r = FullContact();
    SetRecordText(r.intro, std::string(300, 'i'));
    char text[300];
    ASSERT_EQ(BuildUserText(&r, text, sizeof text), 1);
    const std::string built = text;
    int fields = 0;
    int length = 0;
    EXPECT_EQ(CommandMessageCheck(text, static_cast<int>(built.size()), &fields, &length), CMD_MSG_CHECK_COMPLETE);
    EXPECT_EQ(static_cast<std::size_t>(length), built.size());
    EXPECT_EQ(built.find("-intro"), std::string::npos);
    EXPECT_NE(built.find("-phone '010'"), std::string::npos);
}

// Building, reading and building again must give the same bytes with both readers. The uid is set
// on the empty record first because the readers accept a text only for the record's own uid.
TEST(ListRecordText, UserTextRoundTripsByteForByte)
{
    UserRecord original = FullContact();
    // With 86 the second build would write 0 and the comparison would fail.
    original.country = 0; // written but never read back
    const std::string text = Built(BuildUserText, original);

    for (int black = 0; black < 2; ++black) {
        UserRecord back;
        back.uid = 2001;
        const int taken = black ? ReadBlackFields(&back, text.c_str()) : ReadContactFields(&back, text.c_str(), 10000);
        ASSERT_EQ(taken, 1);
        EXPECT_EQ(Built(BuildUserText, back), text) << "black " << black;
    }
}

// Province, the key next to country in the text, is read, which shows that the reader got past the
// country and left it at 0.
TEST(ListRecordText, CountryIsNotReadBack)
{
    const std::string text = Built(BuildUserText, FullContact());
    UserRecord back;
    back.uid = 2001;
    ASSERT_EQ(ReadContactFields(&back, text.c_str(), 10000), 1);
    EXPECT_EQ(back.country, 0);
    EXPECT_EQ(back.province, 11);
}

// The text has no -status, so the status stays empty and the presence class is logged out.
// Rebuilding needs just the uid, as nick and name are derived from it.
TEST(ListRecordText, StrangerTextRoundTrips)
{
    const std::string text = StrangerText(5001);
    auto record = ReadStrangerRecord(text.c_str());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->uid, 5001u);
    EXPECT_STREQ(record->nick, "5001");
    EXPECT_STREQ(record->name, "5001");
    EXPECT_STREQ(record->address, " ");
    EXPECT_STREQ(record->intro, " ");
    EXPECT_STREQ(record->status, "");
    EXPECT_EQ(record->presenceClass, kPresenceLoggedOut);
    EXPECT_EQ(StrangerText(record->uid), text);
}

// recordUid is put into the record before reading; the two results are the return values expected
// from the contact reader and the black reader for the same text.
struct ReadCase {
    const char* name;
    const char* text;
    std::uint32_t recordUid;
    int contactResult;
    int blackResult;
};

// Both readers need a tid and a uid equal to the record's. They differ on the user's own uid,
// passed to ReadContactFields as 10000: the contact reader refuses that text, while the black
// reader takes no such argument and accepts it. A refused text must leave the nick empty.
TEST(ListRecordText, ReadersRefuseTextsOfOtherUsers)
{
    const std::vector<ReadCase> cases = {
        {"matching", "LST -tid 'x' -uid '2001' -nick 'n'\n", 2001, 1, 1},
        {"other uid", "LST -tid 'x' -uid '2002' -nick 'n'\n", 2001, 0, 0},
        {"no tid", "LST -uid '2001' -nick 'n'\n", 2001, 0, 0},
        {"no uid", "LST -tid 'x' -nick 'n'\n", 2001, 0, 0},
        {"own uid", "LST -tid 'x' -uid '10000' -nick 'n'\n", 10000, 0, 1},
        {"not a message", "garbage", 2001, 0, 0},
        {"empty", "", 2001, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserRecord contact;
        contact.uid = c.recordUid;
        EXPECT_EQ(ReadContactFields(&contact, c.text, 10000), c.contactResult);
        EXPECT_STREQ(contact.nick, c.contactResult ? "n" : "");
        UserRecord black;
        black.uid = c.recordUid;
        EXPECT_EQ(ReadBlackFields(&black, c.text), c.blackResult);
    }
    EXPECT_EQ(ReadContactFields(nullptr, "LST -tid 'x' -uid '1000'\n", 0), 0);
}

// Email, portrait and signName have no key in this text and keep their values. The empty nick is
// the exception, as it is filled with the uid. The name comes from -username even though -name
// follows later in the text.
TEST(ListRecordText, MissingKeysLeaveFieldsAsTheyWere)
{
    UserRecord r;
    r.uid = 2001;
    SetRecordText(r.email, "kept@x");
    SetRecordText(r.signName, "Sign");
    r.portrait = 9;
    ASSERT_EQ(ReadContactFields(&r, "INF -tid 'inf_init' -uid '2001' -username 'acct' -name 'ignored'\n", 10000), 1);
    EXPECT_STREQ(r.nick, "2001");
    EXPECT_STREQ(r.name, "acct");
    EXPECT_STREQ(r.email, "kept@x");
    EXPECT_EQ(r.portrait, 9);
    EXPECT_STREQ(r.signName, "Sign");
}

// The nick is copied to signName only if signName is empty, so a text the record already has is
// kept. Without a -nick key the nick falls back to "3001", but this fallback is not copied to
// signName.
TEST(ListRecordText, BlackNickBecomesEmptySignName)
{
    const char* text = "LST -tid 'mem_add' -uid '3001' -nick 'Blacky'\n";
    UserRecord fresh;
    fresh.uid = 3001;
    ASSERT_EQ(ReadBlackFields(&fresh, text), 1);
    EXPECT_STREQ(fresh.signName, "Blacky");

    UserRecord signedUser;
    signedUser.uid = 3001;
    SetRecordText(signedUser.signName, "Own");
    ASSERT_EQ(ReadBlackFields(&signedUser, text), 1);
    EXPECT_STREQ(signedUser.signName, "Own");

    UserRecord noNick;
    noNick.uid = 3001;
    ASSERT_EQ(ReadBlackFields(&noNick, "LST -tid 'mem_add' -uid '3001'\n"), 1);
    EXPECT_STREQ(noNick.nick, "3001");
    EXPECT_STREQ(noNick.signName, "");
}

// Two limits apply. A nick slightly too long is cut before the character that does not fit,
// leaving 63 bytes and no half character. The 640-byte company is not cut but ignored, so "old"
// remains.
TEST(ListRecordText, LongValuesAreCutGbkSafelyAndOverlongOnesIgnored)
{
    // 63 ASCII bytes and one two-byte character: 65 bytes do not fit the 64 of a nick.
    const std::string nick = std::string(63, 'a') + kGbkName;
    const std::string text = "LST -tid 'x' -uid '2001' -nick '" + nick + "' -UClass '" + std::string(640, 'c') + "'\n";
    UserRecord r;
    r.uid = 2001;
    SetRecordText(r.company, "old");
    ASSERT_EQ(ReadContactFields(&r, text.c_str(), 10000), 1);
    EXPECT_EQ(RecordText(r.nick), std::string(63, 'a'));
    EXPECT_STREQ(r.company, "old");
}

// The oversized portrait is clamped to INT32_MAX, 0x7FFFFFFF, whose low 16 bits give 65535 in the
// field. Text without leading digits reads as 0 and replaces the earlier blood value 5, and "7abc"
// reads as 7.
TEST(ListRecordText, NumbersReadLikeAtoiWithoutOverflow)
{
    const char* text =
        "LST -tid 'x' -uid '2001' -portrait '99999999999999999999' -gender '-1' -blood 'x' -marry '7abc'\n";
    UserRecord r;
    r.uid = 2001;
    r.blood = 5;
    ASSERT_EQ(ReadContactFields(&r, text, 10000), 1);
    EXPECT_EQ(r.portrait, static_cast<std::uint16_t>(INT32_MAX));
    EXPECT_EQ(r.gender, -1);
    EXPECT_EQ(r.blood, 0);
    EXPECT_EQ(r.marry, 7);
}

struct StrangerCase {
    const char* name;
    const char* text;
    bool taken;
};

// A total that is not a number counts as zero and is refused like a missing one. In the malformed
// case the quote after t is never closed, so the value runs on to the quote before 6001 and the
// rest no longer parses.
TEST(ListRecordText, StrangerTextNeedsTidUidAndNonZeroTotal)
{
    const std::vector<StrangerCase> cases = {
        {"complete", "LST -tid 't' -uid '6001' -total '1'\n", true},
        {"total zero", "LST -tid 't' -uid '6001' -total '0'\n", false},
        {"total not a number", "LST -tid 't' -uid '6001' -total 'x'\n", false},
        {"no total", "LST -tid 't' -uid '6001'\n", false},
        {"no tid", "LST -uid '6001' -total '1'\n", false},
        {"no uid", "LST -tid 't' -total '1'\n", false},
        {"malformed", "LST -tid 't -uid '6001' -total '1'\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadStrangerRecord(c.text) != nullptr, c.taken) << c.name;
    EXPECT_EQ(ReadStrangerRecord(nullptr), nullptr);
}

// The stranger reader also accepts the INF form, with a total other than 1. Here -username fills
// the name and -UClass the company.
TEST(ListRecordText, StrangerReadsStatusAndInfoReplyKeys)
{
    auto r = ReadStrangerRecord("INF -tid 'inf_init' -total '2' -uid '6002' -status 'busy' -nick 'S' "
                                "-username 'acct' -UClass 'Firm' -group 'G'\n");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->status, "busy");
    EXPECT_STREQ(r->nick, "S");
    EXPECT_STREQ(r->name, "acct");
    EXPECT_STREQ(r->company, "Firm");
    EXPECT_STREQ(r->group, "G");
}

// List size before trimming and the size expected after it.
struct TrimCase {
    std::size_t stored;
    std::size_t kept;
};

// A list of up to 100 is left alone; a longer one is cut to 99, so 101 entries lose two and not
// one. Entries go from the front: with 101 stored, uids 10000 and 10001 are dropped and 10002
// becomes the first. The dropped uids are returned in list order.
TEST(ListRecordText, StrangersTrimmedToNinetyNineWhenOverAHundred)
{
    const std::vector<TrimCase> cases = {{0, 0}, {99, 99}, {100, 100}, {101, 99}, {150, 99}};
    for (const auto& c : cases) {
        UserList strangers;
        for (std::size_t i = 0; i < c.stored; ++i) {
            auto r = std::make_unique<UserRecord>();
            // Uids rise with the position, so the dropped uids show which end was trimmed.
            r->uid = static_cast<std::uint32_t>(10000 + i);
            strangers.push_back(std::move(r));
        }
        const std::vector<std::uint32_t> dropped = TrimStrangers(&strangers);
        EXPECT_EQ(strangers.size(), c.kept) << c.stored;
        ASSERT_EQ(dropped.size(), c.stored - c.kept) << c.stored;
        for (std::size_t i = 0; i < dropped.size(); ++i)
            EXPECT_EQ(dropped[i], 10000 + i);
        if (!strangers.empty()) {
            EXPECT_EQ(strangers.front()->uid, 10000 + dropped.size());
        }
    }
    EXPECT_TRUE(TrimStrangers(nullptr).empty());
}

// Keys absent from the text, such as -name and -city, are not added, and -status is left as it
// was. -UClass is the exception and is appended when missing. The last argument decides whether a
// user's -group is replaced: 0 keeps 'G', 1 writes 'Moved'.
TEST(ListRecordText, WriteUserFieldsReplacesOnlyExistingKeys)
{
    UserRecord r = FullContact();
    SetRecordText(r.nick, "New");
    SetRecordText(r.group, "Moved");
    char text[kListTextSize] = "INF -tid 'inf_init' -uid '2001' -nick 'Old' -group 'G' -intro 'x' -status 'online'\n";
    ASSERT_EQ(WriteUserFields(&r, text, sizeof text, 0), 1);
    EXPECT_STREQ(text,
                 "INF -tid 'inf_init' -uid '2001' -nick 'New' -group 'G' -intro 'it''s' -status 'online' -UClass 'Co'\n");

    // This call works on the result of the first, so it also shows that -UClass is not appended
    // twice.
    ASSERT_EQ(WriteUserFields(&r, text, sizeof text, 1), 1);
    EXPECT_STREQ(text,
                 "INF -tid 'inf_init' -uid '2001' -nick 'New' -group 'Moved' -intro 'it''s' -status 'online' -UClass 'Co'\n");
    EXPECT_EQ(WriteUserFields(nullptr, text, sizeof text, 0), 0);
}

// With the last argument 0 the new group is ignored. The size check depends on this: "NewGroup"
// would add another byte, while marry goes from '1' to '0' without changing the length.
TEST(ListRecordText, WriteUserFieldsOnAStoredUserTextRewritesEveryValue)
{
    UserRecord r = FullContact();
    char text[kListTextSize];
    ASSERT_EQ(BuildUserText(&r, text, sizeof text), 1);
    SetRecordText(r.city, "Other");
    r.marry = 0;
    SetRecordText(r.group, "NewGroup");
    ASSERT_EQ(WriteUserFields(&r, text, sizeof text, 0), 1);
    const std::string rewritten = text;
    EXPECT_NE(rewritten.find("-group 'Friends'"), std::string::npos);
    EXPECT_NE(rewritten.find("-city 'Other'"), std::string::npos);
    EXPECT_NE(rewritten.find("-marry '0'"), std::string::npos);
    EXPECT_EQ(rewritten.size(), kFullContactText.size() + 1); // "City" -> "Other"
}

// In a group text -group holds the group's own name, taken from nick, so it is rewritten even with
// the last argument 0. The -UClass key is appended here too, with an empty value.
TEST(ListRecordText, WriteUserFieldsRenamesAGroupText)
{
    UserRecord group;
    group.uid = 250;
    SetRecordText(group.nick, "Old");
    char text[kListTextSize];
    ASSERT_EQ(BuildGroupText(&group, text, sizeof text), 1);
    SetRecordText(group.nick, kGbkGroup);
    ASSERT_EQ(WriteUserFields(&group, text, sizeof text, 0), 1);
    EXPECT_EQ(std::string(text),
              std::string("GRP -tid 'grp_add' -uid '250' -total '1' -group '") + kGbkGroup + "' -UClass ''\n");
}

// The uid is checked before anything is written, so a reply for another uid leaves the record
// untouched. A reply without a uid is refused even when uid 0 is asked for.
TEST(ListRecordText, ContactRemarkIsFilledOnlyForItsUid)
{
    const char* reply = "BUP -tid 'BUP_all_1' -uid '2001' -nick 'N' -name 'Remark' -phone 'p' -mobile 'm' "
                        "-addr 'a' -zip 'z' -email 'e' -other 'o'\n";
    ContactRemarkRecord remark;
    SetRecordText(remark.nick, "before");
    EXPECT_EQ(ParseContactRemark(reply, 2002, &remark), 0);
    EXPECT_STREQ(remark.nick, "before");
    EXPECT_STREQ(remark.name, "");
    EXPECT_EQ(ParseContactRemark("BUP -nick 'N'\n", 0, &remark), 0);
    EXPECT_EQ(ParseContactRemark(reply, 2001, nullptr), 0);

    ASSERT_EQ(ParseContactRemark(reply, 2001, &remark), 1);
    // The uid serves only for matching and is not stored in the record.
    EXPECT_EQ(remark.uid, 0u);
    EXPECT_STREQ(remark.nick, "N");
    EXPECT_STREQ(remark.name, "Remark");
    EXPECT_STREQ(remark.phone, "p");
    EXPECT_STREQ(remark.mobile, "m");
    EXPECT_STREQ(remark.addr, "a");
    EXPECT_STREQ(remark.zip, "z");
    EXPECT_STREQ(remark.email, "e");
    EXPECT_STREQ(remark.other, "o");

    // Only keys present in the reply are written, so the nick from the previous reply stays.
    ASSERT_EQ(ParseContactRemark("BUP -uid '2001' -name 'Only'\n", 2001, &remark), 1);
    EXPECT_STREQ(remark.name, "Only");
    EXPECT_STREQ(remark.nick, "N");
}

// A missing -username and a null text both give an empty string, so a caller cannot tell them
// apart.
TEST(ListRecordText, LoginEntryName)
{
    EXPECT_EQ(ReadLoginUserName("INF -tid 'inf_self' -uid '10000' -username 'acct'\n"), "acct");
    EXPECT_EQ(ReadLoginUserName("INF -tid 'inf_self' -uid '10000'\n"), "");
    EXPECT_EQ(ReadLoginUserName(nullptr), "");
}

} // namespace
