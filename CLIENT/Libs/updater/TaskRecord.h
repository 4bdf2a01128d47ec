#pragma once

#include "MD4.h"

#include <array>
#include <cstdint>
#include <string>

namespace updater {

// A GBK short text: a length byte and up to 255 bytes, cut without splitting a character.
void PutShortText(uint8_t* at, const std::string& text);
std::string GetShortText(const uint8_t* at);

// The 2108-byte description of one download; the same bytes begin its configuration file.
// Little-endian; texts are GBK short texts (a length byte and up to 255 bytes).
struct TTaskRecord {
    static constexpr size_t kSize = 2108;

    int64_t fileSize = 0;
    TMD4Digest fileHash{};
    TMD4Digest fingerprint{};
    uint8_t hashUnknown = 0;
    uint8_t kind = 0;
    uint8_t hashSegments = 0;
    uint8_t hostValue = 0;
    std::string fileName;
    std::string savedFileName;
    std::string tempFileName;
    std::string configFileName;
    std::array<uint8_t, 256> reserved1{};
    std::string webAddress;
    std::string referrer;
    std::array<uint8_t, 256> reserved2{};
    int32_t addResult = 0;
    int32_t ownLimit = 0;
    double lastStartStop = 0;

    // Texts longer than 255 bytes are cut without splitting a GBK character.
    void Pack(uint8_t (&out)[kSize]) const;
    static TTaskRecord Unpack(const uint8_t (&in)[kSize]);
};

} // namespace updater
