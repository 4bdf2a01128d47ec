/*
 * Checks that orb_cipher gives the same bytes as the StreamCipher functions, then its block
 * counts, buffer limits and refusals, and last how orb_filter matches text. Enciphering goes
 * straight from input to output, while deciphering takes two steps: orb_cipher_input collects
 * bytes in the cipher, and orb_cipher_get hands back the plain ones. Bytes not yet read therefore
 * stay counted in fill and affect later calls on the same cipher.
 */
#include "StreamCipher.h"
#include "orb_cipher.h"
#include "orb_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The 17 bytes leave room for 16 characters and the terminator that the conversion to std::string
// relies on. EXPECT_EQ is used because googletest's ASSERT macros cannot stand in a function that
// returns a value.
std::string keyFor(const char* a, const char* b)
{
    char key[17];
    EXPECT_EQ(orb_cipher_key(key, sizeof key, a, b), 1);
    return key;
}

// outSize is the room offered to the cipher, and the result is cut to the count it reports, so
// callers can check size() for the bytes really written.
std::vector<unsigned char> encipher(orb_cipher* c, const std::string& in, int outSize)
{
    std::vector<unsigned char> out(static_cast<size_t>(outSize));
    int n = -1;
    EXPECT_EQ(orb_encipher(c, out.data(), outSize, &n, in.data(), static_cast<int>(in.size())), 1);
    out.resize(static_cast<size_t>(n));
    return out;
}

TEST(OrbCipherTest, MatchesTheConnectionCipher)
{
    const char* secret = "shared-secret-text";
    const char* random = "R4nd0mServerText";
    std::string key = keyFor(secret, random);
    char protocolKey[CIPHER_KEY_TEXT_SIZE];
    ASSERT_EQ(StreamCipherMakeKey(protocolKey, sizeof protocolKey, secret, random), 1);
    EXPECT_EQ(key, protocolKey);

    const std::string text = "LOGIN uid=\"10001\"\r\nstatus=\"1\"\r\n\x01\x02\x03\xff";
    // The text is 35 bytes, so 35 % 8 = 3 and five 'x' bring it to 40. The outer % 8 adds nothing
    // when the length is already a multiple of 8.
    std::string whole = text + std::string((8 - text.size() % 8) % 8, 'x'); // padding rules differ: whole blocks
    ASSERT_EQ(whole.size() % 8, 0u);
    orb_cipher* tea = orb_cipher_malloc(3, key.data(), static_cast<int>(key.size()));
    orb_cipher* rot = orb_cipher_malloc(2, key.data(), static_cast<int>(key.size()));
    ASSERT_NE(tea, nullptr);
    ASSERT_NE(rot, nullptr);

    std::vector<char> expected(whole.size() + 8);
    int n = 0;
    ASSERT_EQ(StreamCipherTeaEncode(expected.data(), static_cast<int>(expected.size()), &n, whole.data(),
                                    static_cast<int>(whole.size()), protocolKey),
              1);
    auto ours = encipher(tea, whole, static_cast<int>(whole.size()) + 8);
    ASSERT_EQ(static_cast<int>(ours.size()), n);
    EXPECT_EQ(std::memcmp(ours.data(), expected.data(), static_cast<size_t>(n)), 0);

    ASSERT_EQ(StreamCipherRotateEncode(expected.data(), static_cast<int>(expected.size()), &n, text.data(),
                                       static_cast<int>(text.size()), protocolKey),
              1);
    // Rotation has no blocks to fill, so the unpadded text is compared here.
    auto rotated = encipher(rot, text, 100);
    ASSERT_EQ(static_cast<int>(rotated.size()), n);
    EXPECT_EQ(std::memcmp(rotated.data(), expected.data(), static_cast<size_t>(n)), 0);

    // What the connection cipher sends, the packet cipher reads back.
    ASSERT_EQ(StreamCipherTeaEncode(expected.data(), static_cast<int>(expected.size()), &n, whole.data(),
                                    static_cast<int>(whole.size()), protocolKey),
              1);
    // expected had to be encoded again just above, because the rotation result overwrote it.
    ASSERT_EQ(orb_cipher_input(tea, expected.data(), n), 1);
    std::vector<char> back(64);
    int got = 0;
    ASSERT_EQ(orb_cipher_get(tea, back.data(), static_cast<int>(back.size()), &got), 1);
    EXPECT_EQ(std::string(back.data(), static_cast<size_t>(got)), whole);
    orb_cipher_free(tea);
    orb_cipher_free(rot);
}

