/*
 * Hands out variable-sized blocks from a region the caller supplies, keeping all its bookkeeping
 * inside that region. A pool header is followed by blocks laid end to end, each with its own
 * length, a used or free mark and the length of the block before it. Allocation searches onward
 * from a cursor, wraps once and splits large free blocks; freeing merges a block with free
 * neighbours on both sides. Nothing here takes a lock, so threads sharing a pool must take turns.
 * The aligned pair works on top of this and uses the general allocator when the pool is null.
 */
#include "m2_mem.h"

#include "m2_alloc.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The header keeps six 32-bit words. The first holds the byte offset of the block area from
// the region (24) rather than an address, so that the layout stays the same on 64-bit hosts;
// zero marks a destroyed pool.
constexpr uint32_t kPoolHeader = 24;
// Four bytes of length, one of state and four of previous length, packed without padding.
constexpr uint32_t kBlockHeader = 9;
constexpr uint32_t kStateOffset = 4;
constexpr uint32_t kPrevOffset = 5;
constexpr uint8_t kUsed = 1;
constexpr uint8_t kFree = 0;

enum Word { kBase = 0, kSize = 1, kCursor = 2, kHeaderLen = 3, kStatePos = 4, kPrevPos = 5 };

uint32_t load32(const unsigned char* p)
{
    uint32_t v;
    // Headers of 9 bytes put later words at odd addresses, so they are copied rather than read
    // through a uint32_t pointer.
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store32(unsigned char* p, uint32_t v)
{
    std::memcpy(p, &v, sizeof v);
}

// A view over the region that holds nothing but the pointer, so several can be made for one pool.
// Block positions are offsets from base() to the block's header, not to its payload.
class Pool {
public:
    explicit Pool(void* handle) : region_(static_cast<unsigned char*>(handle)) {}

    // Must be checked before the other methods, which read the region without a test.
    bool usable() const { return region_ && word(kBase) != 0; }
    unsigned char* base() const { return region_ + word(kBase); }
    uint32_t size() const { return word(kSize); }
    uint32_t cursor() const { return word(kCursor); }
    void setCursor(uint32_t offset) { setWord(kCursor, offset); }

    uint32_t length(uint32_t off) const { return load32(base() + off); }
    void setLength(uint32_t off, uint32_t len) { store32(base() + off, len); }
    uint8_t state(uint32_t off) const { return base()[off + kStateOffset]; }
    void setState(uint32_t off, uint8_t s) { base()[off + kStateOffset] = s; }
    uint32_t prevLength(uint32_t off) const { return load32(base() + off + kPrevOffset); }
    void setPrevLength(uint32_t off, uint32_t len) { store32(base() + off + kPrevOffset, len); }
    // For the last block this equals size(), which holdsBlock rejects, and that ends the walks.
    uint32_t next(uint32_t off) const { return off + kBlockHeader + length(off); }
    // A block header can only start where it fits in the area.
    bool holdsBlock(uint32_t off) const { return off < size() - kBlockHeader; }
    // Guards against a corrupt length word sending the walk out of the region.
    bool sane(uint32_t off) const { return length(off) <= size() - kBlockHeader - off; }

    void writeHeader(uint32_t size)
    {
        setWord(kBase, kPoolHeader);
        setWord(kSize, size);
        setWord(kCursor, 0);
        setWord(kHeaderLen, kBlockHeader);
        setWord(kStatePos, kStateOffset);
        setWord(kPrevPos, kPrevOffset);
    }

    void writeBlock(uint32_t off, uint32_t len, uint8_t s, uint32_t prev)
    {
        setLength(off, len);
        setState(off, s);
        setPrevLength(off, prev);
    }

    void* payload(uint32_t off) const { return base() + off + kBlockHeader; }

    // Offset of the block whose payload is pointer, or -1 when pointer lies outside the area.
    int64_t blockOf(const void* pointer) const
    {
        auto p = static_cast<const unsigned char*>(pointer);
        // Tests the range only; m2_mem_is_valid_ext_ walks the blocks to learn whether one really
        // starts there.
        if (p < base() + kBlockHeader || p >= base() + size())
            return -1;
        return (p - base()) - kBlockHeader;
    }

    // Takes the first free block that fits among those starting in [from, to). The cursor follows
    // the walk, so on success it rests on the block handed out and the next search begins there.
    void* takeFrom(uint32_t from, uint32_t to, uint32_t n)
    {
        for (uint32_t off = from; off < to && holdsBlock(off) && sane(off);) {
            uint32_t len = length(off);
            // Splits only if the remainder can hold its header and at least one byte. For n = 100,
            // a block of 110 becomes 100 and 1, while one of 109 is handed out whole.
            if (state(off) == kFree && len > n + kBlockHeader) {
                split(off, n);
                return payload(off);
            }
            if (state(off) == kFree && len >= n) {
                setState(off, kUsed);
                return payload(off);
            }
            off = next(off);
            setCursor(off);
        }
        return nullptr;
    }

    // Absorbs the free block behind off into off.
    void absorbNext(uint32_t off)
    {
        // Found before the length changes, because next() is computed from it.
        uint32_t victim = next(off);
        // The absorbed header becomes payload too: 100 and 50 merge into 159.
        setLength(off, length(off) + kBlockHeader + length(victim));
        uint32_t after = next(off);
        if (holdsBlock(after))
            setPrevLength(after, length(off));
        // The cursor must stay on a block header; left here it would point into the merged
        // payload.
        if (cursor() == victim)
            setCursor(off);
    }

private:
    uint32_t word(Word w) const { return load32(region_ + w * 4); }
    void setWord(Word w, uint32_t v) { store32(region_ + w * 4, v); }

    void split(uint32_t off, uint32_t n)
    {
        // Cannot wrap, since takeFrom has checked for room. With a length of 991 and n = 100, the
        // rest is 882 and the new block starts at 109.
        uint32_t rest = length(off) - n - kBlockHeader;
        setLength(off, n);
        setState(off, kUsed);
        uint32_t tail = next(off);
        writeBlock(tail, rest, kFree, n);
        uint32_t after = next(tail);
        // The block behind now has the remainder as its predecessor, and m2_mem_free steps back by
        // this value.
        if (holdsBlock(after))
            setPrevLength(after, rest);
    }

    unsigned char* region_;
};

} // namespace

