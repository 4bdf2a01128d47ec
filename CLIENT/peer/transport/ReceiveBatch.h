#pragma once

#include <cstdint>

// The datagrams the channel's socket read in one go are handed on one by one; their bytes stay in the
// socket's buffers until the last of them has been handed on. A receiver that would rather take them
// together holds on to them and asks to be flushed at the end of the batch. Everything here concerns the
// calling thread's batch only.

class IReceiveBatchFlush {
public:
    virtual ~IReceiveBatchFlush() = default;
    // The batch ends: whatever the receiver held of it must be taken now.
    virtual void FlushReceiveBatch() = 0;
};

// True when the bytes lie in the buffers of a batch being handed on by the calling thread, so that they
// stay valid until its end.
bool ReceiveBatchHolds(const char* bytes, int length);
// Flushes the receiver at the end of the calling thread's batch (once, however often asked); false, and
// nothing is noted, outside a batch or while it ends.
bool ReceiveBatchDefer(IReceiveBatchFlush& receiver);
// The receiver goes: it is not flushed.
void ReceiveBatchForget(IReceiveBatchFlush& receiver);
// The tick count (GetTickCount) when the calling thread's batch was read, asked of the clock once a batch:
// its datagrams came together. Outside a batch, the tick count now.
std::uint32_t ReceiveBatchTickCount();

// One batch on the calling thread: the bytes from begin to end are its datagrams' buffers. The receivers
// that asked are flushed when it ends, in the order they asked. A batch made while another runs (a
// handler that waits in an event loop of its own) is the current one until it ends.
class CReceiveBatch {
public:
    CReceiveBatch(const char* begin, const char* end);
    ~CReceiveBatch();
    CReceiveBatch(const CReceiveBatch&) = delete;
    CReceiveBatch& operator=(const CReceiveBatch&) = delete;

private:
    friend bool ReceiveBatchHolds(const char*, int);
    friend bool ReceiveBatchDefer(IReceiveBatchFlush&);
    friend void ReceiveBatchForget(IReceiveBatchFlush&);
    friend std::uint32_t ReceiveBatchTickCount();

    static constexpr int kReceivers = 8;

    const char* m_begin;
    const char* m_end;
    IReceiveBatchFlush* m_receivers[kReceivers] = {};
    int m_count = 0;
    bool m_ending = false;
    bool m_ticked = false;
    std::uint32_t m_tick = 0;
    CReceiveBatch* m_outer;
};
