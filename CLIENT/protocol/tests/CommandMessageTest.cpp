/*
 * Pins down the text format "CMD -key 'value'\n" from three sides: writers that build a message in
 * a caller's buffer, readers that pick fields out of one, and a check that tells from raw bytes
 * whether a message is whole, incomplete or malformed. A message starts with CommandMessageBegin,
 * fields are then added or replaced, and a nested message travels as the quoted value of subcmd.
 * The limits differ between the sides, so the tests try values just inside and just outside them.
 * Refused writes are expected to leave the buffer as it was.
 */
#include "CommandMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Msg {
    // Zeroed, so a message that was never begun reads as an empty string; WriterLimits uses that
    // as an outer message without a command.
    char buf[CMD_MSG_BUFFER_SIZE] = {};
    std::string str() const { return buf; }
};

std::string Repeat(char c, std::size_t n)
{
    return std::string(n, c);
}

// A received message with n fields "-k<i> 'v'".
std::string MessageWithFields(int n)
{
    // Keys count from k0, so k36 is the 37th field.
    std::string m = "MSG";
    for (int i = 0; i < n; ++i)
        m += " -k" + std::to_string(i) + " 'v'";
    return m + "\n";
}

struct CheckResult {
    // 0 is a whole message, -1 asks for more bytes, -2 marks bytes that cannot become a message.
    int result;
    int fields;
    int length;
};

CheckResult Check(const std::string& bytes)
{
    // The outputs start at -1, which no successful case here yields, so an expected -1 means that
    // the check left them alone.
    CheckResult r{0, -1, -1};
    // Passing data() with an explicit size lets embedded zero bytes reach the check.
    r.result = CommandMessageCheck(bytes.data(), static_cast<int>(bytes.size()), &r.fields, &r.length);
    return r;
}

} // namespace

TEST(CommandMessageWriter, BeginWritesCommandAndLineFeed)
{
    Msg m;
    ASSERT_EQ(CommandMessageBegin(m.buf, sizeof m.buf, "EHO"), 1);
    EXPECT_EQ(m.str(), "EHO\n");
}

TEST(CommandMessageWriter, BeginRefusesBadCommandsAndLeavesBufferAlone)
{
    // A command is exactly three upper-case letters; length, case, digit and blank are each tried.
    for (const char* command : {"", "EH", "EHOX", "eho", "E1O", "E O"}) {
        Msg m;
        std::strcpy(m.buf, "keep");
        EXPECT_EQ(CommandMessageBegin(m.buf, sizeof m.buf, command), 0) << command;
        EXPECT_EQ(m.str(), "keep") << command;
    }
    // Three letters, the line feed and the terminator need five bytes. The call must find that out
    // before it writes, or the last byte would change.
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(CommandMessageBegin(small, sizeof small, "EHO"), 0);
    EXPECT_EQ(small[3], 'x');
}

TEST(CommandMessageWriter, AddFieldWritesFieldsInOrder)
{
    Msg m;
    CommandMessageBegin(m.buf, sizeof m.buf, "MSG");
    ASSERT_EQ(CommandMessageAddField(m.buf, sizeof m.buf, "tid", "msg_1"), 1);
    // The quote inside the value is doubled, and each call puts the closing line feed behind the
    // new field.
    ASSERT_EQ(CommandMessageAddField(m.buf, sizeof m.buf, "content", "it's me"), 1);
    ASSERT_EQ(CommandMessageAddField(m.buf, sizeof m.buf, "e", ""), 1);
    EXPECT_EQ(m.str(), "MSG -tid 'msg_1' -content 'it''s me' -e ''\n");
}

TEST(CommandMessageWriter, AddFieldDropsEveryTrailingLineFeed)
{
    Msg m;
    std::strcpy(m.buf, "EHO\n\n\n");
    ASSERT_EQ(CommandMessageAddField(m.buf, sizeof m.buf, "a", "b"), 1);
    EXPECT_EQ(m.str(), "EHO -a 'b'\n");
}

