/*
 * Transforms connection bytes in three ways: unchanged, rotated by two bits, or enciphered with
 * XTEA in padded blocks. The encoders work straight from one caller buffer to another, while
 * received bytes collect in a StreamCipher. StreamCipherInit must succeed first; StreamCipherInput
 * then appends, and one of the take functions removes bytes from the front and leaves the rest for
 * later. Functions that return int give 1 for success and 0 for refused input. StreamCipherMakeKey
 * derives the key text from two texts.
 */
#include "StreamCipher.h"

#include "LittleEndian32.h"
#include "XteaBlocks.h"
#include "m2_md5.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

const std::uint32_t XTEA_DELTA = 0x9E3779B9u;
const int XTEA_CYCLES = 32;
// Taking blocks does not strip the padding, so a padded message comes back with line feeds behind
// it.
const unsigned char TEA_PAD = '\n';

unsigned char RotateLeft2(unsigned char b)
{
    // The top two bits move to the bottom: 0xC1 becomes 0x07, and RotateRight2 turns 0x07 back
    // into 0xC1.
    return static_cast<unsigned char>((b << 2) | (b >> 6));
}

unsigned char RotateRight2(unsigned char b)
{
    return static_cast<unsigned char>((b >> 2) | (b << 6));
}

bool ValidOutput(const char* out, int outSize, int needed)
{
    return out && needed >= 0 && outSize >= needed;
}

void Consume(StreamCipher& cipher, int count)
{
    cipher.buffered -= count;
    // The remaining bytes move to the front, over a range that may overlap, hence memmove. The
    // count must not exceed what is buffered.
    std::memmove(cipher.buffer.get(), cipher.buffer.get() + count, static_cast<std::size_t>(cipher.buffered));
}

} // namespace

void XteaKeyFromText(const char* keyText, std::uint32_t key[4])
{
    unsigned char bytes[CIPHER_KEY_TEXT_LEN] = {};
    // A shorter text leaves zero bytes at the end of the key, and a longer one is cut.
    if (keyText)
        std::memcpy(bytes, keyText, strnlen(keyText, CIPHER_KEY_TEXT_LEN));
    for (int i = 0; i < 4; ++i)
        key[i] = LoadLe32(bytes + 4 * i);
}

void XteaEncipherBlock(const std::uint32_t key[4], unsigned char block[CIPHER_BLOCK_SIZE])
{
    std::uint32_t v0 = LoadLe32(block);
    std::uint32_t v1 = LoadLe32(block + 4);
    std::uint32_t sum = 0;
    for (int i = 0; i < XTEA_CYCLES; ++i) {
        // The first half uses sum before the step and the second half after it; deciphering has to
        // mirror exactly this order.
        v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
        sum += XTEA_DELTA;
        v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
    }
    StoreLe32(block, v0);
    StoreLe32(block + 4, v1);
}

void XteaDecipherBlock(const std::uint32_t key[4], unsigned char block[CIPHER_BLOCK_SIZE])
{
    std::uint32_t v0 = LoadLe32(block);
    std::uint32_t v1 = LoadLe32(block + 4);
    // Starts from the sum that enciphering ends with, 0xC6EF3720 after wrapping at 32 bits, and
    // undoes v1 before v0.
    std::uint32_t sum = XTEA_DELTA * XTEA_CYCLES;
    for (int i = 0; i < XTEA_CYCLES; ++i) {
        v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
        sum -= XTEA_DELTA;
        v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
    }
    StoreLe32(block, v0);
    StoreLe32(block + 4, v1);
}

