/*
 * Checks the cipher code from single blocks up to a connection's slot. Block, message, rotation
 * and key results are compared with fixed constants, so a mistake that encoder and decoder share
 * still shows, while the slot is checked by a round trip between two slots made with the same mode
 * and key. TeaEncode and MakeKey wrap the calls that fill a caller's buffer and check their return
 * value, and Hex turns binary results into text so that a failed comparison can be read.
 */
#include "ConnectionCipher.h"
#include "StreamCipher.h"
#include "XteaBlocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The loop variable is unsigned, so a byte from 0x80 up does not become a negative index into
// digits: 0xa4 gives index 10 and then 4, hence "a4".
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Reads two digits per byte, so "4c9f" gives 0x4c and 0x9f. An odd last digit is dropped, and
// std::stoi throws on a pair such as "zz".
std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Eight spare bytes cover the padding, which adds at most seven, and n then cuts the buffer to the
// bytes written. The check is EXPECT_EQ because gtest's fatal ASSERT macros return without a value
// and so cannot stand in a function that returns a string.
std::string TeaEncode(const std::string& plain, const char* key)
{
    std::string out(plain.size() + 8, '\0');
    int n = -1;
    EXPECT_EQ(StreamCipherTeaEncode(out.data(), static_cast<int>(out.size()), &n, plain.data(),
                                    static_cast<int>(plain.size()), key),
              1);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// The key comes back as text up to its terminating zero, ready for TeaEncode or for a comparison
// with a literal.
std::string MakeKey(const std::string& a, const std::string& b)
{
    char key[CIPHER_KEY_TEXT_SIZE];
    EXPECT_EQ(StreamCipherMakeKey(key, sizeof key, a.c_str(), b.c_str()), 1);
    return key;
}

} // namespace

// Expected values come from tests/xtea_vectors.py, written apart from this code.
TEST(Xtea, KnownAnswerBlocks)
{
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    // The second plain block is "EHO" with its line feed and four more, which is how a
    // four-character message looks once it is padded to eight bytes.
    const Case cases[] = {
        {"0123456789abcdef", "0001020304050607", "4c9f008d515eef88"},
        {"0123456789abcdef", "45484f0a0a0a0a0a", "f714be6a5aeed8e1"},
        {"", "0000000000000000", "d8d4e9ded91e13f7"},
        {"k", "4142434445464748", "395b3b6cd9beb756"},
    };
    for (const Case& c : cases) {
        std::uint32_t key[4];
        XteaKeyFromText(c.key, key);
        std::string block = FromHex(c.plain);
        XteaEncipherBlock(key, reinterpret_cast<unsigned char*>(block.data()));
        EXPECT_EQ(Hex(block), c.cipher) << c.key;
        // block now holds the cipher bytes, so deciphering it in place has to bring the plain
        // bytes back.
        XteaDecipherBlock(key, reinterpret_cast<unsigned char*>(block.data()));
        EXPECT_EQ(Hex(block), c.plain) << c.key;
    }
}

