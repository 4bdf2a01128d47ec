/*
 * Checks the text side of call messages without a window or a server: parsing typed recipient and
 * invite lists, reading stored records, making call ids, and cutting text to a byte length. The
 * list and record tests walk tables of input and expected result, so a new rule is usually one
 * more row. Expectations on text are in GBK bytes, because the lengths count bytes and a Chinese
 * character takes two.
 */
#include "CallRecord.h"
#include "GbkText.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The signed-in account. It is left out of IsContact, so a typed recipient list refuses it, while
// ParseInviteAccounts receives it as an argument and drops it from the result.
constexpr std::uint32_t kOwn = 10001;

std::string Gbk(const char* utf8)
{
    return QStringToGbk(QString::fromUtf8(utf8));
}

// Stands in for the contact list. Three uids are known so that a list can exceed the limit of 2
// used below with contacts alone: 10002,10003,10012 must fail for its length and not for an
// unknown uid.
bool IsContact(std::uint32_t uid)
{
    return uid == 10002 || uid == 10003 || uid == 10012;
}

TEST(CallRecipients, TypedListsAreReadAsTheComposeWindowAsks)
{
    using E = RecipientParse;
    struct Case {
        const char* text;
        E::Error error;
        std::vector<std::uint32_t> uids;
    };
    const Case cases[] = {
        {"10002", E::kNone, {10002}},
        {"10002,10003,", E::kNone, {10002, 10003}}, // one final comma is ignored
        {"10002,10002", E::kNone, {10002, 10002}}, // duplicates stay
        {"10002abc,10003", E::kNone, {10002, 10003}}, // the leading digits count
        {"", E::kEmpty, {}},
        {",10002", E::kBadFormat, {}},
        {"10002,,10003", E::kBadFormat, {}},
        {"10002,,", E::kBadFormat, {}},
        {",", E::kBadFormat, {}},
        {"abc", E::kBadFormat, {}},
        {"0", E::kBadFormat, {}},
        {"10002, 10003", E::kBadFormat, {}}, // a blank is no digit
        {"99999999999", E::kBadFormat, {}}, // beyond 32 bits
        {"10001", E::kNotContact, {}}, // the own account is no contact
        {"10002,20000", E::kNotContact, {}},
        {"10002,10003,10012", E::kOverLimit, {}},
    };
    for (const Case& c : cases) {
        const RecipientParse parsed = ParseCallRecipients(c.text, IsContact, 2);
        EXPECT_EQ(parsed.error, c.error) << c.text;
        // The uids are compared for accepted lists only; what a refused parse leaves in them is
        // not fixed by this test.
        if (c.error == E::kNone)
            EXPECT_EQ(parsed.uids, c.uids) << c.text;
    }
}

TEST(CallRecipients, TheTypedListIsHeldToTheLimitAndNeverAbove1500)
{
    // 2000 entries are too many under both limits: 30 is exceeded directly, and 5000 does not help
    // because the parser stops at 1500 whatever the caller allows. Repeating one contact works
    // since duplicates count.
    std::string many;
    for (int i = 0; i < 2000; ++i)
        many += (i ? "," : "") + std::string("10002");
    EXPECT_EQ(ParseCallRecipients(many, IsContact, 30).error, RecipientParse::kOverLimit);
    EXPECT_EQ(ParseCallRecipients(many, IsContact, 5000).error, RecipientParse::kOverLimit);
    std::string exactly;
    for (int i = 0; i < 1500; ++i)
        exactly += (i ? "," : "") + std::string("10003");
    // Exactly 1500 entries still pass, which pins the ceiling as inclusive.
    const RecipientParse full = ParseCallRecipients(exactly, IsContact, 5000);
    EXPECT_EQ(full.error, RecipientParse::kNone);
    EXPECT_EQ(full.uids.size(), 1500u);
}

TEST(InviteAccounts, AccountsAreTakenWhateverTheContacts)
{
    struct Case {
        const char* text;
        bool parsed;
        std::vector<std::uint32_t> uids;
    };
    // Here bad pieces are skipped instead of failing the list: 0, empty pieces, words and the own
    // account vanish, and 40000x counts as 40000. Text made of commas gives an empty list, whereas
    // empty text gives no value at all.
    const Case cases[] = {
        {"0,,10012,10001", true, {10012}},
        {",,,", true, {}},
        {"", false, {}},
        {"30000,abc,40000x", true, {30000, 40000}},
        {"10012,", true, {10012}},
    };
    for (const Case& c : cases) {
        const auto uids = ParseInviteAccounts(c.text, kOwn);
        ASSERT_EQ(uids.has_value(), c.parsed) << c.text;
        if (c.parsed)
            EXPECT_EQ(*uids, c.uids) << c.text;
    }
    std::string many;
    for (int i = 0; i < 150; ++i)
        many += std::to_string(20000 + i) + ",";
    // 150 different accounts go in and the first-stage result holds 100; the surplus is dropped
    // without an error.
    EXPECT_EQ(ParseInviteAccounts(many, kOwn)->size(), 100u);
}