int StreamCipherInit(StreamCipher& cipher, const char* keyText)
{
    // Old state goes first, so a failed start leaves no buffer and StreamCipherInput refuses
    // bytes.
    StreamCipherFree(cipher);
    if (!keyText)
        return 0;
    // Looking one byte past the limit tells a key of full length from one that is too long,
    // without reading further.
    const std::size_t keyLen = strnlen(keyText, CIPHER_KEY_TEXT_LEN + 1);
    if (keyLen == 0 || keyLen > CIPHER_KEY_TEXT_LEN)
        return 0;
    cipher.buffer.reset(new (std::nothrow) char[STREAM_CIPHER_BUFFER_SIZE]);
    if (!cipher.buffer)
        return 0;
    std::memcpy(cipher.keyText, keyText, keyLen);
    return 1;
}

int StreamCipherInput(StreamCipher& cipher, const char* bytes, int count)
{
    if (!cipher.buffer || count < 0 || (count > 0 && !bytes))
        return 0;
    // Bytes are taken whole or not at all. Comparing with the free space also avoids an overflow
    // in buffered + count.
    if (count > STREAM_CIPHER_BUFFER_SIZE - cipher.buffered)
        return 0;
    std::memcpy(cipher.buffer.get() + cipher.buffered, bytes, static_cast<std::size_t>(count));
    cipher.buffered += count;
    return 1;
}

int StreamCipherTakePlain(StreamCipher& cipher, char* out, int outSize, int* outCount)
{
    // A smaller out takes just the front part; the rest stays for the next call.
    const int n = std::min(cipher.buffered, outSize);
    if (!out || n <= 0)
        return 0;
    std::memcpy(out, cipher.buffer.get(), static_cast<std::size_t>(n));
    Consume(cipher, n);
    if (outCount)
        *outCount = n;
    return 1;
}

int StreamCipherTakeRotated(StreamCipher& cipher, char* out, int outSize, int* outCount)
{
    const int n = std::min(cipher.buffered, outSize);
    if (!out || n <= 0)
        return 0;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(cipher.buffer.get());
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<char>(RotateRight2(in[i]));
    Consume(cipher, n);
    if (outCount)
        *outCount = n;
    return 1;
}

int StreamCipherTakeTea(StreamCipher& cipher, char* out, int outSize, int* outCount)
{
    if (!out || outSize < 0 || cipher.buffered < 4)
        return 0;
    // Only whole blocks leave the buffer: with 21 bytes buffered and room for 64, two blocks give
    // 16 bytes and 5 wait for more input. When no whole block is there or fits, the count can be 0
    // although the call returns 1.
    const int blocks = std::min(cipher.buffered, outSize) / CIPHER_BLOCK_SIZE;
    std::uint32_t key[4];
    XteaKeyFromText(cipher.keyText, key);
    XteaDecipherBlocks(key, reinterpret_cast<const unsigned char*>(cipher.buffer.get()),
                       reinterpret_cast<unsigned char*>(out), static_cast<std::size_t>(blocks));
    Consume(cipher, blocks * CIPHER_BLOCK_SIZE);
    if (outCount)
        *outCount = blocks * CIPHER_BLOCK_SIZE;
    return 1;
}

void StreamCipherFree(StreamCipher& cipher)
{
    cipher.buffer.reset();
    cipher.buffered = 0;
    // The key text is wiped as well, so the cipher needs a new StreamCipherInit before further
    // use.
    std::memset(cipher.keyText, 0, sizeof cipher.keyText);
}

int StreamCipherCopy(char* out, int outSize, int* outCount, const char* in, int count)
{
    if (!ValidOutput(out, outSize, count) || (count > 0 && !in))
        return 0;
    if (count > 0)
        std::memcpy(out, in, static_cast<std::size_t>(count));
    if (outCount)
        *outCount = count;
    return 1;
}

int StreamCipherRotateEncode(char* out, int outSize, int* outCount, const char* in, int count, const char*)
{
    if (!ValidOutput(out, outSize, count) || (count > 0 && !in))
        return 0;
    const unsigned char* src = reinterpret_cast<const unsigned char*>(in);
    // Each byte is read before the same index is written, so out may be the same buffer as in.
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<char>(RotateLeft2(src[i]));
    if (outCount)
        *outCount = count;
    return 1;
}