TEST(CommandMessageWriter, AddFieldKeyAndValueLimits)
{
    struct Case {
        std::string key;
        std::string value;
        int expected;
    };
    // Keys take 1 to 8 letters or digits. The value limit counts bytes before quoting: 639 quotes
    // pass although they fill 2 * 639 + 2 = 1280 bytes of the message.
    const std::vector<Case> cases = {
        {"a", "x", 1},
        {"abcdEFG8", "x", 1},
        {"", "x", 0},
        {"abcdefghi", "x", 0},
        {"a-b", "x", 0},
        {"a b", "x", 0},
        {"a'", "x", 0},
        {"k", Repeat('v', 639), 1},
        {"k", Repeat('v', 640), 0},
        {"k", Repeat('\'', 639), 1},
    };
    for (const Case& c : cases) {
        Msg m;
        CommandMessageBegin(m.buf, sizeof m.buf, "MSG");
        EXPECT_EQ(CommandMessageAddField(m.buf, sizeof m.buf, c.key.c_str(), c.value.c_str()), c.expected)
            << c.key << " / " << c.value.size();
        if (c.expected == 0) {
            EXPECT_EQ(m.str(), "MSG\n");
        }
    }
}

TEST(CommandMessageWriter, AddFieldRefusesToReach10240Bytes)
{
    // Fill up to a known length, then add a field that lands exactly on 10239 and one on 10240.
    Msg m;
    CommandMessageBegin(m.buf, sizeof m.buf, "MSG");
    const std::string filler = Repeat('x', 600);
    // Each filler field adds 606 bytes, so 16 of them take the 4 bytes of "MSG\n" to 9700. The
    // room left is less than one value may hold, which makes the total length the limit under
    // test.
    while (std::strlen(m.buf) < 9600)
        ASSERT_EQ(CommandMessageAddField(m.buf, sizeof m.buf, "f", filler.c_str()), 1);
    // Leaves out the line feed, since the next field takes its place.
    const std::size_t base = std::strlen(m.buf) - 1;
    // base + key(1) + quoted + 4 == 10239  ->  quoted == 10234 - base
    const std::size_t fitValue = 10234 - base - 2;
    // With base 9699 the fitting value is 533 bytes: 9699 + 1 + 535 + 4 = 10239. Staying under 639
    // matters, because otherwise the value limit could refuse the longer value first.
    ASSERT_LE(fitValue, 639u);
    const std::string before = m.str();

    const std::string tooLong = Repeat('y', fitValue + 1);
    EXPECT_EQ(CommandMessageAddField(m.buf, sizeof m.buf, "g", tooLong.c_str()), 0);
    EXPECT_EQ(m.str(), before);

    const std::string fits = Repeat('y', fitValue);
    ASSERT_EQ(CommandMessageAddField(m.buf, sizeof m.buf, "g", fits.c_str()), 1);
    EXPECT_EQ(std::strlen(m.buf), 10239u);
    EXPECT_EQ(m.buf[10238], '\n');
}

TEST(CommandMessageWriter, AddFieldHonoursTheCallersCapacity)
{
    char small[16];
    CommandMessageBegin(small, sizeof small, "MSG");
    EXPECT_EQ(CommandMessageAddField(small, sizeof small, "a", "1234"), 1); // "MSG -a '1234'\n" is 14
    // The 6 bytes of " -b ''" would make 20, more than the 16 the caller has.
    EXPECT_EQ(CommandMessageAddField(small, sizeof small, "b", ""), 0);
    EXPECT_STREQ(small, "MSG -a '1234'\n");

    char unterminated[8];
    // No terminator lies within the eight bytes, so the search for the end of the text has to stop
    // at the capacity.
    std::memset(unterminated, 'A', sizeof unterminated);
    EXPECT_EQ(CommandMessageAddField(unterminated, sizeof unterminated, "a", "b"), 0);
}

