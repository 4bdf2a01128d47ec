/*
 * Keeps each thread's receive batches as a stack: t_current is the innermost, m_outer leads to the
 * one it interrupted, and being thread-local it needs no lock. Receivers note themselves in the
 * current batch; its destructor flushes them, then makes the outer batch current again. Batches
 * must therefore end in the reverse order of their making.
 */
#include "ReceiveBatch.h"

#include "TimerSource.h"

#include <algorithm>

namespace {

thread_local CReceiveBatch* t_current = nullptr;

} // namespace

CReceiveBatch::CReceiveBatch(const char* begin, const char* end) : m_begin(begin), m_end(end), m_outer(t_current)
{
    t_current = this;
}

CReceiveBatch::~CReceiveBatch()
{
    // Nothing more is held for the batch while its receivers take what they held.
    m_ending = true;
    for (int i = 0; i < m_count; ++i) {
        if (IReceiveBatchFlush* receiver = m_receivers[i])
            receiver->FlushReceiveBatch();
    }
    t_current = m_outer;
}

bool ReceiveBatchHolds(const char* bytes, int length)
{
    const CReceiveBatch* batch = t_current;
    return batch && !batch->m_ending && length >= 0 && bytes >= batch->m_begin && bytes + length <= batch->m_end;
}

bool ReceiveBatchDefer(IReceiveBatchFlush& receiver)
{
    CReceiveBatch* batch = t_current;
    if (!batch || batch->m_ending)
        return false;
    IReceiveBatchFlush** end = batch->m_receivers + batch->m_count;
    if (std::find(batch->m_receivers, end, &receiver) != end)
        return true;
    // A ninth receiver is turned away and has to take its bytes at once.
    if (batch->m_count == CReceiveBatch::kReceivers)
        return false;
    batch->m_receivers[batch->m_count++] = &receiver;
    return true;
}

void ReceiveBatchForget(IReceiveBatchFlush& receiver)
{
    // Outer batches may have noted the receiver too. Its entry becomes null rather than being
    // removed, so a destructor already walking the list keeps its place.
    for (CReceiveBatch* batch = t_current; batch; batch = batch->m_outer)
        std::replace(batch->m_receivers, batch->m_receivers + batch->m_count, &receiver,
                     static_cast<IReceiveBatchFlush*>(nullptr));
}

std::uint32_t ReceiveBatchTickCount()
{
    CReceiveBatch* batch = t_current;
    if (!batch)
        return GetTickCount();
    // A separate flag is needed because 0 is a valid tick count.
    if (!batch->m_ticked) {
        batch->m_tick = GetTickCount();
        batch->m_ticked = true;
    }
    return batch->m_tick;
}
