#pragma once

#include "MessageStreamBuffer.h"

#include <cstddef>
#include <deque>
#include <string>

constexpr std::size_t HELD_OVERFLOW_LIMIT = 8u * 1024u * 1024u;

constexpr int HELD_APPEND_OK = 0;
constexpr int HELD_APPEND_OVER_LIMIT = -1;

// Messages that wait while the connection is not ready, in arrival order. They go into a stream buffer
// as long as it takes them and into an overflow list behind it after that, so a burst larger than the
// buffer loses nothing; only past the overflow limit is a message refused.
class CHeldMessages {
public:
    explicit CHeldMessages(std::size_t overflowLimit = HELD_OVERFLOW_LIMIT);
    ~CHeldMessages();
    CHeldMessages(const CHeldMessages&) = delete;
    CHeldMessages& operator=(const CHeldMessages&) = delete;

    // HELD_APPEND_OK, or HELD_APPEND_OVER_LIMIT when the message would pass the overflow limit (it is
    // not kept).
    int Append(const char* msg, int length);
    // As MessageStreamBufferTake: MSB_TAKE_OK with one message, MSB_TAKE_EMPTY when nothing is left.
    int Take(char* out, int outSize, int* outLen);
    void Clear();

private:
    MessageStreamBuffer m_stream;
    std::deque<std::string> m_overflow;
    std::size_t m_overflowBytes = 0;
    std::size_t m_overflowLimit;
};