TEST(CommandMessageWriter, QuoteValue)
{
    char out[32];
    int len = -1;
    ASSERT_EQ(CommandMessageQuoteValue(out, sizeof out, "", &len), 1);
    EXPECT_STREQ(out, "''");
    EXPECT_EQ(len, 2);
    ASSERT_EQ(CommandMessageQuoteValue(out, sizeof out, "a'b", &len), 1);
    EXPECT_STREQ(out, "'a''b'");
    EXPECT_EQ(len, 6);
    // The quoted text is 6 bytes long and its terminator needs a seventh.
    char tight[6];
    EXPECT_EQ(CommandMessageQuoteValue(tight, sizeof tight, "a'b", &len), 0);
}

TEST(CommandMessageReader, GetCommand)
{
    char out[4];
    // Blanks and line feeds ahead of the command are skipped.
    ASSERT_EQ(CommandMessageGetCommand(" \n\nACK -tid 'x'\n", out, sizeof out), 1);
    EXPECT_STREQ(out, "ACK");
    ASSERT_EQ(CommandMessageGetCommand("EHOX", out, sizeof out), 1); // the byte behind is not examined
    EXPECT_STREQ(out, "EHO");
    for (const char* bad : {"", "\n", "E1O", "EH", "eho"})
        EXPECT_EQ(CommandMessageGetCommand(bad, out, sizeof out), 0) << bad;
    // The three letters fit, but not their terminator.
    char tiny[3];
    EXPECT_EQ(CommandMessageGetCommand("EHO\n", tiny, sizeof tiny), 0);
}

TEST(CommandMessageReader, GetFieldReadsBackWhatWasWritten)
{
    // Quotes, blanks, line feeds and bytes above 127 must survive quoting and unquoting. The last
    // value stands in the message as 1278 quotes and reads back as 639.
    const std::vector<std::string> values = {"", "a'b", "''", "with blank", "line\nfeed", "\xc4\xe3\xba\xc3",
                                             Repeat('z', 639), Repeat('\'', 639)};
    for (const std::string& v : values) {
        Msg m;
        CommandMessageBegin(m.buf, sizeof m.buf, "MSG");
        CommandMessageAddField(m.buf, sizeof m.buf, "before", "1");
        ASSERT_EQ(CommandMessageAddField(m.buf, sizeof m.buf, "val", v.c_str()), 1);
        CommandMessageAddField(m.buf, sizeof m.buf, "after", "2");
        char out[CMD_MSG_VALUE_BUFFER_SIZE];
        ASSERT_EQ(CommandMessageGetField(m.buf, "val", out, sizeof out), 1) << v;
        EXPECT_EQ(std::string(out), v);
        // Reading the field behind the value shows that the reader found the true closing quote
        // and went on from there.
        ASSERT_EQ(CommandMessageGetField(m.buf, "after", out, sizeof out), 1);
        EXPECT_STREQ(out, "2");
    }
}

TEST(CommandMessageReader, GetFieldRules)
{
    struct Case {
        const char* msg;
        const char* key;
        int expected;
        const char* value;
    };
    // Fields are walked from the front, so a malformed one hides those behind it, even a
    // well-formed -b.
    const std::vector<Case> cases = {
        {"MSG -a '1' -a '2'\n", "a", 1, "1"},            // first occurrence wins
        {"MSG -a '1' -A '2'\n", "A", 1, "2"},            // case-sensitive
        {"MSG -a '1'\n", "b", 0, nullptr},
        {"\n  MSG   -a   'x y'   -b ''\n", "b", 1, ""}, // blanks the reader tolerates
        {"MSG -a '1'", "a", 1, "1"},                     // end of text ends the message
        {"MSG -a 'x'y' -b '1'\n", "b", 0, nullptr},      // lone quote before a letter
        {"MSG -abcdefghi 'x' -b '1'\n", "b", 0, nullptr},
        {"MSG -a'x'\n", "a", 0, nullptr},
        {"MSG a 'x'\n", "a", 0, nullptr},
        {"MSGX -a 'x'\n", "a", 0, nullptr},
        {"MSG -a 'x'\n -b '1'\n", "b", 0, nullptr},     // the line feed ends the fields
        {"MSG -a 'unterminated", "a", 0, nullptr},
    };
    for (const Case& c : cases) {
        // The filler shows whether a failed read touched the caller's buffer.
        char out[CMD_MSG_VALUE_BUFFER_SIZE] = "untouched";
        EXPECT_EQ(CommandMessageGetField(c.msg, c.key, out, sizeof out), c.expected) << c.msg;
        EXPECT_STREQ(out, c.expected ? c.value : "untouched") << c.msg;
    }
}