// Runs of blocks go through two groups and one group of vectors of each width the processor has (16, 8
// and 4 lanes) and a tail of single blocks: every length gives the bytes of one block at a time, also
// deciphered in place.
TEST(Xtea, RunsOfBlocksMatchOneBlockAtATime)
{
    std::uint32_t key[4];
    XteaKeyFromText("0123456789abcdef", key);
    // The lengths lie on and beside the group sizes. 63, for example, can split into 32 + 16 + 8 +
    // 4 + 3, while 1 and 3 are too short for a vector of four lanes.
    for (const std::size_t blocks : {1u, 3u, 4u, 5u, 8u, 12u, 13u, 16u, 17u, 31u, 32u, 33u, 47u, 48u, 63u, 100u}) {
        std::string plain(blocks * CIPHER_BLOCK_SIZE, '\0');
        // 37 is odd, so the pattern repeats only after 256 bytes, or 32 blocks. Neighbouring
        // blocks therefore differ, and one written to its neighbour's place would show.
        for (std::size_t i = 0; i < plain.size(); ++i)
            plain[i] = static_cast<char>(i * 37 + 11);
        std::string expected = plain;
        for (std::size_t b = 0; b < blocks; ++b)
            XteaEncipherBlock(key, reinterpret_cast<unsigned char*>(expected.data() + b * CIPHER_BLOCK_SIZE));
        std::string out(plain.size(), '\0');
        XteaEncipherBlocks(key, reinterpret_cast<const unsigned char*>(plain.data()),
                           reinterpret_cast<unsigned char*>(out.data()), blocks);
        EXPECT_EQ(Hex(out), Hex(expected)) << blocks;
        // Input and output are the same memory here, so a block's cipher bytes must be read before
        // its plain bytes replace them.
        XteaDecipherBlocks(key, reinterpret_cast<const unsigned char*>(out.data()),
                           reinterpret_cast<unsigned char*>(out.data()), blocks);
        EXPECT_EQ(Hex(out), Hex(plain)) << blocks;
    }
}

// A message that already lies a few bytes into the output buffer is enciphered as a copy of it would be.
TEST(Xtea, EncodeFromWithinTheOutputBuffer)
{
    const char* key = "0123456789abcdef";
    const std::string message = "MSG -content 'a text of some length'\n";
    const std::string expected = TeaEncode(message, key);
    // The 37 message bytes are padded to 40, so the message lies at 3 to 39 and the output at 0 to
    // 39. Padding written at 37 before the message has been moved down would destroy its last
    // three characters.
    std::string buffer(expected.size() + 3, '\0');
    std::memcpy(buffer.data() + 3, message.data(), message.size());
    int n = 0;
    ASSERT_EQ(StreamCipherTeaEncode(buffer.data(), static_cast<int>(expected.size()), &n, buffer.data() + 3,
                                    static_cast<int>(message.size()), key),
              1);
    EXPECT_EQ(Hex(buffer.substr(0, static_cast<std::size_t>(n))), Hex(expected));
}

TEST(Xtea, KnownAnswerMessages)
{
    const std::string key = MakeKey("secret", "1234567890");
    // This one is fatal, since with a wrong key the message comparisons below would fail too and
    // hide the cause.
    ASSERT_EQ(key, "e084081d2123ec66");
    // The three messages have 4, 15 and 29 bytes and are sent as 8, 16 and 32, so they cover one,
    // two and four blocks, each with padding.
    EXPECT_EQ(Hex(TeaEncode("EHO\n", key.c_str())), "a43edae6252df41c");
    EXPECT_EQ(Hex(TeaEncode("MSG -a 1234567\n", key.c_str())), "d06036d3356d69d8dc3b11adadb7ee69");
    EXPECT_EQ(Hex(TeaEncode("LOG -uid '10001' -passwd 'x'\n", key.c_str())),
              "7acb6647405b163d3f628559712af5006b49fe8a175b283bda9b50e004dd27b3");
}

TEST(Xtea, PaddingAndBlockCounts)
{
    const char* key = "0123456789abcdef";
    struct Case {
        std::size_t plain;
        std::size_t sent;
    };
    // A length that is a multiple of eight gets no extra block and an empty message sends nothing.
    // 17 bytes grow to 24 with seven line feeds added.
    for (const Case c : {Case{0, 0}, Case{5, 8}, Case{8, 8}, Case{16, 16}, Case{17, 24}}) {
        const std::string plain(c.plain, 'a');
        const std::string sent = TeaEncode(plain, key);
        EXPECT_EQ(sent.size(), c.sent) << c.plain;
        if (sent.empty())
            continue;
        StreamCipher cipher;
        ASSERT_EQ(StreamCipherInit(cipher, key), 1);
        ASSERT_EQ(StreamCipherInput(cipher, sent.data(), static_cast<int>(sent.size())), 1);
        std::string back(sent.size(), '\0');
        int n = 0;
        ASSERT_EQ(StreamCipherTakeTea(cipher, back.data(), static_cast<int>(back.size()), &n), 1);
        // The sent bytes do not tell how long the plain text was, so the receiver gets the padding
        // line feeds along with it: five letters come back with three line feeds.
        EXPECT_EQ(back, plain + std::string(c.sent - c.plain, '\n'));
    }
    // Five characters need a full block of eight, so seven bytes of room must be refused even
    // though the plain text itself would fit.
    char small[7];
    int n = 0;
    EXPECT_EQ(StreamCipherTeaEncode(small, sizeof small, &n, "abcde", 5, key), 0);
}

