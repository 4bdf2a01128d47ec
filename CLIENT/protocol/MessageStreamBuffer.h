#pragma once

#include "CommandMessage.h"

#include <deque>
#include <memory>
#include <vector>

// Collects received stream bytes and hands out one whole command message per take.
// Bytes go into one contiguous block; what does not fit waits in chunks, oldest first.
// Not thread-safe: a buffer belongs to the connection that owns it.

constexpr int MSB_BLOCK_SIZE = 20480;
constexpr int MSB_PENDING_LIMIT = 1000;

constexpr int MSB_APPEND_OK = 0;
constexpr int MSB_APPEND_FULL = -1;
constexpr int MSB_APPEND_NO_MEMORY = -2;

constexpr int MSB_TAKE_OK = 0;
constexpr int MSB_TAKE_EMPTY = -1;
constexpr int MSB_TAKE_INCOMPLETE = -2;
constexpr int MSB_TAKE_MALFORMED = -3;

struct MessageStreamBuffer {
    std::unique_ptr<char[]> block;
    int capacity = 0;
    int head = 0; // where the buffered bytes start in the block
    int length = 0;
    // How far the message at the head was found whole while its end had not arrived yet.
    CommandMessageProgress checked;
    std::deque<std::vector<char>> pending;
    int pendingCount = 0;
    int pendingLimit = 0;
};

// 1, or 0 when memory runs out. Drops whatever the buffer held before.
int MessageStreamBufferInit(MessageStreamBuffer& buf);

// 0 appended; -1 the pending limit is reached and the bytes are not kept; -2 memory ran out.
int MessageStreamBufferAppend(MessageStreamBuffer& buf, const char* bytes, int count);

// 0 one message (with the blanks and line feeds around it) was copied to out, zero-terminated, its
// length in *outLen; -1 nothing is buffered; -2 the buffered bytes end inside a message; -3 the bytes
// at the head are malformed, do not fit out, or the block is empty while chunks are pending.
// On -2 and -3 the buffer is unchanged; owners reset it (free, init) on -3.
int MessageStreamBufferTake(MessageStreamBuffer& buf, char* out, int outSize, int* outLen);

void MessageStreamBufferFree(MessageStreamBuffer& buf);