TEST(CommandMessageReader, GetFieldRefusesValuesOver639Bytes)
{
    const std::string ok = "MSG -a '" + Repeat('v', 639) + "'\n";
    const std::string tooLong = "MSG -a '" + Repeat('v', 640) + "'\n";
    char out[CMD_MSG_VALUE_BUFFER_SIZE];
    EXPECT_EQ(CommandMessageGetField(ok.c_str(), "a", out, sizeof out), 1);
    EXPECT_EQ(CommandMessageGetField(tooLong.c_str(), "a", out, sizeof out), 0);
    char small[10];
    EXPECT_EQ(CommandMessageGetField(ok.c_str(), "a", small, sizeof small), 0);
}

TEST(CommandMessageReader, GetFieldReadsOnlyTheFirst37Fields)
{
    char out[CMD_MSG_VALUE_BUFFER_SIZE];
    // The fields are k0 to k37, so only the last one lies past the limit. The reader goes one
    // field further than CommandMessageCheck, which already refuses 37.
    const std::string m = MessageWithFields(38);
    EXPECT_EQ(CommandMessageGetField(m.c_str(), "k36", out, sizeof out), 1);
    EXPECT_EQ(CommandMessageGetField(m.c_str(), "k37", out, sizeof out), 0);
}

TEST(CommandMessageReader, StoredRecordsAreReadAmongTheFirst64Fields)
{
    char out[CMD_MSG_VALUE_BUFFER_SIZE];
    // This reader goes on to the 64th field, k63, and so finds the k37 that CommandMessageGetField
    // does not reach.
    const std::string m = MessageWithFields(66);
    EXPECT_EQ(CommandMessageGetStoredField(m.c_str(), "k37", out, sizeof out), 1);
    EXPECT_EQ(CommandMessageGetStoredField(m.c_str(), "k63", out, sizeof out), 1);
    EXPECT_EQ(CommandMessageGetStoredField(m.c_str(), "k64", out, sizeof out), 0);
}

TEST(CommandMessageWriter, SetFieldReplacesInPlace)
{
    struct Case {
        const char* before;
        const char* key;
        const char* value;
        const char* after;
    };
    // Blanks behind the old value shrink to one before the next field and to none before the line
    // feed. Of two equal keys only the first changes, and a message without a line feed does not
    // gain one.
    const std::vector<Case> cases = {
        {"USR -a '1' -b '2' -c '3'\n", "b", "two", "USR -a '1' -b 'two' -c '3'\n"},
        {"USR -a '1' -b '2'   -c '3'\n", "b", "x'y", "USR -a '1' -b 'x''y' -c '3'\n"},
        {"USR -a '1' -b 'long value'\n", "b", "", "USR -a '1' -b ''\n"},
        {"USR -a '1' -b '2'   \n", "b", "22", "USR -a '1' -b '22'\n"},
        {"USR -a '1' -a '2'\n", "a", "x", "USR -a 'x' -a '2'\n"},
        {"USR -a '1'", "a", "end", "USR -a 'end'"},
    };
    for (const Case& c : cases) {
        Msg m;
        std::strcpy(m.buf, c.before);
        ASSERT_EQ(CommandMessageSetField(m.buf, sizeof m.buf, c.key, c.value), 1) << c.before;
        EXPECT_EQ(m.str(), c.after);
    }
}

