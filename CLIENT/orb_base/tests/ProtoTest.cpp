/*
 * Checks the text packets of orb_proto and the stream cutter orb_parse_pool byte by byte. A packet
 * is a command word followed by name="value" items, each part ended by the current separator, with
 * a closing NUL that counts in the packet length. The tests pack, edit and parse records, then
 * compare the packet text, the messages printed to stdout and the position arrays held in the
 * record. The separator setting takes no record, so it is shared between them and the fixture puts
 * it back after each test. The pool tests feed raw slices in and take whole NUL-ended packets out.
 */
#include "orb_parse_pool.h"
#include "orb_proto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// The literal's bytes including embedded NULs, without the literal's own terminator.
template <size_t N>
std::string bytes(const char (&s)[N])
{
    return std::string(s, N - 1);
}

// A unique_ptr runs its deleter only for a non-null pointer, so a failed orb_proto_new or
// orb_proto_clone does not reach orb_proto_free.
struct ProtoDeleter {
    void operator()(orb_proto* r) const { orb_proto_free(r); }
};
using Proto = std::unique_ptr<orb_proto, ProtoDeleter>;

Proto newProto()
{
    Proto p(orb_proto_new());
    // The ASSERT macros contain a plain return and cannot be used in a function with a result, so
    // a null record is reported here and still handed to the caller.
    EXPECT_TRUE(p);
    return p;
}

// Copies the text at once, so a packet taken before an edit can be compared with the packet after
// it. An empty string means that orb_proto_GetPacket refused; a packed one holds at least its
// command and the closing NUL.
std::string packetOf(orb_proto* r)
{
    const char* text = nullptr;
    int len = 0;
    if (!orb_proto_GetPacket(r, &text, &len))
        return {};
    return std::string(text, static_cast<size_t>(len));
}

// The length comes from the string and not from strlen, so NULs inside the text and at its end
// reach the parser and are counted.
int parse(orb_proto* r, const std::string& text)
{
    return orb_proto_ParsePacket(r, text.data(), static_cast<int>(text.size()));
}

// Turns the doubled quotes of packet text back into single ones: a""b gives a"b. The character
// after a quote is skipped without a look, so the input must be the inside of a quoted value,
// where quotes come in pairs.
std::string unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        out.push_back(s[i]);
        if (s[i] == '"')
            ++i;
    }
    return out;
}

// Every stored position must point at the bytes it names in the current text.
void expectPositionsMatch(orb_proto* r)
{
    // Built from the stored length, so the positions are checked against the bytes the record
    // counts as its packet.
    std::string text(r->packet, static_cast<size_t>(r->packet_len));
    EXPECT_EQ(text.substr(r->cmd_start_pos, r->cmd_end_pos - r->cmd_start_pos), std::string(r->cmd));
    for (int i = 0; i < r->num_fields; ++i) {
        EXPECT_EQ(text.substr(r->para_start_pos[i], r->para_end_pos[i] - r->para_start_pos[i]), r->para[i]);
        EXPECT_EQ(r->para_len[i], r->para_end_pos[i] - r->para_start_pos[i]);
        // The content range leaves out the enclosing quotes. In Note\r\nt="a""b" the name is at 6,
        // the content runs from 9 up to but not including 13, and the quotes stand at 8 and 13.
        EXPECT_EQ(text[r->content_start_pos[i] - 1], '"');
        EXPECT_EQ(text[r->content_end_pos[i]], '"');
        std::string raw = text.substr(r->content_start_pos[i], r->content_end_pos[i] - r->content_start_pos[i]);
        // The raw range counts doubled quotes twice, so it can be longer than content_len: a""b is
        // 4 bytes in the text and 3 in the decoded value.
        EXPECT_EQ(unescape(raw), std::string(r->content[i], r->content_len[i]));
    }
}

class ProtoTest : public testing::Test {
protected:
    // Mode 1 is the CRLF separator that the other tests expect. Without this, a mode set in one
    // test would change the packets of the next.
    void TearDown() override { orbx_proto_SetSpace(1); }
    Proto r = newProto();
};