// Sending turns each byte left by two bits: 0x81 is 10000001 and becomes 00000110, 0x40 wraps
// round to 0x01, and 0x00 and 0xff stay as they are. Taking the bytes turns them back.
TEST(Rotation, ByteMapping)
{
    // Expected mapping from tests/xtea_vectors.py: 0x81 is sent as 0x06, 0x06 as 0x18.
    const std::string plain = FromHex("0001060a4081ff");
    std::string sent(plain.size(), '\0');
    int n = 0;
    // The rotation works without a key, so null is accepted here, whereas StreamCipherInit below
    // needs a key text even if just rotated bytes are taken.
    ASSERT_EQ(StreamCipherRotateEncode(sent.data(), static_cast<int>(sent.size()), &n, plain.data(),
                                       static_cast<int>(plain.size()), nullptr),
              1);
    EXPECT_EQ(Hex(sent), "000418280106ff");

    StreamCipher cipher;
    ASSERT_EQ(StreamCipherInit(cipher, "k"), 1);
    ASSERT_EQ(StreamCipherInput(cipher, sent.data(), n), 1);
    std::string back(plain.size(), '\0');
    ASSERT_EQ(StreamCipherTakeRotated(cipher, back.data(), static_cast<int>(back.size()), &n), 1);
    EXPECT_EQ(back, plain);
    // The first take emptied the buffer, and with nothing left the call returns 0.
    EXPECT_EQ(StreamCipherTakeRotated(cipher, back.data(), static_cast<int>(back.size()), &n), 0);
}

// The 16 sent bytes arrive as 3, 2, 8 and 3. A return value of 1 does not promise plain text: with
// five bytes buffered the call succeeds and reports n as 0, so a caller has to look at both.
TEST(StreamCipherReceive, TeaTakesWholeBlocksAndKeepsTheTail)
{
    const char* key = "0123456789abcdef";
    const std::string plain = "0123456789ABCDEF";
    const std::string sent = TeaEncode(plain, key);
    StreamCipher cipher;
    ASSERT_EQ(StreamCipherInit(cipher, key), 1);
    char out[32];
    int n = -1;

    ASSERT_EQ(StreamCipherInput(cipher, sent.data(), 3), 1);
    EXPECT_EQ(StreamCipherTakeTea(cipher, out, sizeof out, &n), 0); // 3 bytes: nothing

    ASSERT_EQ(StreamCipherInput(cipher, sent.data() + 3, 2), 1);
    ASSERT_EQ(StreamCipherTakeTea(cipher, out, sizeof out, &n), 1); // 5 bytes: reports 0
    EXPECT_EQ(n, 0);

    ASSERT_EQ(StreamCipherInput(cipher, sent.data() + 5, 8), 1); // 13 bytes: one block
    ASSERT_EQ(StreamCipherTakeTea(cipher, out, sizeof out, &n), 1);
    EXPECT_EQ(std::string(out, 8), plain.substr(0, 8));
    // The five bytes behind the block stay buffered, and the last three complete them to the
    // second block. Losing or moving them would put later blocks out of step.
    EXPECT_EQ(cipher.buffered, 5);

    ASSERT_EQ(StreamCipherInput(cipher, sent.data() + 13, 3), 1);
    ASSERT_EQ(StreamCipherTakeTea(cipher, out, sizeof out, &n), 1);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(n)), plain.substr(8));
    EXPECT_EQ(cipher.buffered, 0);
}

