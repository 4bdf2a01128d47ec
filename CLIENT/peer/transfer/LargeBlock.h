#pragma once

#include <cstddef>
#include <memory>

// Memory for a buffer of some megabytes that is written through soon after it is taken: each page a
// program touches first costs a fault, many times the copy into it, so the block asks the system for huge
// pages where it has them (a few faults per block instead of one per 4 KiB). Freed by its deleter.
class LargeBlockFree {
public:
    LargeBlockFree() = default;
    explicit LargeBlockFree(std::size_t mapped) : m_mapped(mapped) {}
    void operator()(char* bytes) const;

private:
    std::size_t m_mapped = 0;
};

using LargeBlock = std::unique_ptr<char[], LargeBlockFree>;

// length bytes, uninitialised; empty when the system has no memory for them. Populated, its pages are
// in place when it is returned, where the system can do that, so the first writes into it cost no faults.
LargeBlock AllocateLargeBlock(std::size_t length, bool populated = false);