// The 17 bytes are Note and CRLF (6), t= and the quoted value with its doubled quote (8), CRLF (2)
// and the NUL (1).
TEST_F(ProtoTest, PacksTheNoteExampleByteForByte)
{
    ASSERT_EQ(orb_proto_PackCmd(r.get(), "Note"), 1);
    EXPECT_EQ(packetOf(r.get()), bytes("Note\r\n\0"));
    ASSERT_EQ(orb_proto_PackPara(r.get(), "t", "a\"b"), 1);
    EXPECT_EQ(packetOf(r.get()), bytes("Note\r\nt=\"a\"\"b\"\r\n\0"));
    EXPECT_EQ(orbx_proto_GetPacketLen(r.get()), 17);
    expectPositionsMatch(r.get());
}

TEST_F(ProtoTest, SeparatorModes)
{
    // The separator is read when the command is packed, and a new PackCmd starts the packet
    // afresh, so one record serves for all modes. Mode 1 gives two separator bytes, the others
    // one.
    struct Case {
        int mode;
        std::string packet;
    };
    const Case cases[] = {{2, bytes("Note;\0")}, {0, bytes("Note\n\0")},
                          {4, bytes("Note \0")}, {8, bytes("Note&\0")},
                          {3, bytes("Note&\0")}, {1, bytes("Note\r\n\0")}};
    for (const auto& c : cases) {
        orbx_proto_SetSpace(c.mode);
        ASSERT_EQ(orb_proto_PackCmd(r.get(), "Note"), 1);
        EXPECT_EQ(packetOf(r.get()), c.packet) << c.mode;
    }
}

TEST_F(ProtoTest, QuotedValueRoundTrips)
{
    orb_proto_PackCmd(r.get(), "Cmd");
    // The value holds quotes as well as bytes that separate items elsewhere in a packet. Inside
    // the quotes they must come through as plain data.
    orb_proto_PackPara(r.get(), "q", "say \"hi\"\r\n;&");
    std::string packet = packetOf(r.get());
    Proto back = newProto();
    ASSERT_EQ(parse(back.get(), packet), 1);
    const char* value = nullptr;
    int len = 0;
    ASSERT_EQ(orbx_proto_GetPara(back.get(), "q", &value, &len), 1);
    EXPECT_STREQ(value, "say \"hi\"\r\n;&");
    EXPECT_EQ(len, 12);
    // Parsing keeps the text as it came, with the doubled quotes, while GetPara returns the
    // decoded 12 bytes.
    EXPECT_EQ(packetOf(back.get()), packet);
    expectPositionsMatch(back.get());
}

TEST_F(ProtoTest, RefusedTexts)
{
    // Each text breaks one rule of the grammar, and the message shows the character at which
    // parsing stopped. A tab does not count as a separator, so it is reported as part of the word
    // it touches.
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {std::string("Cmd\r\nx=\"1\""), "warn: packet tail error[\"]!\n"},
        {bytes("1Cmd\0"), "error: command string header is [1]!\n"},
        {bytes("Cm-d\0"), "error: command string include [-]!\n"},
        {bytes("Cmd\tx=\"1\"\0"), "error: command string include [\t]!\n"},
        {bytes("Cmd x\t=\"1\"\0"),
         "error: parameter string include [\t]!\ninfo: packet parameter error!\n"},
        {bytes("Cmd x\"1\"\0"), "error: parameter string include [\"]!\ninfo: packet parameter error!\n"},
        {bytes("Cmd x = 1\0"), "error: content string header is [1]!\ninfo: packet content error!\n"},
        {bytes("Cmd x=\"1\0"),
         bytes("error: content string tail is [\0]!\ninfo: packet content error!\n")},
        {bytes("Cmd 9=\"1\"\0"), "error: parameter string header is [9]!\ninfo: packet parameter error!\n"},
    };
    for (const auto& c : cases) {
        // A good packet is put in first, so that the zero length checked below shows that the
        // failed parse cleared it and not that the record was empty all along.
        ASSERT_EQ(orb_proto_PackCmd(r.get(), "Old"), 1);
        CaptureStdout();
        EXPECT_EQ(parse(r.get(), c.text), 0);
        EXPECT_EQ(GetCapturedStdout(), c.message) << c.text;
        // The text without a closing NUL is turned away by the tail check, and the length is
        // checked just for the texts that get past it.
        if (c.text.back() == '\0') {
            EXPECT_EQ(orbx_proto_GetPacketLen(r.get()), 0) << "a failed parse leaves no packet";
        }
    }
}

