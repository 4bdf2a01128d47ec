/*
 * Compares MD5 digests and Base64 text with published test vectors, then probes what the vectors
 * leave out: input fed in slices, counts of zero or less, refused arguments, short output buffers
 * and incomplete text. The MD5 tests go either through the one-call hex function or through init,
 * update and final, whose raw digest hexOf turns into text for comparison.
 */
#include "m2_base64.h"
#include "m2_md5.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Md5Case {
    const char* text;
    const char* hex;
};

// The test suite of RFC 1321, appendix A.5.
const Md5Case kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

std::string hexOf(const unsigned char* digest)
{
    // 32 digits and a terminator. Each snprintf writes two digits and a terminator that the next
    // round overwrites; the last one stays.
    char out[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(out + 2 * i, 3, "%02x", digest[i]);
    return out;
}

TEST(Md5, HexMatchesRfc1321Suite)
{
    for (const auto& c : kRfc1321) {
        char out[33];
        // The filler makes a missing terminator show up as a mismatch.
        std::memset(out, 'x', sizeof out);
        m2_md5_hex(out, c.text);
        EXPECT_STREQ(out, c.hex) << '"' << c.text << '"';
    }
}

TEST(Md5, UpdateInSlicesEqualsOneUpdate)
{
    // Splits across and on the 64-byte block edge must not change the digest.
    const std::string text = kRfc1321[6].text;
    // The text has 80 bytes. A cut at 63 leaves 17 for the second call, whose first byte completes
    // the block; 64 ends the first call exactly on the edge, and 65 leaves one byte waiting.
    for (size_t cut : {size_t(1), size_t(55), size_t(56), size_t(63), size_t(64), size_t(65)}) {
        m2_md5_ctx ctx;
        m2_md5_init(&ctx);
        m2_md5_update(&ctx, text.data(), static_cast<int>(cut));
        m2_md5_update(&ctx, text.data() + cut, static_cast<int>(text.size() - cut));
        unsigned char digest[16];
        m2_md5_final(&ctx, digest);
        EXPECT_EQ(hexOf(digest), kRfc1321[6].hex) << "cut " << cut;
    }
}

TEST(Md5, NonPositiveCountDoesNothing)
{
    m2_md5_ctx ctx;
    m2_md5_init(&ctx);
    m2_md5_update(&ctx, "abc", 0);
    // Neither call may touch the context, so the digest must be that of "abc" alone.
    m2_md5_update(&ctx, "abc", -5);
    m2_md5_update(&ctx, "abc", 3);
    unsigned char digest[16];
    m2_md5_final(&ctx, digest);
    EXPECT_EQ(hexOf(digest), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5, MillionAs)
{
    // One million is 15625 blocks of 64 bytes exactly, so the padding needs a block of its own.
    std::string text(1000000, 'a');
    char out[33];
    m2_md5_hex(out, text.c_str());
    EXPECT_STREQ(out, "7707d6ae4e027c70eea2a935c2296f21");
}

struct Base64Case {
    const char* plain;
    const char* encoded;
};

// RFC 4648, section 10.
const Base64Case kRfc4648[] = {
    {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
};

TEST(Base64, EncodesRfc4648Vectors)
{
    for (const auto& c : kRfc4648) {
        int n = static_cast<int>(std::strlen(c.plain));
        char out[16];
        // The returned length leaves out the terminator, which the next check shows is written
        // too.
        EXPECT_EQ(m2_base64_encode(out, c.plain, n), static_cast<int>(std::strlen(c.encoded)));
        EXPECT_STREQ(out, c.encoded);
    }
}

TEST(Base64, DecodesRfc4648Vectors)
{
    for (const auto& c : kRfc4648) {
        char out[16] = {};
        int n = m2_base64_decode(out, c.encoded, sizeof out);
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.plain))) << c.encoded;
        EXPECT_EQ(std::string(out, n), c.plain);
    }
}

TEST(Base64, EncodesAllByteValuesAndRoundTrips)
{
    unsigned char bytes[256];
    for (int i = 0; i < 256; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    // Every started group of 3 bytes takes 4 characters: 86 groups give 344, plus one for the
    // terminator.
    char text[4 * ((256 + 2) / 3) + 1];
    ASSERT_EQ(m2_base64_encode(text, bytes, 256), 344);
    EXPECT_EQ(std::string(text, 4), "AAEC");
    // The first 336 characters hold 84 groups, or 252 bytes. What remains encodes fc fd fe as
    // "/P3+" and the lone ff as "/w==".
    EXPECT_EQ(std::string(text + 336), "/P3+/w==");
    unsigned char back[256];
    ASSERT_EQ(m2_base64_decode(back, text, sizeof back), 256);
    EXPECT_EQ(std::memcmp(back, bytes, 256), 0);
}

TEST(Base64, RefusesBadArguments)
{
    char out[8];
    EXPECT_EQ(m2_base64_encode(nullptr, "a", 1), -1);
    EXPECT_EQ(m2_base64_encode(out, nullptr, 1), -1);
    EXPECT_EQ(m2_base64_encode(out, "a", 0), -1);
    EXPECT_EQ(m2_base64_decode(nullptr, "Zg==", 4), -1);
    EXPECT_EQ(m2_base64_decode(out, nullptr, 4), -1);
    EXPECT_EQ(m2_base64_decode(out, "Zg==", 0), -1);
    EXPECT_EQ(m2_base64_decode(out, "", 4), 0);
}

TEST(Base64, DecodeDropsBytesBeyondSizeAndSkipsLineBreaks)
{
    unsigned char out[4] = {0, 0, 0, 0xee};
    // The last argument is the room in the output, not the length of the text. The text decodes to
    // "foo", but only two bytes fit, so out[2] and out[3] keep their values.
    EXPECT_EQ(m2_base64_decode(out, "Zm\r\n9v", 2), 2);
    EXPECT_EQ(out[0], 'f');
    EXPECT_EQ(out[1], 'o');
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 0xee);
}

TEST(Base64, DecodeYieldsBytesAsCharactersComplete)
{
    char out[8] = {};
    // Five characters carry 30 bits, enough for 3 bytes, and the spare 6 bits are dropped. Six
    // carry 36 bits and complete a fourth byte, even without padding.
    EXPECT_EQ(m2_base64_decode(out, "Zm9vY", sizeof out), 3);
    EXPECT_EQ(m2_base64_decode(out, "Zm9vYm", sizeof out), 4);
    EXPECT_EQ(std::string(out, 4), "foob");
}

TEST(Base64, Encode00AllocatesTheText)
{
    char* text = nullptr;
    // The call hands back a buffer that the caller owns and releases with free.
    ASSERT_EQ(m2_base64_encode00(&text, "fooba", 5), 8);
    EXPECT_STREQ(text, "Zm9vYmE=");
    std::free(text);
    EXPECT_EQ(m2_base64_encode00(&text, "x", 0), -1);
}

} // namespace
