/*
 * Turns a byte stream into whole text packets with two buffers in series: a block that is searched
 * for packets and a queue for input the block does not take. Bytes go straight into the block
 * while the queue is empty and they fit, otherwise behind the queued ones, and a read first tops
 * the block up from the queue. Input therefore comes out in arrival order, and queued bytes are
 * examined only after they reach the block.
 */
#include "orb_parse_pool.h"

#include "m2_alloc.h"
#include "orb_proto.h"

#include <algorithm>

namespace {

constexpr int kBlockSize = 20497;
constexpr int kQueueBlockSize = 10257;
constexpr int kQueueBlockLimit = 100000;
constexpr int kMoveSlice = 1024;

void refill(orb_parse_pool* pool)
{
    char slice[kMoveSlice];
    for (;;) {
        int n = std::min({kMoveSlice, m2_jitter_GetLen(pool->queue), _m2_jitter_block_GetAvailableLen(pool->block)});
        if (n < 1)
            return;
        m2_jitter_GetData(pool->queue, slice, n);
        _m2_jitter_block_SetData(pool->block, slice, n);
    }
}

// Room the queue really has: only its last block and new blocks take bytes.
long long queueRoom(const m2_jitter* q)
{
    m2_list* last = m2_list_last(q->blocks);
    long long room = last ? _m2_jitter_block_GetAvailableLen(static_cast<m2_jitter_block*>(last->data)) : 0;
    return room + static_cast<long long>(q->block_limit - q->block_count) * q->block_size;
}

} // namespace

orb_parse_pool* orb_parse_pool_malloc()
{
    auto pool = static_cast<orb_parse_pool*>(_m2_malloc(sizeof(orb_parse_pool)));
    if (!pool)
        return nullptr;
    pool->block = _m2_jitter_block_new(kBlockSize);
    pool->queue = m2_jitter_mallocx(kQueueBlockSize, kQueueBlockLimit, nullptr);
    if (!pool->block || !pool->queue) {
        orb_parse_pool_free(pool);
        return nullptr;
    }
    return pool;
}

void orb_parse_pool_free(orb_parse_pool* pool)
{
    if (!pool)
        return;
    m2_jitter_free(pool->queue);
    _m2_jitter_block_free(pool->block);
    _m2_free(pool);
}

int orb_parse_pool_input(orb_parse_pool* pool, const void* data, int length)
{
    if (!pool || !data || length < 1)
        return 0;
    // Writing into the block while the queue still holds bytes would put newer data ahead of
    // older, so both conditions are needed.
    if (m2_jitter_GetLen(pool->queue) == 0 && _m2_jitter_block_GetAvailableLen(pool->block) >= length)
        return _m2_jitter_block_SetData(pool->block, data, length);
    if (queueRoom(pool->queue) < length)
        return 0;
    return m2_jitter_SetData(pool->queue, data, length) == length ? 1 : 0;
}

int orb_parse_pool_get(orb_parse_pool* pool, char* buf, int size, int* length)
{
    if (length)
        *length = 0;
    if (!pool || !buf || size < 1)
        return 0;
    for (;;) {
        refill(pool);
        int packet = 0, run = 0;
        if (!_m2_jitter_block_CalPacketLen(pool->block, &packet, &run)) {
            // Nothing can be cut yet. A block below the limit waits for more input; a fuller one
            // holds an unfinished packet that is too long, so it is emptied and the queue tried.
            if (_m2_jitter_block_GetLen(pool->block) < ORB_PROTO_MAX_PACKET)
                return 0;
            _m2_jitter_block_reset(pool->block);
            continue;
        }
        // With packet 5 and run 2 the text is 3 bytes; buf gets them plus one NUL, the whole run
        // is consumed and length becomes 4.
        int text = packet - run;
        if (text == 0 || text >= ORB_PROTO_MAX_PACKET) {
            _m2_jitter_block_GetData(pool->block, nullptr, packet);
            continue;
        }
        if (text + 1 > size) {
            _m2_jitter_block_GetData(pool->block, buf, size);
            _m2_jitter_block_GetData(pool->block, nullptr, packet - size);
            continue;
        }
        _m2_jitter_block_GetData(pool->block, buf, text);
        buf[text] = '\0';
        _m2_jitter_block_GetData(pool->block, nullptr, run);
        if (length)
            *length = text + 1;
        return 1;
    }
}

int orb_parse_pool_GetLen(orb_parse_pool* pool)
{
    if (!pool)
        return 0;
    return _m2_jitter_block_GetLen(pool->block) + m2_jitter_GetLen(pool->queue);
}

int orb_parse_pool_GetAvailableLen(orb_parse_pool* pool)
{
    if (!pool)
        return 0;
    return _m2_jitter_block_GetAvailableLen(pool->block) + m2_jitter_GetAvailableLen(pool->queue);
}
