/*
 * Transforms packet bytes for sending and turns them back on arrival, in one of three modes held
 * by the orb_cipher object. Sending changes nothing in the object: orb_encipher maps the caller's
 * bytes straight to the output. Receiving takes two steps: orb_cipher_input appends raw bytes to
 * the object's buffer, then orb_cipher_get transforms back as many as it can and removes them from
 * there. Creation and reset share setUp, which fixes mode, key and an empty buffer.
 */
#include "orb_cipher.h"

#include "m2_alloc.h"
#include "m2_md5.h"

#include <cstring>

namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;
constexpr int kCycles = 32;
constexpr int kKeyTextPart = 64;

// Builds the word from single bytes, lowest first, so the result does not depend on the machine's
// byte order: 01 02 00 00 gives 0x201.
uint32_t loadLe32(const unsigned char* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void storeLe32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

void keyWords(const unsigned char key[ORB_CIPHER_KEY_LEN], uint32_t k[4])
{
    for (int i = 0; i < 4; ++i)
        k[i] = loadLe32(key + 4 * i);
}

// Works in place on 8 bytes. The words are unsigned, so the additions wrap modulo 2^32, and
// decipherBlock can subtract the same amounts again.
void encipherBlock(const uint32_t k[4], unsigned char* block)
{
    uint32_t v0 = loadLe32(block), v1 = loadLe32(block + 4), sum = 0;
    for (int i = 0; i < kCycles; ++i) {
        v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + k[sum & 3]);
        sum += kDelta;
        v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + k[(sum >> 11) & 3]);
    }
    storeLe32(block, v0);
    storeLe32(block + 4, v1);
}

void decipherBlock(const uint32_t k[4], unsigned char* block)
{
    // The sum starts where encipherBlock ended, at 32 times kDelta modulo 2^32 (0xC6EF3720), and
    // the steps run backwards: v1 is undone before v0.
    uint32_t v0 = loadLe32(block), v1 = loadLe32(block + 4), sum = kDelta * kCycles;
    for (int i = 0; i < kCycles; ++i) {
        v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + k[(sum >> 11) & 3]);
        sum -= kDelta;
        v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + k[sum & 3]);
    }
    storeLe32(block, v0);
    storeLe32(block + 4, v1);
}

// The shift works on an int, so the cast has to drop the bits above the byte: 0xC1 becomes 0x307,
// cut to 0x07, and rotr2 turns 0x07 back into 0xC1.
unsigned char rotl2(unsigned char b)
{
    return static_cast<unsigned char>((b << 2) | (b >> 6));
}

unsigned char rotr2(unsigned char b)
{
    return static_cast<unsigned char>((b >> 2) | (b << 6));
}

bool validMode(int mode)
{
    return mode >= 1 && mode <= 3;
}

// A short key is filled up with zero bytes and a long one is cut, so key_len ends as 16 whatever
// was passed. The old buffer pointer is overwritten, so a caller with a live buffer must free it
// first.
int setUp(orb_cipher* c, int mode, const void* key, int key_len)
{
    c->mode = mode;
    std::memset(c->key, 0, sizeof c->key);
    if (key && key_len > 0)
        std::memcpy(c->key, key, static_cast<size_t>(key_len < ORB_CIPHER_KEY_LEN ? key_len : ORB_CIPHER_KEY_LEN));
    c->key_len = ORB_CIPHER_KEY_LEN;
    std::memcpy(c->buffer_key, c->key, sizeof c->key);
    c->fill = 0;
    c->buffer = static_cast<unsigned char*>(_m2_malloc(ORB_CIPHER_BUFFER + 1));
    return c->buffer ? 1 : 0;
}

// Closes the gap left by n bytes taken from the front; n must not exceed fill. The two ranges can
// overlap, hence memmove.
void consume(orb_cipher* c, int n)
{
    std::memmove(c->buffer, c->buffer + n, static_cast<size_t>(c->fill - n));
    c->fill -= n;
}

} // namespace

int orb_cipher_key(char* out, int size, const char* a, const char* b)
{
    if (!out || size < ORB_CIPHER_KEY_LEN + 1)
        return 0;
    // Holds two parts of at most 64 characters and the NUL, 129 bytes in all. A null part counts
    // as empty.
    char text[2 * kKeyTextPart + 1];
    size_t na = a ? strnlen(a, kKeyTextPart) : 0;
    size_t nb = b ? strnlen(b, kKeyTextPart) : 0;
    if (na)
        std::memcpy(text, a, na);
    if (nb)
        std::memcpy(text + na, b, nb);
    text[na + nb] = 0;
    char hex[33];
    m2_md5_hex(hex, text);
    // Clearing the whole of out also supplies the NUL behind the 16 digits copied next.
    std::memset(out, 0, static_cast<size_t>(size));
    std::memcpy(out, hex, ORB_CIPHER_KEY_LEN);
    return 1;
}

