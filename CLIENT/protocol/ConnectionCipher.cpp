/*
 * Ties one connection's ciphering to its message framing. Received bytes go through
 * ConnectionCipherInput into the cipher, ConnectionCipherDecode moves what it can decipher into
 * the message buffer, and ConnectionCipherTake hands out whole messages, so a receiver calls them
 * in that order. Sending uses just the mode and the stored key text and leaves the receiving state
 * alone.
 */
#include "ConnectionCipher.h"

#include <cstring>
#include <new>

namespace {

bool IsKnownMode(int mode)
{
    return mode == CIPHER_MODE_PLAIN || mode == CIPHER_MODE_OFFSET || mode == CIPHER_MODE_TEA;
}

} // namespace

int ConnectionCipherCreate(ConnectionCipherSlot& slot, int mode, const char* keyText)
{
    // Emptying the slot first means that a failure below leaves no cipher rather than the previous
    // one.
    slot.reset();
    if (!IsKnownMode(mode))
        return 0;
    std::unique_ptr<ConnectionCipher> channel(new (std::nothrow) ConnectionCipher);
    if (!channel)
        return 0;
    if (!StreamCipherInit(channel->cipher, keyText) || !MessageStreamBufferInit(channel->messages))
        return 0;
    channel->mode = mode;
    // Encoding uses this copy, taken after StreamCipherInit so that both directions work from the
    // key text the cipher holds.
    std::memcpy(channel->keyText, channel->cipher.keyText, sizeof channel->keyText);
    slot = std::move(channel);
    return 1;
}

void ConnectionCipherFree(ConnectionCipherSlot& slot)
{
    slot.reset();
}

int ConnectionCipherEncode(ConnectionCipherSlot& slot, char* out, int outSize, int* outCount, const char* msg,
                           int count)
{
    if (!slot || !out || outSize < 1 || count < 0)
        return 0;
    int n = 0;
    int ok = 0;
    switch (slot->mode) {
    case CIPHER_MODE_PLAIN:
        // One byte is held back for the terminator: with outSize 17 the cipher may write 16, so
        // out[n] stays inside out.
        ok = StreamCipherCopy(out, outSize - 1, &n, msg, count);
        break;
    case CIPHER_MODE_OFFSET:
        ok = StreamCipherRotateEncode(out, outSize - 1, &n, msg, count, slot->keyText);
        break;
    default:
        ok = StreamCipherTeaEncode(out, outSize - 1, &n, msg, count, slot->keyText);
        break;
    }
    if (!ok)
        return 0;
    out[n] = '\0';
    if (outCount)
        *outCount = n;
    return 1;
}

int ConnectionCipherInput(ConnectionCipherSlot& slot, const char* bytes, int count)
{
    return slot ? StreamCipherInput(slot->cipher, bytes, count) : 0;
}

int ConnectionCipherDecode(ConnectionCipherSlot& slot, char* out, int outSize, int* outCount)
{
    if (!slot || !out || outSize < 1)
        return 0;
    int n = 0;
    int ok = 0;
    switch (slot->mode) {
    case CIPHER_MODE_PLAIN:
        ok = StreamCipherTakePlain(slot->cipher, out, outSize - 1, &n);
        break;
    case CIPHER_MODE_OFFSET:
        ok = StreamCipherTakeRotated(slot->cipher, out, outSize - 1, &n);
        break;
    default:
        ok = StreamCipherTakeTea(slot->cipher, out, outSize - 1, &n);
        break;
    }
    if (!ok)
        return 0;
    out[n] = '\0';
    if (outCount)
        *outCount = n;
    // By now the bytes have left the cipher and outCount is set, even when the append fails.
    return MessageStreamBufferAppend(slot->messages, out, n) == MSB_APPEND_OK ? 1 : 0;
}

int ConnectionCipherTake(ConnectionCipherSlot& slot, char* out, int outSize, int* outCount)
{
    if (!slot)
        return 0;
    const int r = MessageStreamBufferTake(slot->messages, out, outSize, outCount);
    if (r == MSB_TAKE_OK)
        return 1;
    // An incomplete message also ends in 0, but without this reset, so later bytes can complete
    // it.
    if (r == MSB_TAKE_MALFORMED) {
        MessageStreamBufferFree(slot->messages);
        MessageStreamBufferInit(slot->messages);
    }
    return 0;
}

int ConnectionCipherMakeKey(char* keyOut, std::size_t keyOutSize, int mode, const char* textA, const char* textB)
{
    if (!IsKnownMode(mode))
        return 0;
    return StreamCipherMakeKey(keyOut, keyOutSize, textA, textB);
}