TEST(CommandMessageWriter, SetFieldFailuresLeaveTheMessageAlone)
{
    Msg m;
    std::strcpy(m.buf, "USR -a '1'\n");
    // A missing key is refused, not appended.
    EXPECT_EQ(CommandMessageSetField(m.buf, sizeof m.buf, "b", "x"), 0);
    EXPECT_EQ(CommandMessageSetField(m.buf, sizeof m.buf, "a", Repeat('x', 640).c_str()), 0);
    // "USR -a '1234'\n" is 14 bytes and needs a fifteenth for the terminator.
    char small[14];
    std::strcpy(small, "USR -a '1'\n");
    EXPECT_EQ(CommandMessageSetField(small, sizeof small, "a", "1234"), 0);
    EXPECT_STREQ(small, "USR -a '1'\n");
    EXPECT_EQ(m.str(), "USR -a '1'\n");

    // Growing a value past 10239 bytes is refused.
    Msg big;
    CommandMessageBegin(big.buf, sizeof big.buf, "USR");
    CommandMessageAddField(big.buf, sizeof big.buf, "a", "");
    const std::string filler = Repeat('x', 639);
    while (CommandMessageAddField(big.buf, sizeof big.buf, "f", filler.c_str()) == 1) {
    }
    // The short fields add 7 bytes each and close the gap left by the 639-byte ones, so fewer than
    // 7 bytes are free when the longer value is tried.
    while (CommandMessageAddField(big.buf, sizeof big.buf, "g", "1") == 1) {
    }
    const std::string before = big.str();
    EXPECT_EQ(CommandMessageSetField(big.buf, sizeof big.buf, "a", filler.c_str()), 0);
    EXPECT_EQ(big.str(), before);
}

TEST(CommandMessageCheck, Boundaries)
{
    struct Case {
        std::string bytes;
        int result;
        int fields;
        int length;
    };
    // Blanks and line feeds around a message count into its length: "EHO\n \n EHO\n" gives 4 + 3 =
    // 7 and stops before the second command. A closing quote at the end of the bytes is
    // incomplete, because the next byte could double it. A missing opening quote is noticed late:
    // "x\n" still asks for more bytes, "xyz\n" is refused.
    const std::vector<Case> cases = {
        {"EHO\n", 0, 0, 4},
        {"EHO\n\n\n", 0, 0, 6},
        {"EHO\n \n EHO\n", 0, 0, 7},
        {"\n \nEHO\n", 0, 0, 7},
        {"EHO   \n", 0, 0, 7},
        {"", -1, -1, -1},
        {"EH", -1, -1, -1},
        {"EHO", -1, -1, -1},
        {"EHO ", -1, -1, -1},
        {"EHO   ", -1, -1, -1},
        {"EHOS", -2, -1, -1},
        {"EhO\n", -2, -1, -1},
        {"E1O\n", -2, -1, -1},
        {"EHO\t", -2, -1, -1},
        {std::string("EHO\0", 4), -2, -1, -1},
        {"MSG -", -1, -1, -1},
        {"MSG -a ", -1, -1, -1},
        {"MSG -ab", -1, -1, -1},
        {"MSG -a 'x", -1, -1, -1},
        {"MSG -a 'x'", -1, -1, -1},
        {"MSG -a 'x' ", -1, -1, -1},
        {"MSG -a 'x''", -1, -1, -1},
        {"MSG -a 'x'\n", 0, 1, 11},
        {"MSG -a ''\n", 0, 1, 10},
        {"MSG -a 'it''s' -b 'x'\n", 0, 2, 22},
        {"MSG -a 'line\nfeed' \n", 0, 1, 20},
        {"MSG a 'x'\n", -2, -1, -1},
        {"MSG - 'x'\n", -2, -1, -1},
        {"MSG -a-b 'x'\n", -2, -1, -1},
        {"MSG -abcdefgh 'x'\n", 0, 1, 18},
        {"MSG -abcdefghi 'x'\n", -2, -1, -1},
        {"MSG -a xyz\n", -2, -1, -1},
        {"MSG -a x\n", -1, -1, -1},
        {"MSG -a 'x'y'\n", -2, -1, -1},
        {"MSG -a 'x'-b 'y'\n", -2, -1, -1},
        {std::string("MSG -a 'x\0y'\n", 13), -2, -1, -1},
        {std::string("MSG -a 'x'\0", 11), -2, -1, -1},
        {std::string("MSG -a 'x' \0", 12), -2, -1, -1},
        {"MSG -a 'x' -", -1, -1, -1},
        {"MSG -a 'x' junk\n", -2, -1, -1},
    };
    for (const Case& c : cases) {
        const CheckResult r = Check(c.bytes);
        EXPECT_EQ(r.result, c.result) << '"' << c.bytes << '"';
        EXPECT_EQ(r.fields, c.fields) << '"' << c.bytes << '"';
        EXPECT_EQ(r.length, c.length) << '"' << c.bytes << '"';
    }
}

