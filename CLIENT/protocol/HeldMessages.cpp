/*
 * Queues messages in two stages, a stream buffer and then a list of strings, and returns them in
 * arrival order. Append bypasses the stream buffer while the list holds anything, and Take turns
 * to the list only once the stream buffer is empty. m_overflowBytes must follow each change of the
 * list, because the limit check in Append relies on it.
 */
#include "HeldMessages.h"

#include <cstring>

CHeldMessages::CHeldMessages(std::size_t overflowLimit) : m_overflowLimit(overflowLimit)
{
    MessageStreamBufferInit(m_stream);
}

CHeldMessages::~CHeldMessages()
{
    MessageStreamBufferFree(m_stream);
}

int CHeldMessages::Append(const char* msg, int length)
{
    if (!msg || length <= 0)
        return HELD_APPEND_OK;
    // Once something overflowed, later messages queue behind it so that the order holds.
    if (m_overflow.empty() && MessageStreamBufferAppend(m_stream, msg, length) == MSB_APPEND_OK)
        return HELD_APPEND_OK;
    const auto size = static_cast<std::size_t>(length);
    if (m_overflowBytes + size > m_overflowLimit)
        return HELD_APPEND_OVER_LIMIT;
    m_overflow.emplace_back(msg, size);
    m_overflowBytes += size;
    return HELD_APPEND_OK;
}

int CHeldMessages::Take(char* out, int outSize, int* outLen)
{
    const int result = MessageStreamBufferTake(m_stream, out, outSize, outLen);
    if (result != MSB_TAKE_EMPTY || m_overflow.empty())
        return result;
    const std::string& next = m_overflow.front();
    // The terminator needs one byte more, so 100 bytes need an outSize of 101. A message that does
    // not fit is removed, so that it cannot block those behind it.
    if (!out || static_cast<int>(next.size()) >= outSize) {
        m_overflowBytes -= next.size();
        m_overflow.pop_front();
        return MSB_TAKE_MALFORMED;
    }
    std::memcpy(out, next.data(), next.size());
    out[next.size()] = '\0';
    if (outLen)
        *outLen = static_cast<int>(next.size());
    m_overflowBytes -= next.size();
    m_overflow.pop_front();
    return MSB_TAKE_OK;
}

void CHeldMessages::Clear()
{
    MessageStreamBufferFree(m_stream);
    MessageStreamBufferInit(m_stream);
    m_overflow.clear();
    m_overflowBytes = 0;
}
