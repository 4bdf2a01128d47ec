#pragma once

#include "MD4.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace updater {

// The ed2k segment: 9728000 bytes (9500 blocks of 1024).
inline constexpr int64_t kEd2kSegmentBytes = 9728000;

// How a long hash shares the machine: stop, when given and set, ends it after the current block; without
// noYield every block is followed by the user-interface thread's events (when hashing on it) and a 3 ms
// rest.
struct THashControl {
    const std::atomic<bool>* stop = nullptr;
    bool noYield = true;
};

// MD4 of count bytes from offset of an open file, read in 16384-byte blocks, ending early at the end of
// the file; false on a read error or a stop. The file's position is not used.
bool MD4FileRange(int fd, int64_t offset, int64_t count, TMD4Digest& digest, const THashControl& control = {});

// The digest of the whole open file; false when stopped.
bool MD4Stream(int fd, TMD4Digest& digest, const std::atomic<bool>* stop, bool noYield);
// The digest of length bytes from offset; the digest is zeroed first; false for a length of 0 or less, or
// when stopped.
bool MD4StreamRange(int fd, TMD4Digest& digest, const std::atomic<bool>* stop, bool noYield, int64_t length,
                    int64_t offset);

// The ed2k hash of the file: one segment of its own size (0 included) up to 9728000 bytes, else the MD4 of
// the digests of its 9728000-byte segments (the last one the remainder). segments, when given, receives
// every segment's digest in order. False when the file cannot be read or the hash is stopped.
bool HashFileEd2k(const std::string& path, TMD4Digest& digest, std::vector<TMD4Digest>* segments, bool noYield,
                  const std::atomic<bool>* stop);

// The quick fingerprint: MD4 of the digests of the first, middle and last 262144-byte segment of the
// file (each once, in increasing order). path is a file-system path (UTF-8).
bool HashFileQuick(const std::string& path, TMD4Digest& digest);

} // namespace updater