TEST(CommandMessageCheck, EveryProperPrefixNeedsMoreBytes)
{
    const std::vector<std::string> messages = {
        "EHO\n",
        "MSG -tid 'msg_1' -from '10001' -to '10002' -time '20260101120000' -content 'it''s \n ok'\n",
        MessageWithFields(36),
    };
    for (const std::string& m : messages) {
        // Covers a stream cut at any point, from no bytes at all to one byte short: the answer
        // must be to wait, because -2 would reject a message that is merely still arriving.
        for (std::size_t n = 0; n < m.size(); ++n)
            EXPECT_EQ(Check(m.substr(0, n)).result, -1) << n << " of " << m;
        const CheckResult whole = Check(m);
        EXPECT_EQ(whole.result, 0);
        EXPECT_EQ(whole.length, static_cast<int>(m.size()));
    }
}

TEST(CommandMessageCheck, FieldCountLimit)
{
    const CheckResult r36 = Check(MessageWithFields(36));
    EXPECT_EQ(r36.result, 0);
    EXPECT_EQ(r36.fields, 36);
    EXPECT_EQ(Check(MessageWithFields(37)).result, -2);
    // A 37th field is refused even before the message ends.
    const std::string open37 = MessageWithFields(37);
    // The line feed gives way to the start of another field, which keeps the message open.
    EXPECT_EQ(Check(open37.substr(0, open37.size() - 1) + " -").result, -2);
}

TEST(CommandMessageCheck, ValueLimit)
{
    EXPECT_EQ(Check("MSG -a '" + Repeat('v', 639) + "'\n").result, 0);
    EXPECT_EQ(Check("MSG -a '" + Repeat('v', 640) + "'\n").result, -2);
    EXPECT_EQ(Check("MSG -a '" + Repeat('v', 640)).result, -2); // refused before its end arrives
    // 1278 quotes are 639 doubled pairs, so the value is 639 bytes once unquoted.
    EXPECT_EQ(Check("MSG -a '" + Repeat('\'', 1278) + "'\n").result, 0);
}

TEST(CommandMessageCheck, MessageLengthLimit)
{
    // Blanks behind a value may not span 10230 bytes.
    EXPECT_EQ(Check("MSG -a 'x'" + Repeat(' ', 10226) + "\n").result, 0);  // span 10229
    // The span runs from the opening quote: 3 bytes of 'x' and 10227 blanks. The whole message is
    // only 10238 bytes, so it is the span that refuses it and not the message length.
    EXPECT_EQ(Check("MSG -a 'x'" + Repeat(' ', 10227) + "\n").result, -2); // span 10230

    // A message of 10239 bytes is whole; one of 10240 can never be taken and is refused.
    const CheckResult fits = Check(Repeat('\n', 10235) + "EHO\n");
    EXPECT_EQ(fits.result, 0);
    EXPECT_EQ(fits.length, 10239);
    EXPECT_EQ(Check(Repeat('\n', 10236) + "EHO\n").result, -2);

    // A "message" that never ends is refused as soon as 10239 bytes are there, not later.
    std::string open = "MSG";
    // Seventeen fields reach the maximum. Their count and their 600-byte values stay inside the
    // other limits, so only the length can cause the refusal.
    while (open.size() < CMD_MSG_MAX_LEN)
        open += " -k '" + Repeat('x', 600) + "'";
    EXPECT_EQ(Check(open.substr(0, CMD_MSG_MAX_LEN - 1)).result, -1);
    EXPECT_EQ(Check(open.substr(0, CMD_MSG_MAX_LEN)).result, -2);
}