TEST(OrbCipherTest, BlockCountsAndOutputLimits)
{
    orb_cipher* c = orb_cipher_malloc(3, "k", 1);
    ASSERT_NE(c, nullptr);
    // Input is padded up to whole blocks of 8, so 17 bytes give 24. Output stops at the last block
    // that fits: room for 20 gives 16, and room for 7 gives 0. The helper still expects a return
    // of 1 in these short cases.
    struct Case {
        int in;
        int outSize;
        int expected;
    } cases[] = {{16, 64, 16}, {17, 64, 24}, {17, 20, 16}, {0, 64, 0}, {5, 7, 0}};
    for (const Case& k : cases)
        EXPECT_EQ(static_cast<int>(encipher(c, std::string(static_cast<size_t>(k.in), 'a'), k.outSize).size()),
                  k.expected)
            << k.in << " into " << k.outSize;

    auto five = encipher(c, "hello", 8);
    ASSERT_EQ(orb_cipher_input(c, five.data(), 8), 1);
    // These four bytes bring the buffer to 12. The first get takes the whole block of 8 and leaves
    // 4, too few for a block, so the second get returns 0.
    ASSERT_EQ(orb_cipher_input(c, "1234", 4), 1);
    unsigned char out[32];
    int n = 0;
    ASSERT_EQ(orb_cipher_get(c, out, sizeof out, &n), 1);
    EXPECT_EQ(n, 8);
    EXPECT_EQ(std::memcmp(out, "hello\0\0\0", 8), 0) << "zero padding stays in the output";
    EXPECT_EQ(c->fill, 4);
    EXPECT_EQ(orb_cipher_get(c, out, sizeof out, &n), 0);
    orb_cipher_free(c);
}

TEST(OrbCipherTest, RotationModeAndRefusals)
{
    EXPECT_EQ(orb_cipher_malloc(0, "k", 1), nullptr);
    EXPECT_EQ(orb_cipher_malloc(4, "k", 1), nullptr);
    orb_cipher* c = orb_cipher_malloc(2, "k", 1);
    ASSERT_NE(c, nullptr);
    // 0xC1 is 1100 0001; moving it two places left brings the two top bits round to the bottom,
    // giving 0000 0111, or 0x07.
    auto out = encipher(c, "\xC1", 4);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], 0x07);
    ASSERT_EQ(orb_cipher_input(c, out.data(), 1), 1);
    unsigned char back = 0;
    int n = 0;
    ASSERT_EQ(orb_cipher_get(c, &back, 1, &n), 1);
    EXPECT_EQ(back, 0xC1);
    EXPECT_EQ(orb_cipher_get(c, &back, 1, &n), 0);

    // The get calls above emptied the buffer, so exactly ORB_CIPHER_BUFFER bytes fit. One more
    // byte is refused and fill stays as it was.
    std::vector<char> big(ORB_CIPHER_BUFFER, 'b');
    ASSERT_EQ(orb_cipher_input(c, big.data(), ORB_CIPHER_BUFFER), 1);
    EXPECT_EQ(orb_cipher_input(c, "z", 1), 0);
    EXPECT_EQ(c->fill, ORB_CIPHER_BUFFER);
    EXPECT_EQ(orb_cipher_reset(c, 9, "k", 1), 0);
    EXPECT_EQ(c->fill, ORB_CIPHER_BUFFER) << "a refused reset changes nothing";
    // An accepted reset also drops the buffered input, so unread bytes are lost.
    ASSERT_EQ(orb_cipher_reset(c, 1, "k", 1), 1);
    EXPECT_EQ(c->fill, 0);
    orb_cipher_free(c);
    orb_cipher_free(nullptr);
}

TEST(OrbFilterTest, IgnoresBlanksAndPunctuationNotCase)
{
    orb_filter* f = orb_filter_malloc();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(orbx_filter_insert(f, "x-y-z", "rule one", 7), 1);
    // A null word is accepted but must not match everything: "XYZ" and the empty text still miss
    // below.
    ASSERT_EQ(orb_filter_insert(f, nullptr, "empty"), 1);
    // A word is found inside longer text once blanks, dots and the like are skipped. '#' is not
    // among the skipped characters, so "x#y#z" misses.
    struct Case {
        const char* text;
        int hit;
    } cases[] = {{"xyz", 1}, {"x y z", 1}, {"1 x.y.z 2", 1}, {"XYZ", 0}, {"x#y#z", 0}, {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(orb_filter_IsHit(f, c.text), c.hit) << c.text;
    const char* word = nullptr;
    const char* text = nullptr;
    int value = 0;
    // The word comes back in its stripped form, "xyz", not as the "x-y-z" that was inserted.
    ASSERT_EQ(orbx_filter_IsHit(f, "(x)(y)(z)", &word, &text, &value), 1);
    EXPECT_STREQ(word, "xyz");
    EXPECT_STREQ(text, "rule one");
    EXPECT_EQ(value, 7);
    EXPECT_EQ(orb_filter_IsHit(f, nullptr), 0);
    orb_filter_free(f);
}

} // namespace