TEST(StreamCipherReceive, InputBeyondTheBufferIsRefused)
{
    StreamCipher cipher;
    ASSERT_EQ(StreamCipherInit(cipher, "k"), 1);
    const std::string big(STREAM_CIPHER_BUFFER_SIZE, 'x');
    // This leaves room for exactly one more byte.
    ASSERT_EQ(StreamCipherInput(cipher, big.data(), STREAM_CIPHER_BUFFER_SIZE - 1), 1);
    // Input is taken whole or not at all. Two bytes do not fit, the count stays as it was, and a
    // single byte afterwards still fills the buffer to its full size.
    EXPECT_EQ(StreamCipherInput(cipher, "ab", 2), 0);
    EXPECT_EQ(cipher.buffered, STREAM_CIPHER_BUFFER_SIZE - 1);
    EXPECT_EQ(StreamCipherInput(cipher, "a", 1), 1);
}

TEST(StreamCipherReceive, KeyTextRules)
{
    StreamCipher cipher;
    EXPECT_EQ(StreamCipherInit(cipher, nullptr), 0);
    EXPECT_EQ(StreamCipherInit(cipher, ""), 0);
    // Sixteen characters are the longest key text, as used by the other tests; this one has
    // seventeen.
    EXPECT_EQ(StreamCipherInit(cipher, "0123456789abcdefX"), 0);
    ASSERT_EQ(StreamCipherInit(cipher, "abc"), 1);
    // The rest of the field is filled with zeros: 3 characters and 14 zeros make 17 bytes, the
    // longest text plus its terminator.
    EXPECT_EQ(std::string(cipher.keyText, sizeof cipher.keyText), std::string("abc") + std::string(14, '\0'));
}

