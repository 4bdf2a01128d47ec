#include "MessageStreamBuffer.h"

#include "CommandMessage.h"

#include <cstring>
#include <new>

namespace {

// Takes leave bytes at the head; they are moved down only when an append would not fit behind them,
// so a take costs no move of the rest.
char* TailFor(MessageStreamBuffer& buf, int count)
{
    if (buf.head + buf.length + count > buf.capacity) {
        std::memmove(buf.block.get(), buf.block.get() + buf.head, static_cast<std::size_t>(buf.length));
        buf.head = 0;
    }
    return buf.block.get() + buf.head + buf.length;
}

// Moves pending chunks into the block, oldest first, while each one fits.
void RefillFromPending(MessageStreamBuffer& buf)
{
    while (!buf.pending.empty()) {
        const std::vector<char>& chunk = buf.pending.front();
        const int chunkLen = static_cast<int>(chunk.size());
        if (chunkLen >= buf.capacity - buf.length)
            return;
        std::memcpy(TailFor(buf, chunkLen), chunk.data(), chunk.size());
        buf.length += chunkLen;
        buf.pending.pop_front();
        --buf.pendingCount;
    }
}

} // namespace

int MessageStreamBufferInit(MessageStreamBuffer& buf)
{
    MessageStreamBufferFree(buf);
    buf.block.reset(new (std::nothrow) char[MSB_BLOCK_SIZE]);
    if (!buf.block)
        return 0;
    buf.capacity = MSB_BLOCK_SIZE;
    buf.pendingLimit = MSB_PENDING_LIMIT;
    return 1;
}

int MessageStreamBufferAppend(MessageStreamBuffer& buf, const char* bytes, int count)
{
    if (count < 0 || (count > 0 && !bytes))
        return MSB_APPEND_NO_MEMORY;
    if (count == 0)
        return MSB_APPEND_OK;
    if (buf.pendingCount == 0 && buf.block && count < buf.capacity - buf.length) {
        std::memcpy(TailFor(buf, count), bytes, static_cast<std::size_t>(count));
        buf.length += count;
        return MSB_APPEND_OK;
    }
    if (buf.pendingCount >= buf.pendingLimit)
        return MSB_APPEND_FULL;
    try {
        buf.pending.emplace_back(bytes, bytes + count);
    } catch (const std::bad_alloc&) {
        return MSB_APPEND_NO_MEMORY;
    }
    ++buf.pendingCount;
    return MSB_APPEND_OK;
}

int MessageStreamBufferTake(MessageStreamBuffer& buf, char* out, int outSize, int* outLen)
{
    if (buf.length == 0)
        return buf.pendingCount > 0 ? MSB_TAKE_MALFORMED : MSB_TAKE_EMPTY;
    const char* start = buf.block.get() + buf.head;
    int fields = 0;
    int msgLen = 0;
    // Bytes only ever join at the end, so the check goes on from the last whole field it saw.
    const int check = CommandMessageCheckFrom(start, buf.length, buf.checked, &fields, &msgLen);
    if (check == CMD_MSG_CHECK_INCOMPLETE)
        return MSB_TAKE_INCOMPLETE;
    if (check != CMD_MSG_CHECK_COMPLETE || !out || msgLen + 1 > outSize)
        return MSB_TAKE_MALFORMED;

    std::memcpy(out, start, static_cast<std::size_t>(msgLen));
    out[msgLen] = '\0';
    if (outLen)
        *outLen = msgLen;
    buf.length -= msgLen;
    buf.head = buf.length == 0 ? 0 : buf.head + msgLen;
    buf.checked = {};
    RefillFromPending(buf);
    return MSB_TAKE_OK;
}

void MessageStreamBufferFree(MessageStreamBuffer& buf)
{
    buf.block.reset();
    buf.capacity = 0;
    buf.head = 0;
    buf.length = 0;
    buf.checked = {};
    buf.pending.clear();
    buf.pending.shrink_to_fit();
    buf.pendingCount = 0;
    buf.pendingLimit = 0;
}