// Covers arguments refused before the text is looked at: length 0, a length of 10241 and a null
// pointer. Unlike a grammar error, these print nothing and leave the earlier packet in place.
TEST_F(ProtoTest, BadLengthIsRefusedSilentlyAndKeepsRecord)
{
    orb_proto_PackCmd(r.get(), "Keep");
    std::string big(10241, 'a');
    // The closing NUL is there, so the length is the only thing wrong with this text.
    big.back() = '\0';
    CaptureStdout();
    EXPECT_EQ(orb_proto_ParsePacket(r.get(), "A\0", 0), 0);
    EXPECT_EQ(parse(r.get(), big), 0);
    EXPECT_EQ(orb_proto_ParsePacket(r.get(), nullptr, 5), 0);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(packetOf(r.get()), bytes("Keep\r\n\0"));
}

TEST_F(ProtoTest, SeparatorsAroundEqualsAndBetweenItems)
{
    // The length is given by hand because the text has NULs in the middle; 39 takes in the
    // literal's own terminator too. Separators may stand before the command, around the equals
    // sign and between items, in any mix.
    std::string text("\r\n Cmd ;& a ; = &\n\"1\"&;b=\"\" \0\0c=\"x\"\r\n\0", 39);
    ASSERT_EQ(parse(r.get(), text), 1);
    EXPECT_EQ(orb_proto_NumPara(r.get()), 3);
    // CR, LF and a space come before the command, so it starts at offset 3.
    EXPECT_EQ(r->cmd_start_pos, 3);
    char buf[8];
    // The size passed leaves out the terminator, so an array of 8 goes with a size of 7.
    ASSERT_EQ(orb_proto_GetCmd(r.get(), buf, 7), 1);
    EXPECT_STREQ(buf, "Cmd");
    ASSERT_EQ(orb_proto_GetPara(r.get(), "b", buf, 7), 1);
    EXPECT_STREQ(buf, "");
    ASSERT_EQ(orb_proto_GetPara(r.get(), "c", buf, 7), 1);
    EXPECT_STREQ(buf, "x");
    // The first NUL is at offset 28, which makes the stored length 29, although the item c behind
    // it was still parsed.
    EXPECT_EQ(orbx_proto_GetPacketLen(r.get()), 29) << "the stored text ends at the first NUL";
}

// A command starts with a letter or underscore, may hold digits after that and is at most 128
// characters long. Both sides of the length limit are tried, 129 and 128.
TEST_F(ProtoTest, CommandWordLimits)
{
    CaptureStdout();
    EXPECT_EQ(orb_proto_PackCmd(r.get(), "9abc"), 0);
    EXPECT_EQ(orb_proto_PackCmd(r.get(), "ab-c"), 0);
    EXPECT_EQ(orb_proto_PackCmd(r.get(), std::string(129, 'a').c_str()), 0);
    std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("error: command string header is [9]!\n"), std::string::npos);
    EXPECT_NE(out.find("error: command string include [-]!\n"), std::string::npos);
    EXPECT_NE(out.find("error: command string length is [129]!\n"), std::string::npos);
    EXPECT_EQ(orb_proto_PackCmd(r.get(), std::string(128, 'a').c_str()), 1);
    EXPECT_EQ(orb_proto_PackCmd(r.get(), "_x9"), 1);
}

// Packing and parsing have different limits: a record can be packed with 64 items, but the parser
// refuses a text with that many and takes 63. A packet meant to be parsed again must stay within
// the lower one.
TEST_F(ProtoTest, SixtyFourPackedButOnlySixtyThreeParsed)
{
    orb_proto_PackCmd(r.get(), "Many");
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(orb_proto_PackPara(r.get(), ("p" + std::to_string(i)).c_str(), "v"), 1) << i;
    CaptureStdout();
    EXPECT_EQ(orb_proto_PackPara(r.get(), "extra", "v"), 0);
    // Just one stdout capture can be open at a time, so each one is read out before the next
    // begins.
    EXPECT_EQ(GetCapturedStdout(), "warn: number of parameters is already too many(64)!\n");
    std::string full = packetOf(r.get());

    Proto back = newProto();
    CaptureStdout();
    EXPECT_EQ(parse(back.get(), full), 0);
    EXPECT_EQ(GetCapturedStdout(), "error: parameter too many(64)!\n");

    // Taking out the last item brings the same packet down to 63, which the parser accepts into
    // the record that has just failed.
    ASSERT_EQ(orb_proto_DeletePara(r.get(), "p63"), 1);
    ASSERT_EQ(parse(back.get(), packetOf(r.get())), 1);
    EXPECT_EQ(orb_proto_NumPara(back.get()), 63);
    expectPositionsMatch(back.get());
}