orb_cipher* orb_cipher_malloc(int mode, const void* key, int key_len)
{
    if (!validMode(mode))
        return nullptr;
    auto c = static_cast<orb_cipher*>(_m2_malloc(sizeof(orb_cipher)));
    if (!c)
        return nullptr;
    if (!setUp(c, mode, key, key_len)) {
        _m2_free(c);
        return nullptr;
    }
    return c;
}

int orb_cipher_reset(orb_cipher* c, int mode, const void* key, int key_len)
{
    // A bad mode is refused before anything is freed, so the object then stays as it was.
    if (!c || !validMode(mode))
        return 0;
    _m2_free(c->buffer);
    return setUp(c, mode, key, key_len);
}

void orb_cipher_free(orb_cipher* c)
{
    if (!c)
        return;
    _m2_free(c->buffer);
    _m2_free(c);
}

// The result is 1 even when only part of the input fits; *out_len tells how much was written. Mode
// 3 needs room for in_len rounded up to 8: 13 bytes become 16, and with an out_size of 12 just one
// block is written.
int orb_encipher(orb_cipher* c, void* out, int out_size, int* out_len, const void* in, int in_len)
{
    if (!c || !out || !out_len || (!in && in_len > 0))
        return 0;
    *out_len = 0;
    if (in_len < 1 || out_size < 1)
        return 1;
    auto dst = static_cast<unsigned char*>(out);
    auto src = static_cast<const unsigned char*>(in);
    if (c->mode != 3) {
        int n = in_len < out_size ? in_len : out_size;
        for (int i = 0; i < n; ++i)
            dst[i] = c->mode == 2 ? rotl2(src[i]) : src[i];
        *out_len = n;
        return 1;
    }
    uint32_t k[4];
    keyWords(c->key, k);
    int usable = out_size & ~7;
    int written = 0;
    for (int off = 0; off < in_len && written + 8 <= usable; off += 8) {
        // Starting from zeros pads a short last piece. The source bytes are copied here before the
        // same offset of dst is written, so in and out may be the same buffer.
        unsigned char block[8] = {};
        int n = in_len - off < 8 ? in_len - off : 8;
        std::memcpy(block, src + off, static_cast<size_t>(n));
        encipherBlock(k, block);
        std::memcpy(dst + written, block, 8);
        written += 8;
    }
    *out_len = written;
    return 1;
}

// Takes all n bytes or none.
int orb_cipher_input(orb_cipher* c, const void* bytes, int n)
{
    if (!c || n < 0 || (!bytes && n > 0) || c->fill + n > ORB_CIPHER_BUFFER)
        return 0;
    if (n > 0)
        std::memcpy(c->buffer + c->fill, bytes, static_cast<size_t>(n));
    c->fill += n;
    return 1;
}

int orb_cipher_get(orb_cipher* c, void* out, int out_size, int* out_len)
{
    if (!c || !out || !out_len)
        return 0;
    *out_len = 0;
    auto dst = static_cast<unsigned char*>(out);
    if (c->mode != 3) {
        int n = c->fill < out_size ? c->fill : out_size;
        if (n < 1)
            return 0;
        for (int i = 0; i < n; ++i)
            dst[i] = c->mode == 2 ? rotr2(c->buffer[i]) : c->buffer[i];
        consume(c, n);
        *out_len = n;
        return 1;
    }
    // Only whole blocks are turned back: with 21 bytes buffered and room for 100, two blocks give
    // 16 bytes and 5 wait for more input. Padding zeros come out like data, so the receiver has to
    // learn the true length elsewhere.
    int blocks = c->fill / 8 < out_size / 8 ? c->fill / 8 : out_size / 8;
    if (blocks < 1)
        return 0;
    uint32_t k[4];
    keyWords(c->buffer_key, k);
    std::memcpy(dst, c->buffer, static_cast<size_t>(blocks) * 8);
    for (int i = 0; i < blocks; ++i)
        decipherBlock(k, dst + 8 * i);
    consume(c, blocks * 8);
    *out_len = blocks * 8;
    return 1;
}
