/*
 * Queues bytes in first-in first-out order through a chain of fixed-size rings. Writes go to the
 * last ring and add another when it is full; reads drain the first ring and free it once empty, so
 * memory follows the amount held. Peeks walk the same chain without moving any position. When a
 * call returns, total equals the sum of the ring lengths and block_count the number of chained
 * rings, so code that changes the chain must update both. There is no locking here, so threads
 * that share a queue must take turns.
 */
#include "m2_jitter.h"

#include "m2_alloc.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Copies n held bytes starting at ring offset pos into out, in two slices across the wrap.
void copyOut(const m2_jitter_block* block, int pos, unsigned char* out, int n)
{
    // The first slice stops at the end of the buffer: with capacity 8, pos 6 and n 5 it has 2
    // bytes, and the other 3 come from index 0.
    int first = std::min(n, block->capacity - pos);
    std::memcpy(out, block->data + pos, static_cast<size_t>(first));
    if (n > first)
        std::memcpy(out + first, block->data, static_cast<size_t>(n - first));
}

int ringPos(const m2_jitter_block* block, int offset)
{
    return (block->read_pos + offset) % block->capacity;
}

m2_jitter_block* blockOf(m2_list* node)
{
    return static_cast<m2_jitter_block*>(node->data);
}

void releaseBlock(void* data, void*)
{
    _m2_jitter_block_free(static_cast<m2_jitter_block*>(data));
}

} // namespace

m2_jitter_block* _m2_jitter_block_new(int capacity)
{
    if (capacity < 1)
        return nullptr;
    auto block = static_cast<m2_jitter_block*>(_m2_malloc(sizeof(m2_jitter_block)));
    if (!block)
        return nullptr;
    block->data = static_cast<unsigned char*>(_m2_malloc(static_cast<size_t>(capacity)));
    if (!block->data) {
        _m2_free(block);
        return nullptr;
    }
    block->capacity = capacity;
    _m2_jitter_block_reset(block);
    return block;
}

void _m2_jitter_block_free(m2_jitter_block* block)
{
    if (!block)
        return;
    _m2_free(block->data);
    _m2_free(block);
}

void _m2_jitter_block_reset(m2_jitter_block* block)
{
    if (!block)
        return;
    block->length = 0;
    block->write_pos = 0;
    block->read_pos = 0;
}

int _m2_jitter_block_SetData(m2_jitter_block* block, const void* bytes, int n)
{
    if (!block)
        return 0;
    // An empty write counts as success. This test comes before the one on bytes, so a null pointer
    // with n 0 also returns 1.
    if (n < 1)
        return 1;
    if (!bytes || n > block->capacity - block->length)
        return 0;
    auto in = static_cast<const unsigned char*>(bytes);
    int first = std::min(n, block->capacity - block->write_pos);
    std::memcpy(block->data + block->write_pos, in, static_cast<size_t>(first));
    if (n > first)
        std::memcpy(block->data, in + first, static_cast<size_t>(n - first));
    // With capacity 8, write_pos 6 and n 5, the next write starts at 11 % 8 = 3. A full ring has
    // write_pos equal to read_pos, as an empty one does, so length is what tells them apart.
    block->write_pos = (block->write_pos + n) % block->capacity;
    block->length += n;
    return 1;
}

int _m2_jitter_block_GetData(m2_jitter_block* block, void* destination, int n)
{
    if (!block || n < 1)
        return 0;
    int take = std::min(n, block->length);
    // A null destination discards the bytes: read_pos and length still move on.
    if (destination)
        copyOut(block, block->read_pos, static_cast<unsigned char*>(destination), take);
    block->read_pos = ringPos(block, take);
    block->length -= take;
    return take;
}

int _m2_jitter_block_PeekData(m2_jitter_block* block, void* destination, int n)
{
    if (!block || n < 1)
        return 0;
    int take = std::min(n, block->length);
    if (destination)
        copyOut(block, block->read_pos, static_cast<unsigned char*>(destination), take);
    return take;
}