TEST(CommandMessageCheck, TrailingBlanksAndLineFeedsStayWithinTheMaximum)
{
    const std::string m = "EHO\n" + Repeat('\n', 20000);
    const CheckResult r = Check(m);
    EXPECT_EQ(r.result, 0);
    // The input is 20004 bytes. The reported length stops at the maximum, and the line feeds
    // beyond it stay outside this message.
    EXPECT_EQ(r.length, CMD_MSG_MAX_LEN);
}

TEST(CommandMessageSubcmd, RoundTripUpTo639Bytes)
{
    Msg nested;
    CommandMessageBegin(nested.buf, sizeof nested.buf, "MSG");
    CommandMessageAddField(nested.buf, sizeof nested.buf, "text", "it's nested");
    Msg outer;
    CommandMessageBegin(outer.buf, sizeof outer.buf, "SWH");
    CommandMessageAddField(outer.buf, sizeof outer.buf, "tid", "t1");
    ASSERT_EQ(CommandMessageAppendSubcmd(outer.buf, sizeof outer.buf, nested.buf), 1);
    // The nested message has already doubled its quote, and quoting it again doubles both halves:
    // one quote in the text ends up as four.
    EXPECT_EQ(outer.str(), "SWH -tid 't1' -subcmd 'MSG -text ''it''''s nested''\n'\n");
    EXPECT_EQ(Check(outer.str()).result, 0);

    char out[CMD_MSG_VALUE_BUFFER_SIZE];
    int consumed = 0;
    ASSERT_EQ(CommandMessageGetSubcmd(outer.buf, out, sizeof out, &consumed), 1);
    EXPECT_EQ(std::string(out), nested.str());
    // consumed covers the quoted value with its two outer quotes, but neither the key in front nor
    // the final line feed.
    EXPECT_EQ(consumed, static_cast<int>(std::strlen(outer.buf) - std::strlen("SWH -tid 't1' -subcmd ") - 1));
}

TEST(CommandMessageSubcmd, NestedSize639Versus640)
{
    for (std::size_t size : {639u, 640u, 7000u}) {
        // "MSG -t '" and "'\n" take 10 bytes, so the nested message gets exactly the wanted size.
        const std::string nested = "MSG -t '" + Repeat('n', size - 10) + "'\n";
        ASSERT_EQ(nested.size(), size);
        Msg outer;
        CommandMessageBegin(outer.buf, sizeof outer.buf, "SWH");
        ASSERT_EQ(CommandMessageAppendSubcmd(outer.buf, sizeof outer.buf, nested.c_str()), 1) << size;
        char out[CMD_MSG_VALUE_BUFFER_SIZE];
        int consumed = 0;
        // The writer accepts nested messages far longer than can be read back: above 639 bytes
        // CommandMessageGetSubcmd fails and the check refuses the whole outer message.
        const int readable = size <= 639 ? 1 : 0;
        EXPECT_EQ(CommandMessageGetSubcmd(outer.buf, out, sizeof out, &consumed), readable) << size;
        EXPECT_EQ(Check(outer.str()).result, readable ? 0 : -2) << size;
    }
}

