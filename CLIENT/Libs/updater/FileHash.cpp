/*
 * Computes MD4 digests of open files, byte ranges and whole paths. The entry points end in
 * MD4FileRange, which reads block by block and calls Step between blocks to honour a stop and
 * share the machine. HashFileEd2k and HashFileQuick hash several segments with it and then hash
 * the resulting digests, in file order, into one.
 */
#include "FileHash.h"

#include "FileUtils.h"
#include "UiPump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace updater {
namespace {

constexpr int64_t kQuickSegment = 262144;
constexpr size_t kReadBlock = 16384;
constexpr auto kYieldRest = std::chrono::milliseconds(3);

// The cooperative step after a block; false when the hash is to stop.
bool Step(const THashControl& control)
{
    if (control.stop && *control.stop)
        return false;
    if (!control.noYield) {
        if (OnUiThread())
            PumpUiEvents();
        std::this_thread::sleep_for(kYieldRest);
    }
    return true;
}

int64_t SizeOf(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

UniqueFd OpenForHashing(const std::string& path)
{
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file)
        ::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return file;
}

} // namespace

bool MD4FileRange(int fd, int64_t offset, int64_t count, TMD4Digest& digest, const THashControl& control)
{
    // Zeroed first, so a read error or a stop leaves zeros and not a partial digest.
    digest.fill(0);
    TMD4Context context;
    std::vector<uint8_t> block(kReadBlock);
    while (count > 0) {
        const auto want = static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(kReadBlock)));
        const ssize_t n = ::pread(fd, block.data(), want, offset);
        if (n < 0)
            return false;
        // A file shorter than the range is no error: the digest then covers the bytes that were
        // there.
        if (n == 0)
            break;
        context.Update(block.data(), static_cast<size_t>(n));
        offset += n;
        count -= n;
        // Step also runs after the last block, so a stop set by then still fails the hash.
        if (!Step(control))
            return false;
    }
    digest = context.Final();
    return true;
}

bool MD4Stream(int fd, TMD4Digest& digest, const std::atomic<bool>* stop, bool noYield)
{
    const int64_t size = SizeOf(fd);
    return size >= 0 && MD4FileRange(fd, 0, size, digest, THashControl{stop, noYield});
}

bool MD4StreamRange(int fd, TMD4Digest& digest, const std::atomic<bool>* stop, bool noYield, int64_t length,
                    int64_t offset)
{
    digest.fill(0);
    return length > 0 && offset >= 0 && MD4FileRange(fd, offset, length, digest, THashControl{stop, noYield});
}

bool HashFileEd2k(const std::string& path, TMD4Digest& digest, std::vector<TMD4Digest>* segments, bool noYield,
                  const std::atomic<bool>* stop)
{
    digest.fill(0);
    const UniqueFd file = OpenForHashing(path);
    const int64_t size = file ? SizeOf(file.Get()) : -1;
    if (size < 0)
        return false;
    // An exact multiple gets no empty segment at the end: 19456000 bytes make 2 segments, 19456001
    // make 3 with a last one of 1 byte. An empty file counts as one segment of length 0.
    const int64_t count = size <= kEd2kSegmentBytes ? 1 : size / kEd2kSegmentBytes + (size % kEd2kSegmentBytes ? 1 : 0);
    std::vector<TMD4Digest> parts(static_cast<size_t>(count));
    for (int64_t s = 0; s < count; ++s) {
        const int64_t offset = s * kEd2kSegmentBytes;
        if (!MD4FileRange(file.Get(), offset, std::min(kEd2kSegmentBytes, size - offset), parts[static_cast<size_t>(s)],
                          THashControl{stop, noYield}))
            return false;
    }
    // A single segment's digest is the file hash itself; hashing it once more would give a
    // different value.
    if (count == 1) {
        digest = parts[0];
    } else {
        TMD4Context all;
        for (const TMD4Digest& part : parts)
            all.Update(part.data(), part.size());
        digest = all.Final();
    }
    if (segments)
        *segments = std::move(parts);
    return true;
}

bool HashFileQuick(const std::string& path, TMD4Digest& digest)
{
    digest.fill(0);
    const UniqueFd file = OpenForHashing(path);
    const int64_t size = file ? SizeOf(file.Get()) : -1;
    if (size < 0)
        return false;
    const int64_t count = size <= kQuickSegment ? 1 : (size + kQuickSegment - 1) / kQuickSegment;
    std::vector<int64_t> chosen{ 0 };
    // Duplicates are dropped by comparing with the last choice, which is enough because the
    // indices never decrease. 1000000 bytes make 4 segments, of which 0, 1 and 3 are hashed, the
    // last with 213568 bytes. With 2 segments the middle index is 0 and is skipped.
    for (int64_t s : { (count - 1) / 2, count - 1 }) {
        if (s != chosen.back())
            chosen.push_back(s);
    }
    TMD4Context all;
    for (int64_t s : chosen) {
        const int64_t offset = s * kQuickSegment;
        TMD4Digest part;
        if (!MD4FileRange(file.Get(), offset, std::min(kQuickSegment, size - offset), part))
            return false;
        all.Update(part.data(), part.size());
    }
    digest = all.Final();
    return true;
}

} // namespace updater
