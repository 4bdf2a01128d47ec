/*
 * Checks that the wide-register readings of a message give the same answers as the field-by-field
 * reading. ExpectSameAtEveryLevel reads the same bytes at the scalar level and at each wider level
 * the processor runs, then compares result, field count, length and progress; ExpectSameResumed
 * does this from a point where a shorter prefix ran out. The tests feed these two with written
 * lines, damaged lines, pieces shifted across block edges, sizes near the limits and seeded random
 * lines. Skims asks the skim directly, to show that it handles ordinary lines itself.
 */
#include "CommandMessage.h"
#include "MessageFieldSkim.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Every level this processor runs, the field-by-field reading first.
std::vector<FieldSkimLevel> Levels()
{
    std::vector<FieldSkimLevel> levels = {FieldSkimLevel::Scalar};
    for (FieldSkimLevel level : {FieldSkimLevel::Avx2, FieldSkimLevel::Avx512}) {
        // Relies on the enum values rising with register width.
        if (level <= FieldSkimWidestLevel())
            levels.push_back(level);
    }
    return levels;
}

// Levels puts Scalar first, so dropping the first entry leaves the wide ones. The list is empty on
// a processor without AVX2, and the comparisons then have nothing to run.
std::vector<FieldSkimLevel> WideLevels()
{
    std::vector<FieldSkimLevel> levels = Levels();
    levels.erase(levels.begin());
    return levels;
}

std::string Shown(const std::string& bytes)
{
    std::string out;
    // The unsigned type keeps bytes from 0x80 up positive; as a signed char, 0xff would be widened
    // and print as more than two hex digits.
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            continue;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += hex;
    }
    return out;
}

// What one check reports. The -1 values show when the check left a field count or length
// unwritten, so levels must also agree on that.
struct Reading {
    int result = 0;
    int fields = -1;
    int length = -1;
    CommandMessageProgress progress;
};

// The check over exactly these bytes, so that a read past them is caught.
Reading ReadAt(FieldSkimLevel level, const std::string& bytes, CommandMessageProgress progress = {})
{
    // A string keeps a zero byte behind its text, which would hide a read one byte too far; the
    // vector has exactly the bytes given.
    const std::vector<char> exact(bytes.begin(), bytes.end());
    Reading r;
    // Works on its own copy of the progress, so each level starts from the same point.
    r.progress = progress;
    r.result =
        CommandMessageCheckFrom(exact.data(), static_cast<int>(exact.size()), r.progress, &r.fields, &r.length, level);
    return r;
}

// Takes the scalar reading as the truth, whatever it is: a refused or unfinished line passes as
// long as the wide levels say the same.
void ExpectSameAtEveryLevel(const std::string& bytes, CommandMessageProgress progress = {})
{
    const Reading scalar = ReadAt(FieldSkimLevel::Scalar, bytes, progress);
    for (FieldSkimLevel level : WideLevels()) {
        const Reading wide = ReadAt(level, bytes, progress);
        const std::string where = "level " + std::to_string(static_cast<int>(level)) + " from "
            + std::to_string(progress.at) + ": \"" + Shown(bytes) + '"';
        EXPECT_EQ(wide.result, scalar.result) << where;
        EXPECT_EQ(wide.fields, scalar.fields) << where;
        EXPECT_EQ(wide.length, scalar.length) << where;
        EXPECT_EQ(wide.progress.at, scalar.progress.at) << where;
        EXPECT_EQ(wide.progress.fields, scalar.progress.fields) << where;
    }
}

// The same again resumed from where the field-by-field reading of a shorter prefix stopped.
void ExpectSameResumed(const std::string& bytes, std::size_t prefix)
{
    CommandMessageProgress progress;
    int fields = 0;
    int length = 0;
    // A prefix longer than the line is cut to the whole line.
    const std::vector<char> head(bytes.begin(), bytes.begin() + static_cast<long>(std::min(prefix, bytes.size())));
    // The call moves progress on as far as the prefix allows. Only an incomplete prefix is
    // resumed, since a complete or refused one leaves nothing to carry on with.
    if (CommandMessageCheckFrom(head.data(), static_cast<int>(head.size()), progress, &fields, &length,
                                FieldSkimLevel::Scalar)
        == CMD_MSG_CHECK_INCOMPLETE)
        ExpectSameAtEveryLevel(bytes, progress);
}

// The skim's own answer for a line from its first field (behind the command and its blank) on.
bool Skims(FieldSkimLevel level, const std::string& bytes, FieldSkim& out)
{
    const std::vector<unsigned char> exact(bytes.begin(), bytes.end());
    // In "EHO\n" the command is followed directly by the line feed, so the skim starts on that
    // byte and not behind a blank.
    const int from = bytes[CMD_MSG_COMMAND_LEN] == ' ' ? CMD_MSG_COMMAND_LEN + 1 : CMD_MSG_COMMAND_LEN;
    return SkimMessageFields(level, exact.data(), from, static_cast<int>(exact.size()), 0, out);
}