void* m2_mem_init(void* region, size_t region_size)
{
    // The smallest region, 34 bytes, holds both headers and one payload byte; the upper limit
    // keeps offsets within 32 bits.
    if (!region || region_size < kPoolHeader + kBlockHeader + 1 || region_size > UINT32_MAX)
        return nullptr;
    Pool pool(region);
    uint32_t size = static_cast<uint32_t>(region_size) - kPoolHeader;
    pool.writeHeader(size);
    // The pool begins as one free block: a region of 1024 gives an area of 1000 and a block of
    // 991.
    pool.writeBlock(0, size - kBlockHeader, kFree, 0);
    return region;
}

void* m2_mem_malloc(void* handle, size_t n)
{
    Pool pool(handle);
    // Rejecting large n here makes the narrowing below lossless and keeps n plus a header from
    // wrapping in takeFrom.
    if (!pool.usable() || n == 0 || n > pool.size() - kBlockHeader)
        return nullptr;
    uint32_t want = static_cast<uint32_t>(n);
    uint32_t start = pool.cursor();
    if (void* p = pool.takeFrom(start, pool.size(), want))
        return p;
    // The second pass covers the blocks before the old cursor, which the first did not see.
    pool.setCursor(0);
    if (void* p = pool.takeFrom(0, start, want))
        return p;
    // The failed walk moved the cursor; offset 0 is always a block start.
    pool.setCursor(0);
    return nullptr;
}

void m2_mem_free(void* handle, void* pointer)
{
    Pool pool(handle);
    if (!pool.usable())
        return;
    int64_t found = pool.blockOf(pointer);
    if (found < 0)
        return;
    uint32_t off = static_cast<uint32_t>(found);
    // A block not marked used is left alone, so freeing a pointer twice in a row changes nothing
    // more.
    if (pool.state(off) != kUsed || !pool.sane(off))
        return;
    pool.setState(off, kFree);
    uint32_t after = pool.next(off);
    // The following block is merged first, so the step back below takes both at once: freeing 50
    // between free blocks of 100 and 30 gives 89, then 198.
    if (pool.holdsBlock(after) && pool.state(after) == kFree)
        pool.absorbNext(off);
    // The first block has no predecessor, and a previous length too large for the offset would
    // make the subtraction below wrap.
    if (off == 0 || pool.prevLength(off) > off - kBlockHeader)
        return;
    uint32_t before = off - kBlockHeader - pool.prevLength(off);
    if (pool.state(before) == kFree)
        pool.absorbNext(before);
}

int m2_mem_is_valid_ext_(void* handle, void* pointer, size_t* out_length)
{
    Pool pool(handle);
    if (!pool.usable())
        return 0;
    int64_t found = pool.blockOf(pointer);
    if (found < 0)
        return 0;
    uint32_t target = static_cast<uint32_t>(found);
    if (pool.state(target) != kUsed)
        return 0;
    // The cursor is itself a block start, so a target at or beyond it needs no walk from 0.
    uint32_t off = target >= pool.cursor() ? pool.cursor() : 0;
    while (off < target && pool.holdsBlock(off) && pool.sane(off))
        off = pool.next(off);
    // The walk stops at or past the target; only an exact hit proves that a block starts there.
    if (off != target || pool.state(off) != kUsed)
        return 0;
    if (out_length)
        *out_length = pool.length(off);
    return 1;
}