int StreamCipherTeaEncode(char* out, int outSize, int* outCount, const char* in, int count, const char* keyText)
{
    if (count < 0 || (count > 0 && !in))
        return 0;
    // Rounds up to whole blocks: 13 bytes give 16, 16 stay 16 and 0 stay 0. The output must hold
    // this size, not just count.
    const int padded = (count + CIPHER_BLOCK_SIZE - 1) / CIPHER_BLOCK_SIZE * CIPHER_BLOCK_SIZE;
    if (!ValidOutput(out, outSize, padded))
        return 0;
    std::uint32_t key[4];
    XteaKeyFromText(keyText, key);
    unsigned char* dst = reinterpret_cast<unsigned char*>(out);
    const auto* src = reinterpret_cast<const unsigned char*>(in);
    const auto dstAt = reinterpret_cast<std::uintptr_t>(dst);
    const auto srcAt = reinterpret_cast<std::uintptr_t>(src);
    // Blocks are read before they are written, so only a shifted overlap needs the bytes moved first.
    if (count > 0 && dst != src && dstAt < srcAt + static_cast<std::uintptr_t>(count)
        && srcAt < dstAt + static_cast<std::uintptr_t>(padded)) {
        std::memmove(dst, src, static_cast<std::size_t>(count));
        // The input now lies at the output's start, where enciphering in place works.
        src = dst;
    }
    const std::size_t whole = static_cast<std::size_t>(count) / CIPHER_BLOCK_SIZE;
    XteaEncipherBlocks(key, src, dst, whole);
    const std::size_t tail = static_cast<std::size_t>(count) - whole * CIPHER_BLOCK_SIZE;
    // For 13 bytes, one whole block is done above and the last 5 are joined by 3 padding bytes.
    // The separate block keeps the read within the input.
    if (tail > 0) {
        unsigned char last[CIPHER_BLOCK_SIZE];
        std::memcpy(last, src + whole * CIPHER_BLOCK_SIZE, tail);
        std::memset(last + tail, TEA_PAD, CIPHER_BLOCK_SIZE - tail);
        XteaEncipherBlocks(key, last, dst + whole * CIPHER_BLOCK_SIZE, 1);
    }
    if (outCount)
        *outCount = padded;
    return 1;
}

int StreamCipherMakeKey(char* keyOut, std::size_t keyOutSize, const char* textA, const char* textB)
{
    if (!keyOut || keyOutSize < CIPHER_KEY_TEXT_SIZE)
        return 0;
    char text[CIPHER_KEY_TEXT_A_MAX + CIPHER_KEY_TEXT_B_MAX + 1] = {};
    // Each text is cut to its own limit, so both fit and the zeroed array still ends with a
    // terminator.
    const std::size_t lenA = textA ? strnlen(textA, CIPHER_KEY_TEXT_A_MAX) : 0;
    const std::size_t lenB = textB ? strnlen(textB, CIPHER_KEY_TEXT_B_MAX) : 0;
    if (lenA > 0)
        std::memcpy(text, textA, lenA);
    if (lenB > 0)
        std::memcpy(text + lenA, textB, lenB);
    char hex[33];
    m2_md5_hex(hex, text);
    // The key is the leading part of the hex digest; Md5HexDigest takes the middle 16 digits
    // instead, so the two results are not interchangeable.
    std::memcpy(keyOut, hex, CIPHER_KEY_TEXT_LEN);
    keyOut[CIPHER_KEY_TEXT_LEN] = '\0';
    return 1;
}

int Md5HexDigest(char* out, std::size_t outSize, const char* text)
{
    if (!out || !text || outSize < CIPHER_KEY_TEXT_SIZE)
        return 0;
    char hex[33];
    m2_md5_hex(hex, text);
    // Skips 8 of the 32 digits and copies digits 9 to 24.
    std::memcpy(out, hex + 8, 16);
    out[16] = '\0';
    return 1;
}