// Copies the bytes from offset from up to but not including to, counted from the oldest byte and
// cut at the end of the held data. With 10 bytes held, from 8 and to 15 gives 2 bytes.
int _m2_jitter_block_PeekData_ext(m2_jitter_block* block, void* destination, int from, int to)
{
    if (!block || !destination || from < 0 || to - from < 1 || from >= block->length)
        return 0;
    int take = std::min(to - from, block->length - from);
    copyOut(block, ringPos(block, from), static_cast<unsigned char*>(destination), take);
    return take;
}

// Holding a, b, NUL, NUL, c gives first 2 and run 2, so packet_len is 4. Nothing is consumed, and
// a run that reaches the end of the held data can still grow with the next write.
int _m2_jitter_block_CalPacketLen(m2_jitter_block* block, int* packet_len, int* nul_run)
{
    if (!block)
        return 0;
    int first = -1;
    for (int i = 0; i < block->length; ++i) {
        if (block->data[ringPos(block, i)] == 0) {
            first = i;
            break;
        }
    }
    if (first < 0)
        return 0;
    int run = 1;
    while (first + run < block->length && block->data[ringPos(block, first + run)] == 0)
        ++run;
    if (packet_len)
        *packet_len = first + run;
    if (nul_run)
        *nul_run = run;
    return 1;
}

int _m2_jitter_block_GetLen(m2_jitter_block* block)
{
    return block ? block->length : 0;
}

int _m2_jitter_block_GetAvailableLen(m2_jitter_block* block)
{
    return block ? block->capacity - block->length : 0;
}

// Allocates no ring; the first write does that. It overwrites blocks without freeing them, so
// empty a queue that still holds data before calling this on it.
int m2_jitter_init(m2_jitter* queue, int block_size, int block_limit, void* user_data)
{
    if (!queue || block_size < 1 || block_limit < 1)
        return 0;
    queue->blocks = nullptr;
    queue->block_size = block_size;
    queue->block_count = 0;
    queue->block_limit = block_limit;
    queue->total = 0;
    queue->user_data = user_data;
    return 1;
}

m2_jitter* m2_jitter_mallocx(int block_size, int block_limit, void* user_data)
{
    // total is a 32-bit count, so the full capacity must fit in one, and the product is taken in
    // 64 bits so that the test itself cannot overflow. The defaults of m2_jitter_malloc give 16384
    // * 100000 = 1638400000, which passes.
    if (block_size < 1 || block_limit < 1 || static_cast<long long>(block_size) * block_limit > INT32_MAX)
        return nullptr;
    auto queue = static_cast<m2_jitter*>(_m2_malloc(sizeof(m2_jitter)));
    if (!queue)
        return nullptr;
    m2_jitter_init(queue, block_size, block_limit, user_data);
    return queue;
}

m2_jitter* m2_jitter_malloc()
{
    return m2_jitter_mallocx(16384, 100000, nullptr);
}

namespace {

m2_jitter_block* appendBlock(m2_jitter* queue)
{
    if (queue->block_count >= queue->block_limit)
        return nullptr;
    m2_jitter_block* block = _m2_jitter_block_new(queue->block_size);
    if (!block)
        return nullptr;
    m2_list* node = m2_list_new();
    if (!node) {
        _m2_jitter_block_free(block);
        return nullptr;
    }
    node->data = block;
    queue->blocks = m2_list_concat(queue->blocks, node);
    ++queue->block_count;
    return block;
}

} // namespace