TEST(CommandMessageSubcmd, WriterLimits)
{
    Msg outer;
    const std::string small = "EHO\n";
    // "SWH -a '" and the closing quote are the 9 bytes taken off. An outer message of 470 bytes is
    // still accepted and one of 471 is not, even with only 4 bytes to nest.
    std::strcpy(outer.buf, ("SWH -a '" + Repeat('a', 470 - 9) + "'\n").c_str());
    ASSERT_EQ(std::strlen(outer.buf), 471u); // 470 bytes without the line feed
    EXPECT_EQ(CommandMessageAppendSubcmd(outer.buf, sizeof outer.buf, small.c_str()), 1);

    std::strcpy(outer.buf, ("SWH -a '" + Repeat('a', 471 - 9) + "'\n").c_str());
    const std::string before = outer.str();
    EXPECT_EQ(CommandMessageAppendSubcmd(outer.buf, sizeof outer.buf, small.c_str()), 0);
    EXPECT_EQ(outer.str(), before);

    // 400 bytes outside, quoted nested of 6800 bytes: 400 + 6800 + 1 > 7200.
    const std::string outer400 = "SWH -a '" + Repeat('a', 400 - 9) + "'\n";
    std::strcpy(outer.buf, outer400.c_str());
    EXPECT_EQ(CommandMessageAppendSubcmd(outer.buf, sizeof outer.buf, Repeat('n', 6798).c_str()), 0);
    EXPECT_EQ(outer.str(), outer400);
    // 6797 bytes and two quotes are 6799, and 400 + 6799 + 1 = 7200 is just allowed. The run of
    // 'n' also shows that the writer does not require the nested text to be a message.
    EXPECT_EQ(CommandMessageAppendSubcmd(outer.buf, sizeof outer.buf, Repeat('n', 6797).c_str()), 1);

    Msg empty;
    EXPECT_EQ(CommandMessageAppendSubcmd(empty.buf, sizeof empty.buf, small.c_str()), 0);
    std::strcpy(outer.buf, "SWH\n");
    EXPECT_EQ(CommandMessageAppendSubcmd(outer.buf, sizeof outer.buf, Repeat('n', 7201).c_str()), 0);
    EXPECT_EQ(outer.str(), "SWH\n");
}

// A check resumed on every arriving byte must reach what one check of all the bytes says, at every length.
TEST(CommandMessageCheck, ResumedCheckAgreesWithAFreshOneAtEveryLength)
{
    std::string manyFields = "MSG";
    // One field over the limit, so that both checks have to refuse at the same byte.
    for (int i = 0; i < CMD_MSG_MAX_FIELDS + 1; ++i)
        manyFields += " -k" + std::to_string(i) + " 'v'";
    const std::string inputs[] = {
        "  MSG -a 'x' -bb 'it''s'  -c ''\n\n  ",
        "MSG -a 'x' -b 'y' -c 'z'x\n",
        "MSG -a 'x' -b 'y' c 'z'\n",
        manyFields + "\n",
        "MSG -a '" + Repeat('v', CMD_MSG_MAX_LEN) + "'\n",
        "msg -a 'x'\n",
    };
    for (const std::string& input : inputs) {
        // One progress lives through all lengths of an input and carries what earlier calls
        // settled; another input needs a fresh one.
        CommandMessageProgress progress;
        // The bytes stay in place and n grows by one, so each call sees what the last one saw plus
        // a single byte.
        for (int n = 1; n <= static_cast<int>(input.size()); ++n) {
            int freshFields = -1;
            int freshLen = -1;
            const int fresh = CommandMessageCheck(input.data(), n, &freshFields, &freshLen);
            int fields = -1;
            int len = -1;
            const int resumed = CommandMessageCheckFrom(input.data(), n, progress, &fields, &len);
            ASSERT_EQ(resumed, fresh) << input.substr(0, 40) << " at " << n;
            EXPECT_EQ(fields, freshFields) << input.substr(0, 40) << " at " << n;
            EXPECT_EQ(len, freshLen) << input.substr(0, 40) << " at " << n;
            // Resuming only has a meaning while the message is incomplete, so the first final
            // result ends the input.
            if (resumed != CMD_MSG_CHECK_INCOMPLETE)
                break;
        }
    }
}