TEST(CallRecordFields, OnlyWholeAndSaneRecordsAreShown)
{
    // A complete record without its closing newline, so that each case can append fields before
    // ending the line.
    const std::string base = "CAL -tid 'cal_00000001' -type 'html' -src '10002' -dst '10001' -timenow '20261214093005' "
                             "-request 'go' -callid '0123456789ABCDEF012' -subject 's' -content 'c'";
    struct Case {
        std::string record;
        bool shown;
    };
    const Case cases[] = {
        {base + "\n", true},
        {"CAL -src '10002' -dst '10001' -timenow '1' -type 'txt' -content 'c'\n", false}, // no subject
        {base + " -total '3' -dst001 '10003' -dst002 '10004'\n", true},
        {base + " -total '31'\n", false},
        {base + " -total 'x'\n", false},
        {base + " -total '0'\n", false},
        {base + " -total '2' -dst002 '10004'\n", false}, // beyond total - 1
        {base + " -total '3' -dst001 'abc'\n", false},
        {"CAL -type 'html' -src '10002' -dst '10001' -timenow '1' -callid 'XYZ' -subject 's' -content 'c'\n", false},
        {"CAL -type 'html' -src 'x' -dst '10001' -timenow '1' -subject 's' -content 'c'\n", false},
        {"CAL -type 'html' -src '10002' -dst '10001' -timenow '1' -subject 's' -content 'c'\n", true}, // no callid
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadCallFields(c.record.c_str()).has_value(), c.shown) << c.record;
}

TEST(CallRecordFields, ASentRecordKeepsItsWholeRecipientList)
{
    std::string record = "CAL -tid 'cal_90000001' -type 'html' -src '10001' -dst '10035' -timenow '20261214093005' "
                         "-request 'go' -callid '0123456789ABCDEF012' -subject 's' -content 'c' -total '30'";
    // The keys are padded to three digits, dst001 to dst029, with uids 10001 to 10029. Together
    // with the plain dst that makes 30 recipients, which is why total is 30 but listed holds 29.
    for (int i = 1; i < 30; ++i)
        record += " -dst" + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')).toStdString() + " '" +
                  std::to_string(10000 + i) + "'";
    const auto fields = ReadCallFields((record + "\n").c_str());
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ(fields->total, 30);
    ASSERT_EQ(fields->listed.size(), 29u);
    EXPECT_EQ(fields->listed.front(), 10001u);
    EXPECT_EQ(fields->listed.back(), 10029u);
}

TEST(CallIds, NineteenUpperCaseHexDigitsThatDiffer)
{
    std::set<std::string> seen;
    // Fifty ids in a row must differ; the set drops repeats, so its final size shows whether there
    // were any.
    for (int i = 0; i < 50; ++i) {
        const std::string id = MakeCallId();
        ASSERT_EQ(id.size(), 19u);
        for (char c : id)
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(CallTexts, CutsFallOnWholeCharacters)
{
    const std::string wide = Gbk("呼叫");
    ASSERT_EQ(wide.size(), 4u);
    // The input is 5 bytes: one for the letter and two for each character. A cut at 4 would split
    // the second character, so 3 bytes remain.
    EXPECT_EQ(CutGbk("a" + wide, 4), "a" + Gbk("呼"));
    EXPECT_EQ(CutGbk(wide, 4), wide);

    // 299 ASCII bytes and a two-byte character: the character does not fit whole and is left out.
    const std::string file = std::string(299, 'x') + wide;
    EXPECT_EQ(ImportedCallText(QByteArray::fromStdString(file)), std::string(299, 'x'));
    EXPECT_EQ(ImportedCallText(QByteArray(1000, 'y')).size(), 300u);
    // The explicit length keeps the zero byte inside the array; the imported text ends in front of
    // it.
    const QByteArray binary("ab\0cd", 5);
    EXPECT_EQ(ImportedCallText(binary), "ab");
}

TEST(CallTexts, TimesAreShownWithSeparators)
{
    EXPECT_EQ(CallTimeText("20261214093005"), QStringLiteral("2026-12-14 09:30:05"));
}

} // namespace
