/*
 * Computes MD4 digests piece by piece and converts digests to and from hex text. Update hands
 * whole 64-byte blocks to Transform and holds the rest in m_buffer; Final pads, hashes the last
 * block and writes the state out low byte first. A context serves one message, because Final
 * leaves the padding mixed into the state.
 */
#include "MD4.h"

#include <algorithm>
#include <cstring>

namespace updater {
namespace {

uint32_t Rotl(uint32_t x, int n)
{
    // n must lie between 1 and 31, since a shift by 32 is undefined; the shift tables below stay
    // within 3 to 19.
    return (x << n) | (x >> (32 - n));
}

uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); }
uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Zero is a valid digit value, so a bad character needs a negative result.
    return -1;
}

} // namespace

TMD4Context::TMD4Context()
    : m_state{ 0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u }
{
}

void TMD4Context::Transform(const uint8_t* block)
{
    uint32_t x[16];
#pragma GCC unroll 16
    // Words are put together low byte first by hand, which works for any alignment and host byte
    // order. The casts keep the shift by 24 out of signed arithmetic.
    for (int i = 0; i < 16; ++i)
        x[i] = static_cast<uint32_t>(block[4 * i]) | (static_cast<uint32_t>(block[4 * i + 1]) << 8)
            | (static_cast<uint32_t>(block[4 * i + 2]) << 16) | (static_cast<uint32_t>(block[4 * i + 3]) << 24);
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];

    static constexpr int kS1[4] = { 3, 7, 11, 19 };
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
        // The values move along one register per step instead of the formula changing its register
        // names. After four steps each register has its old role back, so after 16 the sums below
        // still match their state words.
        const uint32_t t = Rotl(a + F(b, c, d) + x[i], kS1[i % 4]);
        a = d;
        d = c;
        c = b;
        b = t;
    }
    static constexpr int kS2[4] = { 3, 5, 9, 13 };
    // The second round takes every fourth word: 0, 4, 8, 12, then 1, 5, 9, 13 and so on.
    static constexpr int kOrder2[16] = { 0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15 };
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
        const uint32_t t = Rotl(a + G(b, c, d) + x[kOrder2[i]] + 0x5A827999u, kS2[i % 4]);
        a = d;
        d = c;
        c = b;
        b = t;
    }
    static constexpr int kS3[4] = { 3, 9, 11, 15 };
    // The index with its four bits reversed: step 1 (0001) takes word 8 (1000), step 3 (0011) word
    // 12 (1100).
    static constexpr int kOrder3[16] = { 0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15 };
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
        const uint32_t t = Rotl(a + H(b, c, d) + x[kOrder3[i]] + 0x6ED9EBA1u, kS3[i % 4]);
        a = d;
        d = c;
        c = b;
        b = t;
    }
    // Adding to the old state instead of replacing it chains each block to those before it.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void TMD4Context::Update(const uint8_t* bytes, size_t count)
{
    m_length += count;
    if (m_used > 0 && count > 0) {
        // With 60 bytes held and 10 arriving, 4 complete the block and the other 6 go on to the
        // code below.
        const size_t take = std::min<size_t>(64 - m_used, count);
        std::memcpy(m_buffer + m_used, bytes, take);
        m_used += take;
        bytes += take;
        count -= take;
        if (m_used < 64)
            return;
        Transform(m_buffer);
        m_used = 0;
    }
    // Whole blocks are hashed where they lie; only a ragged end is kept for later.
    for (; count >= 64; bytes += 64, count -= 64)
        Transform(bytes);
    if (count > 0)
        std::memcpy(m_buffer, bytes, count);
    m_used = count;
}

TMD4Digest TMD4Context::Final()
{
    // Taken before the padding, because Update adds the padding bytes to m_length too. A 3-byte
    // message gives 24.
    const uint64_t bits = m_length * 8;
    const uint8_t pad = 0x80;
    Update(&pad, 1);
    const uint8_t zero = 0;
    // Stops at 56 so that the 8 length bytes end the block exactly. With 55 bytes held the 0x80
    // alone is enough; with 56 held the zeros run through the block's end and on to 56 in the
    // next.
    while (m_used != 56)
        Update(&zero, 1);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<uint8_t>(bits >> (8 * i));
    Update(length, 8);
    TMD4Digest digest{};
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b)
            digest[static_cast<size_t>(4 * i + b)] = static_cast<uint8_t>(m_state[i] >> (8 * b));
    return digest;
}

void MD4Buffer(const uint8_t* bytes, size_t count, TMD4Digest& digest)
{
    TMD4Context context;
    context.Update(bytes, count);
    digest = context.Final();
}

void MD4Text(std::string_view text, TMD4Digest& digest)
{
    MD4Buffer(reinterpret_cast<const uint8_t*>(text.data()), text.size(), digest);
}

std::string DigestToHex(const TMD4Digest& digest)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : digest) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

void HexToDigest(std::string_view text, TMD4Digest& digest)
{
    digest.fill(0);
    if (text.size() != 32)
        return;
    // Parsed apart, so that a bad character late in the text leaves digest all zero and not half
    // filled.
    TMD4Digest parsed{};
    for (size_t i = 0; i < 16; ++i) {
        const int hi = HexValue(text[2 * i]);
        const int lo = HexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return;
        parsed[i] = static_cast<uint8_t>((hi << 4) | lo);
    }
    digest = parsed;
}

bool DigestEqual(const TMD4Digest& a, const TMD4Digest& b)
{
    return a == b;
}

bool DigestIsEmpty(const TMD4Digest& digest)
{
    for (uint8_t b : digest) {
        if (b != 0)
            return false;
    }
    return true;
}

} // namespace updater
