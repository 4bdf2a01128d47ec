#pragma once

#include "MessageStreamBuffer.h"
#include "StreamCipher.h"

#include <memory>

// A connection's cipher channel: the receiving StreamCipher paired with the MessageStreamBuffer that
// collects the deciphered stream. A connection holds it in a slot; an empty slot is "no cipher".
struct ConnectionCipher {
    int mode = CIPHER_MODE_NONE;
    char keyText[CIPHER_KEY_TEXT_SIZE] = {};
    StreamCipher cipher;
    MessageStreamBuffer messages;
};

using ConnectionCipherSlot = std::unique_ptr<ConnectionCipher>;

// Replaces whatever the slot held by a new channel; 0 (slot left empty) for a mode other than 0, 1, 2,
// a bad key text or no memory.
int ConnectionCipherCreate(ConnectionCipherSlot& slot, int mode, const char* keyText);
void ConnectionCipherFree(ConnectionCipherSlot& slot);

// Enciphers one outgoing message into out and zero-terminates it; out holds the count rounded up to
// 8 plus 1. An empty message gives an empty output. 0 for an empty slot or a too small output.
int ConnectionCipherEncode(ConnectionCipherSlot& slot, char* out, int outSize, int* outCount, const char* msg,
                           int count);

// Feeds received bytes in; 0 when more than 20480 would wait (the bytes are not kept).
int ConnectionCipherInput(ConnectionCipherSlot& slot, const char* bytes, int count);

// Deciphers what can be deciphered into out (zero-terminated) and appends it to the message buffer;
// 1 when bytes were taken and appended, 0 when nothing could be taken or the append failed.
int ConnectionCipherDecode(ConnectionCipherSlot& slot, char* out, int outSize, int* outCount);

// Takes the next whole message (zero-terminated); 0 when none is complete. Malformed data resets the
// message buffer, dropping every deciphered byte that waits there.
int ConnectionCipherTake(ConnectionCipherSlot& slot, char* out, int outSize, int* outCount);

// The key text for modes 0, 1 and 2; nothing is written for any other mode (returns 0).
int ConnectionCipherMakeKey(char* keyOut, std::size_t keyOutSize, int mode, const char* textA, const char* textB);