// Packing refuses a second item of the same name and leaves the packet alone, but the parser lets
// duplicates in. A lookup by name then finds the first one, here the value 1.
TEST_F(ProtoTest, DuplicateNames)
{
    orb_proto_PackCmd(r.get(), "Dup");
    orb_proto_PackPara(r.get(), "a", "1");
    std::string before = packetOf(r.get());
    CaptureStdout();
    EXPECT_EQ(orb_proto_PackPara(r.get(), "a", "2"), 0);
    EXPECT_EQ(GetCapturedStdout(), "info: para(a) is exist!\n");
    EXPECT_EQ(packetOf(r.get()), before);

    ASSERT_EQ(parse(r.get(), bytes("Dup\r\na=\"1\"\r\na=\"2\"\r\n\0")), 1);
    char buf[4];
    ASSERT_EQ(orb_proto_GetPara(r.get(), "a", buf, 3), 1);
    EXPECT_STREQ(buf, "1");
}

// Removing the first item means that the text and the stored entries of both later items have to
// move down. The position check catches an array that was left behind.
TEST_F(ProtoTest, DeleteFirstOfThree)
{
    orb_proto_PackCmd(r.get(), "Del");
    orb_proto_PackPara(r.get(), "first", "one");
    orb_proto_PackPara(r.get(), "second", "t\"wo");
    orb_proto_PackPara(r.get(), "third", "three");
    ASSERT_EQ(orb_proto_DeletePara(r.get(), "first"), 1);
    EXPECT_EQ(packetOf(r.get()), bytes("Del\r\nsecond=\"t\"\"wo\"\r\nthird=\"three\"\r\n\0"));
    EXPECT_EQ(orb_proto_NumPara(r.get()), 2);
    expectPositionsMatch(r.get());
    const char *name, *value;
    int nameLen, valueLen;
    ASSERT_EQ(orbx_proto_GetFirst(r.get(), &name, &nameLen, &value, &valueLen), 1);
    EXPECT_STREQ(name, "second");
    // The length is that of the decoded value, t"wo, and not of the 5 bytes it takes in the
    // packet.
    EXPECT_EQ(valueLen, 4);
    // GetNext carries on from the GetFirst call before it, with the place kept in the record, and
    // returns 0 once the last item has been given out.
    ASSERT_EQ(orbx_proto_GetNext(r.get(), &name, &nameLen, &value, &valueLen), 1);
    EXPECT_STREQ(value, "three");
    EXPECT_EQ(orbx_proto_GetNext(r.get(), &name, &nameLen, &value, &valueLen), 0);
    CaptureStdout();
    EXPECT_EQ(orb_proto_DeletePara(r.get(), "first"), 0);
    EXPECT_EQ(GetCapturedStdout(), "info: deleted para(first) is not exist!\n");
}

// Edits in the middle change the offsets of what follows. Changing b from 22 to x"y"z grows its
// raw text from 2 to 7 bytes and moves c by 5; the longer command moves every item by another 5.
TEST_F(ProtoTest, ModifyKeepsPositionsInStep)
{
    orb_proto_PackCmd(r.get(), "Mod");
    orb_proto_PackPara(r.get(), "a", "1");
    orb_proto_PackPara(r.get(), "b", "22");
    orb_proto_PackPara(r.get(), "c", "333");
    ASSERT_EQ(orb_proto_ModifyPara(r.get(), "b", "x\"y\"z"), 1);
    ASSERT_EQ(orb_proto_ModifyCmd(r.get(), "Modified"), 1);
    EXPECT_EQ(packetOf(r.get()),
              bytes("Modified\r\na=\"1\"\r\nb=\"x\"\"y\"\"z\"\r\nc=\"333\"\r\n\0"));
    expectPositionsMatch(r.get());
    // The same edits in the other direction, where the text shrinks and the tail moves down; an
    // empty value keeps its two quotes.
    ASSERT_EQ(orb_proto_ModifyCmd(r.get(), "M"), 1);
    ASSERT_EQ(orb_proto_ModifyPara(r.get(), "b", ""), 1);
    EXPECT_EQ(packetOf(r.get()), bytes("M\r\na=\"1\"\r\nb=\"\"\r\nc=\"333\"\r\n\0"));
    expectPositionsMatch(r.get());
    CaptureStdout();
    EXPECT_EQ(orb_proto_ModifyPara(r.get(), "zz", "1"), 0);
    EXPECT_EQ(GetCapturedStdout(), "info: para(zz) is not exist!\n");
}