TEST(KeyDerivation, Table)
{
    // Expected keys from tests/xtea_vectors.py (MD5 by Python's hashlib).
    struct Case {
        std::string a;
        std::string b;
        const char* key;
    };
    // The rows with 70 and 30 characters and with 64 and 20 share one key, because the first text
    // counts up to 64 characters and the second up to 20. Longer texts are cut, not refused.
    const std::vector<Case> cases = {
        {"secret", "1234567890", "e084081d2123ec66"},
        {"", "", "d41d8cd98f00b204"},
        {std::string(70, 'p'), std::string(30, 'r'), "9a5b5e42d4dbc1b2"},
        {std::string(64, 'p'), std::string(20, 'r'), "9a5b5e42d4dbc1b2"},
        {"10001", "abc", "61c4dadefcbe0a05"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeKey(c.a, c.b), c.key) << c.a << "/" << c.b;

    // The preset text shows that a refused mode leaves the caller's buffer alone.
    char key[CIPHER_KEY_TEXT_SIZE] = "untouched";
    EXPECT_EQ(ConnectionCipherMakeKey(key, sizeof key, CIPHER_MODE_NONE, "a", "b"), 0);
    EXPECT_STREQ(key, "untouched");
    // The mode does not enter into the key: the same two texts give the same key for each of the
    // three modes.
    for (int mode : {CIPHER_MODE_PLAIN, CIPHER_MODE_OFFSET, CIPHER_MODE_TEA}) {
        ASSERT_EQ(ConnectionCipherMakeKey(key, sizeof key, mode, "secret", "1234567890"), 1);
        EXPECT_STREQ(key, "e084081d2123ec66");
    }
    // Sixteen digits and the terminating zero need 17 bytes, so 16 is one too few.
    char small[16];
    EXPECT_EQ(StreamCipherMakeKey(small, sizeof small, "a", "b"), 0);
}

// The 32-digit MD5 text is cut to digits 8 to 23: for "abc" the leading 90015098 and the trailing
// 28e17f72 are dropped.
TEST(KeyDerivation, Md5HexDigestIsTheMiddle16Digits)
{
    char out[CIPHER_KEY_TEXT_SIZE];
    ASSERT_EQ(Md5HexDigest(out, sizeof out, ""), 1);
    EXPECT_STREQ(out, "8f00b204e9800998"); // d41d8cd9 8f00b204e9800998 ecf8427e
    ASSERT_EQ(Md5HexDigest(out, sizeof out, "abc"), 1);
    EXPECT_STREQ(out, "3cd24fb0d6963f7d"); // 90015098 3cd24fb0d6963f7d 28e17f72
}

// The parameter is the cipher mode. The fixture has no state of its own, and each test run makes
// its own slots.
class ChannelTest : public ::testing::TestWithParam<int> {};

// Messages enciphered one by one, sent as one stream, received in random slices: the same messages.
TEST_P(ChannelTest, RoundTripOverRandomSplits)
{
    const int mode = GetParam();
    char key[CIPHER_KEY_TEXT_SIZE];
    ASSERT_EQ(ConnectionCipherMakeKey(key, sizeof key, mode, "password", "random"), 1);
    // Each direction has its own slot. Both live through the 20 rounds, so bytes or text left over
    // from one round would spoil the next.
    ConnectionCipherSlot sender;
    ConnectionCipherSlot receiver;
    ASSERT_EQ(ConnectionCipherCreate(sender, mode, key), 1);
    ASSERT_EQ(ConnectionCipherCreate(receiver, mode, key), 1);

    // The seed is fixed and differs by mode, so a failing round can be run again.
    std::mt19937 rng(1234 + mode);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::string> sent;
        std::string wire;
        const int messages = 1 + static_cast<int>(rng() % 6);
        for (int m = 0; m < messages; ++m) {
            std::string msg = "MSG -n '" + std::to_string(round) + "_" + std::to_string(m) + "' -v '";
            msg += std::string(rng() % 300, static_cast<char>('a' + rng() % 26));
            msg += "'\n";
            sent.push_back(msg);
            // Nine extra bytes hold up to seven of padding and the terminating zero that the
            // encoder wants room for.
            std::string out(msg.size() + 9, '\0');
            int n = 0;
            ASSERT_EQ(ConnectionCipherEncode(sender, out.data(), static_cast<int>(out.size()), &n, msg.data(),
                                             static_cast<int>(msg.size())),
                      1);
            wire += out.substr(0, static_cast<std::size_t>(n));
        }

        std::vector<std::string> received;
        std::size_t off = 0;
        while (off < wire.size()) {
            // A slice has 1 to 97 bytes, cut to what is left, so it may end inside a block or a
            // message, or span several messages.
            const std::size_t slice = std::min<std::size_t>(1 + rng() % 97, wire.size() - off);
            ASSERT_EQ(ConnectionCipherInput(receiver, wire.data() + off, static_cast<int>(slice)), 1);
            off += slice;
            char plain[STREAM_CIPHER_BUFFER_SIZE + 1];
            int n = 0;
            // The result is not checked, because a short slice may not yet give anything to
            // decipher. The deciphered text also gathers in the slot, which is where
            // ConnectionCipherTake finds it.
            ConnectionCipherDecode(receiver, plain, sizeof plain, &n);
            char msg[10240];
            // One slice can complete several messages, so they are taken until the call no longer
            // returns 1.
            while (ConnectionCipherTake(receiver, msg, sizeof msg, &n) == 1) {
                std::string text(msg, static_cast<std::size_t>(n));
                // Line feeds are removed from the end until one is left: a message ending in three
                // keeps the one that belongs to it.
                while (!text.empty() && text.back() == '\n' && text.size() > 1 && text[text.size() - 2] == '\n')
                    text.pop_back(); // padding line feeds travel with the message
                received.push_back(text);
            }
        }
        // Order and number must match as well as the texts, and a message still unfinished at the
        // end of the round counts as missing.
        EXPECT_EQ(received, sent) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(AllModes, ChannelTest,
                         ::testing::Values(CIPHER_MODE_PLAIN, CIPHER_MODE_OFFSET, CIPHER_MODE_TEA));

TEST(ConnectionCipherChannel, CreateRefusesUnknownModes)
{
    ConnectionCipherSlot slot;
    // A refused mode must leave an empty slot empty, so that the slot itself tells whether a
    // cipher exists.
    EXPECT_EQ(ConnectionCipherCreate(slot, CIPHER_MODE_NONE, "k"), 0);
    EXPECT_EQ(ConnectionCipherCreate(slot, 3, "k"), 0);
    EXPECT_FALSE(slot);
    ASSERT_EQ(ConnectionCipherCreate(slot, CIPHER_MODE_TEA, "k"), 1);
    EXPECT_EQ(ConnectionCipherCreate(slot, 7, "k"), 0);
    EXPECT_FALSE(slot); // a failed re-key leaves no stale cipher behind
}

TEST(ConnectionCipherChannel, EmptySlotAndEmptyMessage)
{
    ConnectionCipherSlot slot;
    char out[16];
    int n = -1;
    // With an empty slot the four calls return 0, so a caller need not test the slot before using
    // them.
    EXPECT_EQ(ConnectionCipherEncode(slot, out, sizeof out, &n, "EHO\n", 4), 0);
    EXPECT_EQ(ConnectionCipherInput(slot, "x", 1), 0);
    EXPECT_EQ(ConnectionCipherDecode(slot, out, sizeof out, &n), 0);
    EXPECT_EQ(ConnectionCipherTake(slot, out, sizeof out, &n), 0);

    ASSERT_EQ(ConnectionCipherCreate(slot, CIPHER_MODE_TEA, "k"), 1);
    // An empty message is a success with length 0, and out still gets its terminating zero.
    ASSERT_EQ(ConnectionCipherEncode(slot, out, sizeof out, &n, "", 0), 1);
    EXPECT_EQ(n, 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(ConnectionCipherEncode(slot, out, 8, &n, "EHO\n", 4), 0); // 8 + terminator needed
    ConnectionCipherFree(slot);
    EXPECT_FALSE(slot);
}

TEST(ConnectionCipherChannel, MalformedDataResetsTheMessagesAndGoesOn)
{
    ConnectionCipherSlot slot;
    ASSERT_EQ(ConnectionCipherCreate(slot, CIPHER_MODE_PLAIN, "k"), 1);
    // The first line has no known command. It costs the whole gathered text: the good "EHO" line
    // after it is dropped too, and Take returns nothing.
    const std::string bad = "EHOX junk\nEHO\n";
    char buf[64];
    int n = 0;
    ASSERT_EQ(ConnectionCipherInput(slot, bad.data(), static_cast<int>(bad.size())), 1);
    // Decoding succeeds even so, since the cipher layer does not judge the text; the damage shows
    // in Take.
    ASSERT_EQ(ConnectionCipherDecode(slot, buf, sizeof buf, &n), 1);
    EXPECT_EQ(ConnectionCipherTake(slot, buf, sizeof buf, &n), 0);
    EXPECT_EQ(slot->messages.length, 0);

    // The reset keeps the slot usable, and the next message comes through without making the
    // cipher anew.
    ASSERT_EQ(ConnectionCipherInput(slot, "ACK\n", 4), 1);
    ASSERT_EQ(ConnectionCipherDecode(slot, buf, sizeof buf, &n), 1);
    ASSERT_EQ(ConnectionCipherTake(slot, buf, sizeof buf, &n), 1);
    EXPECT_STREQ(buf, "ACK\n");
}
