#include "MessageStreamBuffer.h"

#include "CommandMessage.h"

#include <cstring>
#include <new>

namespace {

// Moves pending chunks into the block, oldest first, while each one fits.
void RefillFromPending(MessageStreamBuffer& buf)
{
    while (!buf.pending.empty()) {
        const std::vector<char>& chunk = buf.pending.front();
        const int chunkLen = static_cast<int>(chunk.size());
        if (chunkLen >= buf.capacity - buf.length)
            return;
        std::memcpy(buf.block.get() + buf.length, chunk.data(), chunk.size());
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
        std::memcpy(buf.block.get() + buf.length, bytes, static_cast<std::size_t>(count));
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
    int fields = 0;
    int msgLen = 0;
    const int check = CommandMessageCheck(buf.block.get(), buf.length, &fields, &msgLen);
    if (check == CMD_MSG_CHECK_INCOMPLETE)
        return MSB_TAKE_INCOMPLETE;
    if (check != CMD_MSG_CHECK_COMPLETE || !out || msgLen + 1 > outSize)
        return MSB_TAKE_MALFORMED;

    std::memcpy(out, buf.block.get(), static_cast<std::size_t>(msgLen));
    out[msgLen] = '\0';
    if (outLen)
        *outLen = msgLen;
    buf.length -= msgLen;
    std::memmove(buf.block.get(), buf.block.get() + msgLen, static_cast<std::size_t>(buf.length));
    RefillFromPending(buf);
    return MSB_TAKE_OK;
}

void MessageStreamBufferFree(MessageStreamBuffer& buf)
{
    buf.block.reset();
    buf.capacity = 0;
    buf.head = 0;
    buf.length = 0;
    buf.pending.clear();
    buf.pending.shrink_to_fit();
    buf.pendingCount = 0;
    buf.pendingLimit = 0;
}