// Uses the real writer, which doubles quotes. Keys and values pass as C strings, so a zero byte
// would end them early; tests that need one put it into the finished line.
std::string Line(const char* command, const std::vector<std::pair<std::string, std::string>>& fields)
{
    char msg[CMD_MSG_BUFFER_SIZE];
    CommandMessageBegin(msg, sizeof msg, command);
    for (const auto& [key, value] : fields) {
        if (!CommandMessageAddField(msg, sizeof msg, key.c_str(), value.c_str()))
            ADD_FAILURE() << "cannot write " << key;
    }
    return msg;
}

// Builds the line by hand, so the field count is not bound by what the writer takes. The value is
// not escaped and must hold no quote. Fields(2, "v") gives INF -f0 'v' -f1 'v' and a line feed.
std::string Fields(int count, const std::string& value)
{
    std::string line = "INF";
    for (int i = 0; i < count; ++i)
        line += " -f" + std::to_string(i) + " '" + value + "'";
    return line + "\n";
}

// Lines as the writer makes them.
std::vector<std::string> WrittenLines()
{
    // Covers empty values, values of nothing but quotes, line feeds and high bytes inside values,
    // and text that looks like the start of a field.
    return {
        Line("EHO", {}),
        Line("MSG", {{"a", "x"}}),
        Line("MSG",
             {{"tid", "msg_00001234_00017"},
              {"src", "10001"},
              {"dst", "10002"},
              {"time", "20260101120000"},
              {"content", "<font face='SimSun' size='9'>see you at the fair tomorrow</font>"}}),
        Line("MSG", {{"e", ""}, {"q", "'"}, {"qq", "''"}, {"lf", "a\nb"}, {"hi", "\xd6\xd0\xce\xc4"}}),
        Line("MSG", {{"abcdefgh", "eight"}, {"ABC123", "- -x 'y' \n"}, {"z9", std::string(300, 'v')}}),
        Line("MSG", {{"quotes", std::string(200, '\'')}, {"tail", "it's"}}),
        Fields(36, "value of field with text"),
        Fields(3, std::string(200, ' ')),
    };
}

} // namespace

TEST(MessageFieldSkim, WrittenLinesAreSkimmedAtEveryLevel)
{
    for (const std::string& line : WrittenLines()) {
        const Reading scalar = ReadAt(FieldSkimLevel::Scalar, line);
        ASSERT_EQ(scalar.result, CMD_MSG_CHECK_COMPLETE) << Shown(line);
        for (FieldSkimLevel level : WideLevels()) {
            FieldSkim skim;
            // Equal results alone would not show whether the skim did the work, so it is asked
            // directly and must accept the line.
            ASSERT_TRUE(Skims(level, line, skim)) << Shown(line);
            EXPECT_EQ(skim.lineFeed, static_cast<int>(line.size()) - 1) << Shown(line);
            EXPECT_EQ(skim.fields, scalar.fields) << Shown(line);
        }
        ExpectSameAtEveryLevel(line);
        // Bytes behind the first line feed, whether blanks, empty lines or another message, must
        // be handled alike at each level.
        ExpectSameAtEveryLevel(line + " \n\n" + line);
        ExpectSameAtEveryLevel(line + Line("EHO", {}));
    }
}

TEST(MessageFieldSkim, AgreesOnLinesCutOrSpoiltAnywhere)
{
    // The length is given because the second byte is zero and would otherwise end the string.
    const std::string spoilers("'\0\n -aZ9\t\xff\"", 11);
    // Lines of up to five blocks, so that every byte can be tried in every way.
    const std::vector<std::string> lines = {
        Line("EHO", {}),
        Line("MSG",
             {{"tid", "msg_00001234_00017"}, {"src", "10001"}, {"content", "<font face='SimSun'>see you</font>"}}),
        Line("MSG", {{"e", ""}, {"q", "'"}, {"qq", "''"}, {"lf", "a\nb"}, {"hi", "\xd6\xd0\xce\xc4"}}),
        Line("MSG", {{"abcdefgh", "eight"}, {"ABC123", "- -x 'y' \n"}, {"z9", std::string(100, 'v')}}),
        Fields(8, "value of field with text"),
    };
    for (const std::string& line : lines) {
        // A second message follows, so damage that hides the first line's end makes the reading
        // run on into real fields.
        const std::string stream = line + Line("MSG", {{"next", "x"}});
        // Runs to the size itself, so the uncut stream is read too; there is no byte to change at
        // that position, hence the early continue.
        for (std::size_t at = 0; at <= stream.size(); ++at) {
            ExpectSameAtEveryLevel(stream.substr(0, at));
            ExpectSameResumed(stream, at);
            if (at == stream.size())
                continue;
            for (char c : spoilers) {
                std::string spoilt = stream;
                spoilt[at] = c;
                ExpectSameAtEveryLevel(spoilt);
                // Inserting shifts what follows by one byte, while the replacement above keeps all
                // positions. Both edit a copy, so damage never adds up.
                ExpectSameAtEveryLevel(std::string(stream).insert(at, 1, c));
            }
            ExpectSameAtEveryLevel(std::string(stream).erase(at, 1));
        }
    }
}