// Three limits apply in turn: 5120 bytes for a value as given, a bound on its length once quotes
// are doubled, and 10240 bytes for the packet. A refusal at any of them must leave the text and
// positions untouched.
TEST_F(ProtoTest, SizeLimitsLeaveThePacketAsItWas)
{
    orb_proto_PackCmd(r.get(), "Big");
    std::string value(5120, 'v');
    ASSERT_EQ(orb_proto_PackPara(r.get(), "a", value.c_str()), 1);
    CaptureStdout();
    EXPECT_EQ(orb_proto_PackPara(r.get(), "b", (value + "v").c_str()), 0);
    // This value is within 5120 bytes, but doubling its quotes gives 10240, which the formatting
    // step refuses.
    EXPECT_EQ(orb_proto_PackPara(r.get(), "c", std::string(5120, '"').c_str()), 0);
    std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("error: content string too long[5121]!"), std::string::npos);
    EXPECT_NE(out.find("error: format content string length is not enough[10240]!"), std::string::npos);
    std::string before = packetOf(r.get());
    // 5120 + 5 bytes already; a second full value would pass 10240.
    CaptureStdout();
    EXPECT_EQ(orb_proto_PackPara(r.get(), "b", value.c_str()), 0);
    // Doubled, these quotes take 10238 bytes, which passes the formatting step; with the command,
    // name, enclosing quotes, separators and NUL the packet would come to 10250.
    EXPECT_EQ(orb_proto_ModifyPara(r.get(), "a", std::string(5119, '"').c_str()), 0);
    EXPECT_NE(GetCapturedStdout().find("warn: packet too big"), std::string::npos);
    EXPECT_TRUE(packetOf(r.get()) == before);
    expectPositionsMatch(r.get());
}

// Writes about a million bytes of values through one record, far more than a packet can hold, so
// space from replaced packets and values has to be used again. PackCmd opens each round because a
// second v in the same packet would be refused as a duplicate.
TEST_F(ProtoTest, ValueStoreIsReusedAcrossPacketsAndEdits)
{
    std::string value(5000, 'x');
    for (int round = 0; round < 200; ++round) {
        ASSERT_EQ(orb_proto_PackCmd(r.get(), "Again"), 1);
        ASSERT_EQ(orb_proto_PackPara(r.get(), "v", value.c_str()), 1) << round;
    }
    for (int round = 0; round < 200; ++round)
        ASSERT_EQ(orb_proto_ModifyPara(r.get(), "v", value.substr(0, 4000 + round).c_str()), 1) << round;
    expectPositionsMatch(r.get());
}

// A value longer than the buffer is cut and still counts as success. The size of 30 is the number
// of characters copied; the NUL goes into the 31st byte.
TEST_F(ProtoTest, GetParaCutsToBufferSize)
{
    orb_proto_PackCmd(r.get(), "Cut");
    orb_proto_PackPara(r.get(), "v", std::string(40, 'z').c_str());
    char buf[31];
    ASSERT_EQ(orb_proto_GetPara(r.get(), "v", buf, 30), 1);
    EXPECT_EQ(std::string(buf), std::string(30, 'z'));
    EXPECT_EQ(orb_proto_GetPara(r.get(), nullptr, buf, 30), 0);
}