// Stores what it can and returns that count, which is below n when room or memory runs out, so the
// caller must keep the rest.
int m2_jitter_SetData(m2_jitter* queue, const void* bytes, int n)
{
    if (!queue || !bytes || n < 1)
        return 0;
    int remaining = std::min(n, m2_jitter_GetAvailableLen(queue));
    auto in = static_cast<const unsigned char*>(bytes);
    int stored = 0;
    m2_list* last = m2_list_last(queue->blocks);
    m2_jitter_block* block = last ? blockOf(last) : appendBlock(queue);
    while (block && remaining > 0) {
        if (_m2_jitter_block_GetAvailableLen(block) == 0) {
            block = appendBlock(queue);
            continue;
        }
        int slice = std::min(remaining, _m2_jitter_block_GetAvailableLen(block));
        _m2_jitter_block_SetData(block, in + stored, slice);
        stored += slice;
        remaining -= slice;
        queue->total += slice;
    }
    return stored;
}

int m2_jitter_GetData(m2_jitter* queue, void* destination, int n)
{
    if (!queue || n < 1)
        return 0;
    int want = std::min(n, queue->total);
    auto out = static_cast<unsigned char*>(destination);
    int taken = 0;
    while (taken < want && queue->blocks) {
        m2_jitter_block* block = blockOf(queue->blocks);
        int got = _m2_jitter_block_GetData(block, out ? out + taken : nullptr, want - taken);
        taken += got;
        if (block->length == 0) {
            // This frees the list node but not its data, so the block is freed separately.
            queue->blocks = m2_list_delete_link_only(queue->blocks, queue->blocks);
            _m2_jitter_block_free(block);
            --queue->block_count;
        }
    }
    queue->total -= taken;
    return taken;
}

int m2_jitter_PeekData(m2_jitter* queue, void* destination, int n)
{
    return m2_jitter_PeekDatax(queue, destination, 0, n);
}

int m2_jitter_PeekDatax(m2_jitter* queue, void* destination, int offset, int n)
{
    if (!queue || !destination || offset < 0 || n < 1 || offset >= queue->total)
        return 0;
    int want = std::min(n, queue->total - offset);
    auto out = static_cast<unsigned char*>(destination);
    int copied = 0;
    for (m2_list* node = queue->blocks; node && copied < want; node = node->next) {
        m2_jitter_block* block = blockOf(node);
        // With rings holding 10 and 10, offset 12 skips the first ring and becomes 2 in the
        // second. After a copy it is 0, since later rings are read from their oldest byte.
        if (offset >= block->length) {
            offset -= block->length;
            continue;
        }
        copied += _m2_jitter_block_PeekData_ext(block, out + copied, offset, offset + (want - copied));
        offset = 0;
    }
    return copied;
}

int m2_jitter_GetLen(m2_jitter* queue)
{
    return queue ? queue->total : 0;
}

int m2_jitter_GetAvailableLen(m2_jitter* queue)
{
    if (!queue)
        return 0;
    long long room = static_cast<long long>(queue->block_limit) * queue->block_size - queue->total;
    return static_cast<int>(std::clamp<long long>(room, 0, INT32_MAX));
}

void* m2_jitter_GetUserData(m2_jitter* queue)
{
    return queue ? queue->user_data : nullptr;
}

void m2_jitter_SetUserData(m2_jitter* queue, void* value)
{
    if (queue)
        queue->user_data = value;
}

// Keeps block_size, block_limit and user_data, so the queue can be filled again at once.
void m2_jitter_empty(m2_jitter* queue)
{
    if (!queue)
        return;
    m2_list_destroy_all(queue->blocks, releaseBlock, nullptr);
    queue->blocks = nullptr;
    queue->block_count = 0;
    queue->total = 0;
}

// Leaves the record itself alone, which suits one set up in place by m2_jitter_init.
// m2_jitter_free also frees the record, so it needs one that came from m2_jitter_mallocx or
// m2_jitter_malloc.
void m2_jitter_destroy(m2_jitter* queue)
{
    m2_jitter_empty(queue);
}

void m2_jitter_free(m2_jitter* queue)
{
    if (!queue)
        return;
    m2_jitter_empty(queue);
    _m2_free(queue);
}
