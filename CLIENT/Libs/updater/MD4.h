#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace updater {

// MD4 (RFC 1320). An all-zero digest means that no digest is known.
using TMD4Digest = std::array<uint8_t, 16>;

class TMD4Context {
public:
    TMD4Context();
    void Update(const uint8_t* bytes, size_t count);
    TMD4Digest Final();

private:
    void Transform(const uint8_t* block);

    uint32_t m_state[4];
    uint64_t m_length = 0;
    uint8_t m_buffer[64] = {};
    size_t m_used = 0;
};

void MD4Buffer(const uint8_t* bytes, size_t count, TMD4Digest& digest);
void MD4Text(std::string_view text, TMD4Digest& digest);
// 32 upper-case hex digits.
std::string DigestToHex(const TMD4Digest& digest);
// Exactly 32 hex digits give the digest; anything else gives the all-zero digest.
void HexToDigest(std::string_view text, TMD4Digest& digest);
bool DigestEqual(const TMD4Digest& a, const TMD4Digest& b);
bool DigestIsEmpty(const TMD4Digest& digest);

} // namespace updater
