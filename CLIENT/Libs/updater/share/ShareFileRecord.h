#pragma once

#include "MD4.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace updater {

// States of a shared file as the worker's passes move it along.
enum TShareState : uint8_t {
    ssDigestDue = 0,
    ssDigesting = 1,
    ssPublishDue = 2,
    ssPublishing = 3,
    ssPublished = 4,
    ssRemove = 5,
};

// One shared file: the 557 bytes of its slot in the list file (little-endian, path as a GBK short text).
struct TShareFileRecord {
    static constexpr size_t kSize = 557;

    int64_t fileSize = 0;
    TMD4Digest digest{};
    uint32_t serverValue = 1;
    double publishTime = 0; // server time as a date-time; 0 = never
    double modifyTime = 0;  // local date-time of the file when recorded or hashed
    uint8_t state = ssDigestDue;
    std::string path; // GBK
    // Not stored: the list's key of the record, so that a batch can find it again after the list changed.
    uint64_t key = 0;

    void Pack(uint8_t (&out)[kSize]) const;
    static TShareFileRecord Unpack(const uint8_t (&in)[kSize]);
};

} // namespace updater
