/*
 * Computes an MD5 digest piece by piece. Init sets the starting state, update counts the bits and
 * compresses full 64-byte blocks while keeping the remainder in the context, and final pads the
 * message, writes the digest and wipes the context. The calls must come in that order, and a
 * context needs a new init after final. The hex function runs the whole sequence on one text.
 */
#include "m2_md5.h"

#include <cstdio>
#include <cstring>

namespace {

// c must lie between 1 and 31, since a shift by 32 is undefined; the steps use 4 to 23.
inline uint32_t rotl(uint32_t x, int c)
{
    return (x << c) | (x >> (32 - c));
}

inline uint32_t loadLe(const unsigned char* p)
{
    uint32_t v;
    // Copying allows any address, which matters because update passes the caller's pointer at
    // arbitrary offsets.
    std::memcpy(&v, p, sizeof v);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    // MD5 words are little-endian: bytes 01 02 03 04 must give 0x04030201 on either kind of host.
    v = __builtin_bswap32(v);
#endif
    return v;
}

inline void storeLe(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Each step adds the word and its constant before the round function, off the chain through b, c, d;
// G's two halves have no bits in common, so they are added apart and run side by side.
inline void stepF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t, int s)
{
    a += x + t;
    // Selects bit by bit without a NOT: where b is 1 the result is d ^ c ^ d = c, where b is 0 it
    // is d.
    a += d ^ (b & (c ^ d));
    a = b + rotl(a, s);
}

inline void stepG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t, int s)
{
    a += x + t;
    // Here d selects: c where its bit is 0, b where it is 1.
    a += c & ~d;
    a += b & d;
    a = b + rotl(a, s);
}

inline void stepH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t, int s)
{
    a += x + t;
    a += b ^ c ^ d;
    a = b + rotl(a, s);
}

inline void stepI(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t, int s)
{
    a += x + t;
    a += c ^ (b | ~d);
    a = b + rotl(a, s);
}