// Whatever sits at a block's edge is read as anywhere else: each piece goes at every offset up to three blocks
// in, on the edges of the 32-byte halves and of the 64-byte blocks (31 to 33, 63 to 65) and where they overlap.
TEST(MessageFieldSkim, QuotesZerosAndLineFeedsOnBlockEdges)
{
    const std::vector<std::string> pieces = {
        "'",  "''",   "' ",          "'\n",     "' -b '",  "''''", std::string("\0", 1),
        "\n", "'' -", "' -bcdefghi", "'  -b '", "' -b  '", "-",    " ",
        "'-", "' '",  "'\n\n",       "' \n",    "'' ''",   "a'b",  "'x",
    };
    for (const std::string& piece : pieces) {
        for (int pad = 0; pad < 200; ++pad) {
            // The head is 8 bytes, so pad 56 puts the piece at byte 64 of the line. The 200 pads
            // cover more than three runs of 64, which reaches each offset within a block wherever
            // the blocks begin.
            const std::string line =
                "MSG -a '" + std::string(static_cast<std::size_t>(pad), 'v') + piece + "' -z 'w'\n";
            ExpectSameAtEveryLevel(line);
            // Without the last line feed the same bytes may be an unfinished message, so that
            // answer is compared as well.
            ExpectSameAtEveryLevel(line.substr(0, line.size() - 1));
        }
    }
    // A field, not a value, across the edge: the key, its blank and the quotes around an empty value.
    for (int pad = 0; pad < 140; ++pad) {
        const std::string line =
            "MSG -a '" + std::string(static_cast<std::size_t>(pad), 'v') + "' -abcdefgh '' -c 'x'\n";
        ExpectSameAtEveryLevel(line);
        for (FieldSkimLevel level : WideLevels()) {
            FieldSkim skim;
            EXPECT_TRUE(Skims(level, line, skim)) << pad;
            // The three fields are a, abcdefgh and c. The value of a stays under 140 bytes, so no
            // size limit gives the skim a reason to decline.
            EXPECT_EQ(skim.fields, 3) << pad;
        }
    }
}

TEST(MessageFieldSkim, SizeLimitsAreReadAsFieldByField)
{
    // Values about the 639-byte limit, plain and with doubled quotes, starting at every offset in a block.
    for (int pad = 0; pad < 64; ++pad) {
        // The padding sits in a field of its own, so it moves the start of -v without adding to
        // the length of that value.
        const std::string head = "MSG -p '" + std::string(static_cast<std::size_t>(pad), 'p') + "' -v '";
        for (std::size_t size : {500u, 574u, 575u, 620u, 621u, 638u, 639u, 640u, 700u}) {
            ExpectSameAtEveryLevel(head + std::string(size, 'v') + "'\n");
            // No closing quote: the value may still go on, so the reading has to decide about the
            // limit on an open value.
            ExpectSameAtEveryLevel(head + std::string(size, 'v'));
            // Twice size quotes stand for size quotes once read: for 639 the value takes 1278
            // bytes in the line.
            ExpectSameAtEveryLevel(head + std::string(2 * size, '\'') + "'\n");
        }
    }
    for (int count : {35, 36, 37, 38})
        ExpectSameAtEveryLevel(Fields(count, "v"));
    // Takes the line feed off 36 fields and adds a dash, so the input ends just as another field
    // begins.
    ExpectSameAtEveryLevel(Fields(36, "v").substr(0, Fields(36, "v").size() - 1) + " -");
    // Keys of 1, 8, 9 and 17 bytes.
    for (const char* key : {"a", "abcdefgh", "abcdefghi", "abcdefghijklmnopq"})
        ExpectSameAtEveryLevel(std::string("MSG -") + key + " 'x'\n");
    // A value's span and the longest message, with and without bytes behind it.
    for (std::size_t blanks : {10225u, 10226u, 10227u, 10228u}) {
        // "MSG -a 'x'" is 10 bytes and the line feed one more, so the four lines are 10236 to
        // 10239 bytes long.
        const std::string line = "MSG -a 'x'" + std::string(blanks, ' ') + "\n";
        ExpectSameAtEveryLevel(line);
        ExpectSameAtEveryLevel(line + "EHO\n");
    }
    std::string longest = "MSG";
    // Each round adds 26 bytes, so the loop stops between 40 and 15 bytes below CMD_MSG_MAX_LEN.
    // The last field adds 7 bytes plus extra, which takes the line from at least 8 bytes under
    // that length to at least 6 over it.
    while (longest.size() < CMD_MSG_MAX_LEN - 40)
        longest += " -k '" + std::string(20, 'v') + "'";
    for (std::size_t extra = 0; extra < 40; ++extra) {
        const std::string line = longest + " -e '" + std::string(extra, 'e') + "'\n";
        ExpectSameAtEveryLevel(line);
        ExpectSameAtEveryLevel(line + "EHO\n");
        // Line feeds in front shift the whole message, so its bytes fall on other block offsets.
        ExpectSameAtEveryLevel(std::string(extra, '\n') + line);
    }
}

