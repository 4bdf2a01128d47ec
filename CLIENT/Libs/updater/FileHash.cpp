#include "FileHash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace updater {
namespace {

constexpr int64_t kQuickSegment = 262144;
constexpr size_t kReadBlock = 16384;

} // namespace

bool MD4FileRange(int fd, int64_t offset, int64_t count, TMD4Digest& digest)
{
    digest.fill(0);
    TMD4Context context;
    std::vector<uint8_t> block(kReadBlock);
    while (count > 0) {
        const auto want = static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(kReadBlock)));
        const ssize_t n = ::pread(fd, block.data(), want, offset);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        context.Update(block.data(), static_cast<size_t>(n));
        offset += n;
        count -= n;
    }
    digest = context.Final();
    return true;
}

bool HashFileQuick(const std::string& path, TMD4Digest& digest)
{
    digest.fill(0);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    const int64_t size = st.st_size;
    const int64_t count = size <= kQuickSegment ? 1 : (size + kQuickSegment - 1) / kQuickSegment;
    std::vector<int64_t> chosen{ 0 };
    for (int64_t s : { (count - 1) / 2, count - 1 }) {
        if (s != chosen.back())
            chosen.push_back(s);
    }
    TMD4Context all;
    bool ok = true;
    for (int64_t s : chosen) {
        const int64_t offset = s * kQuickSegment;
        TMD4Digest part;
        ok = ok && MD4FileRange(fd, offset, std::min(kQuickSegment, size - offset), part);
        all.Update(part.data(), part.size());
    }
    ::close(fd);
    if (ok)
        digest = all.Final();
    return ok;
}

} // namespace updater