// Each word is read from the block where a step needs it: copied out first, the block went through the stack.
inline void addBlock(uint32_t& sa, uint32_t& sb, uint32_t& sc, uint32_t& sd, const unsigned char* block)
{
    const auto x = [block](std::size_t i) { return loadLe(block + 4 * i); };
    uint32_t a = sa, b = sb, c = sc, d = sd;

    // The target word moves through a, d, c, b, so each is renewed once in four steps and feeds
    // the next ones; the steps cannot be reordered. This round reads the words in sequence.
    stepF(a, b, c, d, x(0), 0xd76aa478, 7);
    stepF(d, a, b, c, x(1), 0xe8c7b756, 12);
    stepF(c, d, a, b, x(2), 0x242070db, 17);
    stepF(b, c, d, a, x(3), 0xc1bdceee, 22);
    stepF(a, b, c, d, x(4), 0xf57c0faf, 7);
    stepF(d, a, b, c, x(5), 0x4787c62a, 12);
    stepF(c, d, a, b, x(6), 0xa8304613, 17);
    stepF(b, c, d, a, x(7), 0xfd469501, 22);
    stepF(a, b, c, d, x(8), 0x698098d8, 7);
    stepF(d, a, b, c, x(9), 0x8b44f7af, 12);
    stepF(c, d, a, b, x(10), 0xffff5bb1, 17);
    stepF(b, c, d, a, x(11), 0x895cd7be, 22);
    stepF(a, b, c, d, x(12), 0x6b901122, 7);
    stepF(d, a, b, c, x(13), 0xfd987193, 12);
    stepF(c, d, a, b, x(14), 0xa679438e, 17);
    stepF(b, c, d, a, x(15), 0x49b40821, 22);

    // Step i of this round, counted from 0, reads word (1 + 5i) mod 16: 1, 6, 11, 0 and so on.
    stepG(a, b, c, d, x(1), 0xf61e2562, 5);
    stepG(d, a, b, c, x(6), 0xc040b340, 9);
    stepG(c, d, a, b, x(11), 0x265e5a51, 14);
    stepG(b, c, d, a, x(0), 0xe9b6c7aa, 20);
    stepG(a, b, c, d, x(5), 0xd62f105d, 5);
    stepG(d, a, b, c, x(10), 0x02441453, 9);
    stepG(c, d, a, b, x(15), 0xd8a1e681, 14);
    stepG(b, c, d, a, x(4), 0xe7d3fbc8, 20);
    stepG(a, b, c, d, x(9), 0x21e1cde6, 5);
    stepG(d, a, b, c, x(14), 0xc33707d6, 9);
    stepG(c, d, a, b, x(3), 0xf4d50d87, 14);
    stepG(b, c, d, a, x(8), 0x455a14ed, 20);
    stepG(a, b, c, d, x(13), 0xa9e3e905, 5);
    stepG(d, a, b, c, x(2), 0xfcefa3f8, 9);
    stepG(c, d, a, b, x(7), 0x676f02d9, 14);
    stepG(b, c, d, a, x(12), 0x8d2a4c8a, 20);

    // Word order is (5 + 3i) mod 16: 5, 8, 11, 14, 1.
    stepH(a, b, c, d, x(5), 0xfffa3942, 4);
    stepH(d, a, b, c, x(8), 0x8771f681, 11);
    stepH(c, d, a, b, x(11), 0x6d9d6122, 16);
    stepH(b, c, d, a, x(14), 0xfde5380c, 23);
    stepH(a, b, c, d, x(1), 0xa4beea44, 4);
    stepH(d, a, b, c, x(4), 0x4bdecfa9, 11);
    stepH(c, d, a, b, x(7), 0xf6bb4b60, 16);
    stepH(b, c, d, a, x(10), 0xbebfbc70, 23);
    stepH(a, b, c, d, x(13), 0x289b7ec6, 4);
    stepH(d, a, b, c, x(0), 0xeaa127fa, 11);
    stepH(c, d, a, b, x(3), 0xd4ef3085, 16);
    stepH(b, c, d, a, x(6), 0x04881d05, 23);
    stepH(a, b, c, d, x(9), 0xd9d4d039, 4);
    stepH(d, a, b, c, x(12), 0xe6db99e5, 11);
    stepH(c, d, a, b, x(15), 0x1fa27cf8, 16);
    stepH(b, c, d, a, x(2), 0xc4ac5665, 23);

    // Word order is 7i mod 16: 0, 7, 14, 5, 12.
    stepI(a, b, c, d, x(0), 0xf4292244, 6);
    stepI(d, a, b, c, x(7), 0x432aff97, 10);
    stepI(c, d, a, b, x(14), 0xab9423a7, 15);
    stepI(b, c, d, a, x(5), 0xfc93a039, 21);
    stepI(a, b, c, d, x(12), 0x655b59c3, 6);
    stepI(d, a, b, c, x(3), 0x8f0ccc92, 10);
    stepI(c, d, a, b, x(10), 0xffeff47d, 15);
    stepI(b, c, d, a, x(1), 0x85845dd1, 21);
    stepI(a, b, c, d, x(8), 0x6fa87e4f, 6);
    stepI(d, a, b, c, x(15), 0xfe2ce6e0, 10);
    stepI(c, d, a, b, x(6), 0xa3014314, 15);
    stepI(b, c, d, a, x(13), 0x4e0811a1, 21);
    stepI(a, b, c, d, x(4), 0xf7537e82, 6);
    stepI(d, a, b, c, x(11), 0xbd3af235, 10);
    stepI(c, d, a, b, x(2), 0x2ad7d2bb, 15);
    stepI(b, c, d, a, x(9), 0xeb86d391, 21);

    // The block's result is added to the state it started from, which is why the rounds work on
    // copies.
    sa += a;
    sb += b;
    sc += c;
    sd += d;
}