namespace {

// A line from the message grammar, bent now and then: odd keys, blanks, quotes, zero bytes, line feeds.
std::string RandomLine(std::mt19937& random)
{
    // Gives 0 to n - 1, and n must not be 0. Each call draws from the shared generator, so adding
    // or removing one changes the lines that follow for the same seed.
    auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::string keyBytes = "abcXYZ019-_ '";
    // Built from two parts with explicit lengths because the second begins with a zero byte.
    const std::string valueBytes = std::string("vw \n-'", 6) + std::string("\0\xff", 2);
    std::string line = below(8) == 0 ? std::string(static_cast<std::size_t>(below(3)), '\n') : "";
    line += below(20) == 0 ? "Msg" : "MSG";
    // One line in six gets 30 to 39 fields, the others 0 to 7, so counts on both sides of 36 turn
    // up.
    const int fields = below(6) == 0 ? 30 + below(10) : below(8);
    for (int f = 0; f < fields; ++f) {
        line += std::string(below(10) == 0 ? static_cast<std::size_t>(below(3)) : 1, ' ');
        line += '-';
        // Usually 1 to 8 bytes; one key in twelve has 0 to 10, which includes empty keys and ones
        // longer than eight.
        const int keyLen = below(12) == 0 ? below(11) : 1 + below(8);
        for (int i = 0; i < keyLen; ++i)
            line += below(10) == 0 ? keyBytes[static_cast<std::size_t>(below(static_cast<int>(keyBytes.size())))]
                                   : static_cast<char>('a' + below(26));
        line += std::string(below(10) == 0 ? static_cast<std::size_t>(below(3)) : 1, ' ');
        line += '\'';
        // One value in ten may have up to 699 bytes and so pass the 639-byte limit.
        const int valueLen = below(10) == 0 ? below(700) : below(40);
        for (int i = 0; i < valueLen; ++i) {
            // About one step in sixty adds a byte from valueBytes, which may be a lone quote that
            // ends the value early, and another one in sixty adds a doubled quote.
            const int pick = below(60);
            if (pick == 0)
                line += valueBytes[static_cast<std::size_t>(below(static_cast<int>(valueBytes.size())))];
            else if (pick == 1)
                line += "''";
            else
                line += static_cast<char>('a' + below(26));
        }
        line += '\'';
    }
    line += std::string(below(10) == 0 ? static_cast<std::size_t>(below(3)) : 0, ' ');
    line += '\n';
    if (below(4) == 0)
        line += std::string(static_cast<std::size_t>(below(4)), below(2) ? ' ' : '\n') + "EHO\n";
    // Has to come before the cut below: the line still holds at least its line feed here, whereas
    // a line cut to nothing would make below divide by zero.
    if (below(3) == 0)
        line[static_cast<std::size_t>(below(static_cast<int>(line.size())))] = static_cast<char>(below(256));
    // The new length may be anything from 0 to the full size, so empty input is tried too.
    if (below(3) == 0)
        line.resize(static_cast<std::size_t>(below(static_cast<int>(line.size()) + 1)));
    return line;
}

} // namespace

TEST(MessageFieldSkim, SeededRandomLinesAgree)
{
    // The fixed seed lets a failing line come up again on the next run of the same build.
    std::mt19937 random(20261216);
    for (int i = 0; i < 4000; ++i) {
        const std::string line = RandomLine(random);
        ExpectSameAtEveryLevel(line);
        // The added 1 allows the whole line as prefix and keeps the division valid for an empty
        // line.
        ExpectSameResumed(line, random() % (line.size() + 1));
    }
}