int m2_mem_is_valid(void* pool, void* pointer)
{
    return m2_mem_is_valid_ext_(pool, pointer, nullptr);
}

void m2_mem_info(void* handle, size_t* max_used, size_t* max_free, size_t* used_count, size_t* free_count)
{
    // Index 0 collects free blocks and 1 used ones; the sizes are the largest single block, not
    // totals. An unusable pool reports zeros.
    size_t largest[2] = {0, 0};
    size_t count[2] = {0, 0};
    Pool pool(handle);
    if (pool.usable()) {
        for (uint32_t off = 0; pool.holdsBlock(off) && pool.sane(off); off = pool.next(off)) {
            int used = pool.state(off) == kUsed ? 1 : 0;
            if (pool.length(off) > largest[used])
                largest[used] = pool.length(off);
            ++count[used];
        }
    }
    if (max_used)
        *max_used = largest[1];
    if (max_free)
        *max_free = largest[0];
    if (used_count)
        *used_count = count[1];
    if (free_count)
        *free_count = count[0];
}

void m2_mem_destroy(void* handle)
{
    if (!handle)
        return;
    // Clearing the first word makes usable() false, so later calls do nothing; the region's memory
    // stays with the caller.
    std::memset(handle, 0, 3 * sizeof(uint32_t));
}

void m2_mem_print(void* handle)
{
    Pool pool(handle);
    if (!pool.usable())
        return;
    std::printf("m2_mem_print:\n");
    std::printf("size         = %lu\n", static_cast<unsigned long>(pool.size()));
    std::printf("pos          = %lu\n", static_cast<unsigned long>(pool.cursor()));
    std::printf("memory block list:\n");
    int index = 0;
    // The printed mem_pos is the header's offset; the payload starts 9 bytes further on.
    for (uint32_t off = 0; pool.holdsBlock(off) && pool.sane(off); off = pool.next(off), ++index) {
        bool used = pool.state(off) == kUsed;
        const char* border = used ? "|++++++++++++++++++++++++++++++|\n" : "|------------------------------|\n";
        std::printf(used ? "*%d* - malloc\n" : "*%d* - free\n", index);
        std::printf("%s", border);
        std::printf("|mem_pos           = %-10.1lu|\n", static_cast<unsigned long>(off));
        std::printf("|mem_size          = %-10.1lu|\n", static_cast<unsigned long>(pool.length(off)));
        std::printf("%s", border);
        std::printf("\n");
    }
    size_t max_used, max_free, used_count, free_count;
    m2_mem_info(handle, &max_used, &max_free, &used_count, &free_count);
    const char* bang = "|!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!|\n";
    std::printf("ALL:\n%s", bang);
    std::printf("|max_free_block_size = %-10.1lu|\n", static_cast<unsigned long>(max_free));
    std::printf("|max_used_block_size = %-10.1lu|\n", static_cast<unsigned long>(max_used));
    std::printf("|free_block_count    = %-10.1lu|\n", static_cast<unsigned long>(free_count));
    std::printf("|used_block_count    = %-10.1lu|\n", static_cast<unsigned long>(used_count));
    std::printf("%s\n", bang);
}

namespace {

// Capped at 8, which keeps the distance small enough for the single byte that stores it.
constexpr size_t kAlign = alignof(std::max_align_t) < 8 ? alignof(std::max_align_t) : 8;

} // namespace

// The byte in front of an aligned pool record keeps the distance back to its block.
void* m2_mem_malloc_aligned(void* pool, size_t n)
{
    // Memory obtained with a null pool must also be freed with a null pool, as it has no distance
    // byte.
    if (!pool)
        return _m2_malloc(n);
    auto block = static_cast<unsigned char*>(m2_mem_malloc(pool, n + kAlign));
    if (!block)
        return nullptr;
    // Adding 1 before rounding up guarantees a byte in front for the distance. With kAlign 8, a
    // block at 0x17 yields 0x18, distance 1, and one at 0x10 yields 0x18, distance 8, so kAlign
    // extra bytes are enough.
    auto at = reinterpret_cast<uintptr_t>(block) + 1;
    at = (at + kAlign - 1) & ~(uintptr_t{kAlign} - 1);
    auto aligned = reinterpret_cast<unsigned char*>(at);
    aligned[-1] = static_cast<unsigned char>(aligned - block);
    return aligned;
}

void m2_mem_free_aligned(void* pool, void* pointer)
{
    if (!pool) {
        _m2_free(pointer);
        return;
    }
    if (!pointer)
        return;
    auto aligned = static_cast<unsigned char*>(pointer);
    // Steps back to the address m2_mem_malloc returned, the one m2_mem_free expects.
    m2_mem_free(pool, aligned - aligned[-1]);
}