// Binary data travels as an ordinary item under a reserved name, so it shows up first when the
// items are walked.
TEST_F(ProtoTest, CustomDataCloneAndWalk)
{
    orb_proto_PackCmd(r.get(), "Bin");
    unsigned char bytes[300];
    for (int i = 0; i < 300; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    ASSERT_EQ(orbx_proto_PackCustomData(r.get(), bytes, 300), 1);
    orb_proto_PackPara(r.get(), "n", "2");
    Proto copy(orb_proto_clone(r.get()));
    ASSERT_TRUE(copy);
    // The original is freed before the copy is read, which shows that the clone does not lean on
    // the memory of its source.
    r.reset();
    unsigned char back[300] = {};
    ASSERT_EQ(orbx_proto_GetCustomData(copy.get(), back, 300), 1);
    EXPECT_EQ(std::memcmp(back, bytes, 300), 0);
    char name[64], value[8];
    // A null value buffer with size 0 asks for the name alone.
    ASSERT_EQ(orb_proto_GetFirst(copy.get(), name, 63, nullptr, 0), 1);
    EXPECT_STREQ(name, "__custom_switch_data__");
    ASSERT_EQ(orb_proto_GetNext(copy.get(), name, 63, value, 7), 1);
    EXPECT_STREQ(value, "2");
    EXPECT_EQ(orbx_proto_PackCustomData(copy.get(), bytes, 3841), 0);

    Proto empty = newProto();
    Proto emptyCopy(orb_proto_clone(empty.get()));
    ASSERT_TRUE(emptyCopy);
    EXPECT_EQ(orbx_proto_GetPacketLen(emptyCopy.get()), 0);
}

struct PoolDeleter {
    void operator()(orb_parse_pool* p) const { orb_parse_pool_free(p); }
};

// Takes one packet with its NUL out of the pool. The length starts at -1 so that the check for 0
// shows that a failed get writes it.
std::string next(orb_parse_pool* pool, int size = 10240)
{
    std::string buf(static_cast<size_t>(size), '\0');
    int len = -1;
    if (!orb_parse_pool_get(pool, buf.data(), size, &len)) {
        EXPECT_EQ(len, 0);
        return "<none>";
    }
    return buf.substr(0, static_cast<size_t>(len));
}

// The slices do not line up with the packets: B arrives in the first call and its closing NUL in
// the second, and it comes out whole.
TEST(ParsePool, CutsPacketsAcrossSlices)
{
    std::unique_ptr<orb_parse_pool, PoolDeleter> pool(orb_parse_pool_malloc());
    ASSERT_TRUE(pool);
    ASSERT_EQ(orb_parse_pool_input(pool.get(), "A\0B", 3), 1);
    ASSERT_EQ(orb_parse_pool_input(pool.get(), "\0", 1), 1);
    EXPECT_EQ(next(pool.get()), bytes("A\0"));
    EXPECT_EQ(next(pool.get()), bytes("B\0"));
    EXPECT_EQ(next(pool.get()), "<none>");
    EXPECT_EQ(orb_parse_pool_GetLen(pool.get()), 0);
}

// A full 10240 bytes without a NUL cannot become a packet, so the get that finds them throws them
// away and leaves the pool empty.
TEST(ParsePool, DropsRunsOfNulsLongPacketsAndOversizedOnes)
{
    std::unique_ptr<orb_parse_pool, PoolDeleter> pool(orb_parse_pool_malloc());
    std::string junk(10240, 'j');
    ASSERT_EQ(orb_parse_pool_input(pool.get(), junk.data(), 10240), 1);
    EXPECT_EQ(next(pool.get()), "<none>");
    EXPECT_EQ(orb_parse_pool_GetLen(pool.get()), 0);

    // Leading and repeated NULs make empty packets, which are skipped. The 50 letters with their
    // NUL exceed the size of 10 given to next, so they are dropped and ok is the first packet
    // returned.
    std::string stream = bytes("\0\0") + std::string(50, 'L') + bytes("\0\0\0") + "ok" +
                         std::string(1, '\0') + "tail";
    ASSERT_EQ(orb_parse_pool_input(pool.get(), stream.data(), static_cast<int>(stream.size())), 1);
    EXPECT_EQ(next(pool.get(), 10), bytes("ok\0"));
    EXPECT_EQ(next(pool.get(), 10), "<none>");
    // The 4 bytes of tail have no NUL yet and stay in the pool for later input.
    EXPECT_EQ(orb_parse_pool_GetLen(pool.get()), 4);
}

// Five packets of 9001 bytes go in before one is taken out. All 45005 bytes must be counted and
// each packet must come back whole.
TEST(ParsePool, QueueTakesWhatTheBlockCannot)
{
    std::unique_ptr<orb_parse_pool, PoolDeleter> pool(orb_parse_pool_malloc());
    std::string packet(9000, 'p');
    packet.push_back('\0');
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(orb_parse_pool_input(pool.get(), packet.data(), static_cast<int>(packet.size())), 1);
    EXPECT_EQ(orb_parse_pool_GetLen(pool.get()), 5 * 9001);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(next(pool.get()), packet) << i;
    EXPECT_EQ(next(pool.get()), "<none>");
    EXPECT_EQ(orb_parse_pool_input(nullptr, "a", 1), 0);
}

} // namespace