// The state stays in registers from block to block.
void transform(uint32_t state[4], const unsigned char* blocks, size_t count)
{
    // A count of 0 leaves the state as it was, so update can call this without a test.
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (size_t i = 0; i < count; ++i)
        addBlock(a, b, c, d, blocks + 64 * i);
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

} // namespace

void m2_md5_init(m2_md5_ctx* context)
{
    context->count[0] = context->count[1] = 0;
    // RFC 1321's starting values; stored low byte first they read 01 23 45 67 89 ab cd ef, then
    // the same bytes backwards.
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
    std::memset(context->buffer, 0, sizeof context->buffer);
}

void m2_md5_update(m2_md5_ctx* context, const void* bytes, int n)
{
    if (n < 1)
        return;
    auto in = static_cast<const unsigned char*>(bytes);
    size_t len = static_cast<size_t>(n);
    // The bit count also gives the fill level of the buffer: after 70 bytes it is 560, and 560 / 8
    // mod 64 is 6.
    size_t used = (context->count[0] >> 3) & 63;
    uint32_t bits = static_cast<uint32_t>(len << 3);
    context->count[0] += bits;
    // An unsigned sum smaller than what was added has wrapped, so a carry goes to the high word.
    if (context->count[0] < bits)
        ++context->count[1];
    // Adds the bits that the shift by 3 pushed out of the low word: 2^29 bytes add 0 there and 1
    // here.
    context->count[1] += static_cast<uint32_t>(len >> 29);

    size_t room = 64 - used;
    size_t i = 0;
    // With 6 bytes held and 200 new ones, 58 complete the buffer, two blocks are read straight
    // from the input, and the last 14 go to the buffer's start. An exactly filled buffer is
    // compressed at once, so fewer than 64 bytes are ever left waiting.
    if (len >= room) {
        std::memcpy(context->buffer + used, in, room);
        transform(context->state, context->buffer, 1);
        const size_t whole = (len - room) / 64;
        transform(context->state, in + room, whole);
        i = room + 64 * whole;
        used = 0;
    }
    std::memcpy(context->buffer + used, in + i, len - i);
}

void m2_md5_final(m2_md5_ctx* context, unsigned char digest[16])
{
    static const unsigned char padding[64] = {0x80};
    unsigned char length[8];
    // Saved before padding, because the updates below also advance the count.
    storeLe(length, context->count[0]);
    storeLe(length + 4, context->count[1]);
    size_t used = (context->count[0] >> 3) & 63;
    // Brings the fill level to 56 mod 64, leaving 8 bytes for the length. At least one byte is
    // always added: 55 held gives 1, 56 gives 64, and 60 gives 60, spilling into another block.
    size_t pad = used < 56 ? 56 - used : 120 - used;
    m2_md5_update(context, padding, static_cast<int>(pad));
    // These 8 bytes complete the last block, so the state is final when it is stored below.
    m2_md5_update(context, length, 8);
    for (std::size_t i = 0; i < 4; ++i)
        storeLe(digest + 4 * i, context->state[i]);
    std::memset(context, 0, sizeof *context);
}

void m2_md5_hex(char out[33], const char* text)
{
    m2_md5_ctx context;
    m2_md5_init(&context);
    if (!text)
        text = "";
    size_t len = std::strlen(text);
    auto p = reinterpret_cast<const unsigned char*>(text);
    // update takes an int count, so feed long texts in slices
    while (len > 0) {
        size_t slice = len > (1u << 30) ? (1u << 30) : len;
        m2_md5_update(&context, p, static_cast<int>(slice));
        p += slice;
        len -= slice;
    }
    unsigned char digest[16];
    m2_md5_final(&context, digest);
    static const char hex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < 16; ++i) {
        // High half first: 0xa7 becomes "a7".
        out[2 * i] = hex[digest[i] >> 4];
        out[2 * i + 1] = hex[digest[i] & 15];
    }
    out[32] = '\0';
}
