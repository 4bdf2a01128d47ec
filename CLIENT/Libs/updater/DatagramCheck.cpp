/*
 * Computes the check value of a byte range and scrambles or restores the range with a key stream
 * whose start depends on that value. The tables and the stream are built at compile time and never
 * change. The sender computes the check before scrambling; the receiver unscrambles with the
 * received check and then compares.
 */
#include "DatagramCheck.h"

#include <array>

namespace updater {
namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;
constexpr uint32_t kStartValue = 0xFFFFFFFFu;
constexpr uint16_t kSecondBase = 0x3C6E;
constexpr uint16_t kSecondStep = 0x9E37;
constexpr size_t kKeyStreamSize = 1024;

constexpr std::array<uint32_t, 256> MakeCheckTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t x = i;
        for (int step = 0; step < 8; ++step)
            x = (x >> 1) ^ ((x & 1) ? kPolynomial : 0);
        table[i] = x;
    }
    return table;
}

constexpr std::array<uint16_t, 256> MakeSecondTable()
{
    std::array<uint16_t, 256> table{};
    // Cut to 16 bits, so entry 1 is 0xDAA5 and entry 2 wraps from 0x178DC to 0x78DC.
    for (uint32_t i = 0; i < 256; ++i)
        table[i] = static_cast<uint16_t>(kSecondBase + i * kSecondStep);
    return table;
}

constexpr std::array<uint32_t, 256> kCheckTable = MakeCheckTable();
constexpr std::array<uint16_t, 256> kSecondTable = MakeSecondTable();

constexpr std::array<uint8_t, kKeyStreamSize> MakeKeyStream()
{
    std::array<uint8_t, kKeyStreamSize> key{};
    for (size_t i = 0; i < 256; ++i) {
        // The multiplication copies the 16-bit value into both halves: word 0 is 0 ^ 0x3C6E3C6E,
        // stored as 6E 3C 6E 3C.
        const uint32_t word = kCheckTable[i] ^ (static_cast<uint32_t>(kSecondTable[i]) * 0x10001u);
        for (size_t b = 0; b < 4; ++b)
            key[4 * i + b] = static_cast<uint8_t>(word >> (8 * b));
    }
    return key;
}

constexpr std::array<uint8_t, kKeyStreamSize> kKeyStream = MakeKeyStream();

// XOR undoes itself, so the same call scrambles and unscrambles. Check 0x7FF starts at position
// 1023 and continues at 0.
void ApplyKeyStream(uint32_t check, uint8_t* bytes, size_t count)
{
    size_t position = check % kKeyStreamSize;
    for (size_t k = 0; k < count; ++k) {
        bytes[k] ^= kKeyStream[position];
        position = (position + 1) % kKeyStreamSize;
    }
}

} // namespace

uint32_t ComputeCheckValue(const uint8_t* bytes, size_t count)
{
    // An empty range returns this start value unchanged.
    uint32_t c = kStartValue;
    for (size_t k = 0; k < count; ++k)
        c = kCheckTable[(c ^ bytes[k]) & 0xFF] ^ (c >> 8);
    return c;
}

uint32_t ScrambleDatagram(uint8_t* bytes, size_t count)
{
    const uint32_t check = ComputeCheckValue(bytes, count);
    ApplyKeyStream(check, bytes, count);
    return check;
}

bool UnscrambleAndVerify(uint32_t check, uint8_t* bytes, size_t count)
{
    ApplyKeyStream(check, bytes, count);
    return ComputeCheckValue(bytes, count) == check;
}

} // namespace updater
