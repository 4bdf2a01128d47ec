#pragma once

#include "MD4.h"

#include <string>

namespace updater {

// The quick fingerprint: MD4 of the digests of the first, middle and last 262144-byte segment of the
// file (each once, in increasing order). path is a file-system path (UTF-8).
bool HashFileQuick(const std::string& path, TMD4Digest& digest);

// MD4 of count bytes from offset of an open file, read in 16384-byte blocks; false on a read error.
bool MD4FileRange(int fd, int64_t offset, int64_t count, TMD4Digest& digest);

} // namespace updater
