/*
 * Percent-encodes text for a URL and reads or changes single bits in 32-bit words. The array
 * functions split a bit number into word index and position, and compare the index with the span's
 * size before touching memory.
 */
#include "TextBits.h"

namespace updater {

std::string UrlEncode(std::string_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) {
            encoded += c;
        } else if (byte == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            // The high half comes first, so byte 0xE4 becomes %E4.
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        }
    }
    return encoded;
}

void SetBit(uint32_t& word, uint32_t n)
{
    word |= 1u << (n % 32);
}

bool TestBit(uint32_t word, uint32_t n)
{
    return (word >> (n % 32)) & 1u;
}

void SetBitInArray(std::span<uint32_t> words, uint64_t n, bool value)
{
    // Bit 70 is position 6 of word 2, so a two-word span ignores it.
    if (n / 32 >= words.size())
        return;
    uint32_t& word = words[n / 32];
    const uint32_t bit = 1u << (n % 32);
    word = value ? (word | bit) : (word & ~bit);
}

bool TestBitInArray(std::span<const uint32_t> words, uint64_t n)
{
    return n / 32 < words.size() && TestBit(words[n / 32], static_cast<uint32_t>(n % 32));
}

} // namespace updater
