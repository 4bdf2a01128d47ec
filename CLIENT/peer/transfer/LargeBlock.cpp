#include "LargeBlock.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

// The size of a huge page on the machines the program runs on; elsewhere the hint costs nothing.
constexpr std::size_t kHugePage = std::size_t{2} * 1024 * 1024;

std::size_t RoundUp(std::size_t length, std::size_t unit)
{
    return (length + unit - 1) / unit * unit;
}

} // namespace

void LargeBlockFree::operator()(char* bytes) const
{
    if (bytes)
        ::munmap(bytes, m_mapped);
}

// Mapped a huge page longer than needed, the ends trimmed so the block starts on a huge page: the
// system backs only whole aligned huge pages with one.
LargeBlock AllocateLargeBlock(std::size_t length, bool populated)
{
    if (length == 0)
        return {};
    const std::size_t mapped = RoundUp(length, kHugePage);
    const std::size_t reserved = mapped + kHugePage;
    void* raw = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return {};
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = RoundUp(start, kHugePage);
    if (aligned > start)
        ::munmap(raw, aligned - start);
    const std::uintptr_t end = start + reserved;
    if (end > aligned + mapped)
        ::munmap(reinterpret_cast<void*>(aligned + mapped), end - aligned - mapped);
    auto* bytes = reinterpret_cast<char*>(aligned);
    ::madvise(bytes, mapped, MADV_HUGEPAGE);
    // A system without it leaves the pages to their first touch.
    if (populated)
        ::madvise(bytes, mapped, MADV_POPULATE_WRITE);
    return LargeBlock(bytes, LargeBlockFree(mapped));
}
