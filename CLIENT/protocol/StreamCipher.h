#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// One direction of a server connection's transformation: mode 0 copies, mode 1 rotates every byte by
// 2 bits, mode 2 is XTEA (32 cycles) over independent 8-byte blocks, the last block padded with line
// feeds. The receiving side buffers raw bytes until whole blocks can be deciphered.
// Functions return 1 on success and 0 on failure; every output comes with its capacity.

constexpr int CIPHER_MODE_NONE = -1;
constexpr int CIPHER_MODE_PLAIN = 0;
constexpr int CIPHER_MODE_OFFSET = 1;
constexpr int CIPHER_MODE_TEA = 2;

constexpr int CIPHER_KEY_TEXT_LEN = 16;
constexpr int CIPHER_KEY_TEXT_SIZE = CIPHER_KEY_TEXT_LEN + 1;
constexpr int CIPHER_BLOCK_SIZE = 8;
constexpr int STREAM_CIPHER_BUFFER_SIZE = 20480;
// Text A and text B of the key derivation are cut to these lengths.
constexpr int CIPHER_KEY_TEXT_A_MAX = 64;
constexpr int CIPHER_KEY_TEXT_B_MAX = 20;

struct StreamCipher {
    std::unique_ptr<char[]> buffer; // received bytes not yet deciphered
    int buffered = 0;
    char keyText[CIPHER_KEY_TEXT_SIZE] = {};
};

// Allocates the buffer and copies the key text (1 to 16 characters, zero-padded).
int StreamCipherInit(StreamCipher& cipher, const char* keyText);
// Appends received bytes; fails, keeping nothing, when the buffer would exceed 20480 bytes.
int StreamCipherInput(StreamCipher& cipher, const char* bytes, int count);
// Move buffered bytes out (as many as fit outSize); fail when nothing is buffered.
int StreamCipherTakePlain(StreamCipher& cipher, char* out, int outSize, int* outCount);
int StreamCipherTakeRotated(StreamCipher& cipher, char* out, int outSize, int* outCount);
// Deciphers whole blocks and keeps the 0 to 7 bytes behind them; fails below 4 buffered bytes and
// reports 0 bytes for 4 to 7.
int StreamCipherTakeTea(StreamCipher& cipher, char* out, int outSize, int* outCount);
void StreamCipherFree(StreamCipher& cipher);

// Sending: out must hold count bytes (mode 0, 1) or count rounded up to 8 (mode 2).
int StreamCipherCopy(char* out, int outSize, int* outCount, const char* in, int count);
int StreamCipherRotateEncode(char* out, int outSize, int* outCount, const char* in, int count, const char* keyText);
int StreamCipherTeaEncode(char* out, int outSize, int* outCount, const char* in, int count, const char* keyText);

// Key text: the first 16 lower-case hex digits of MD5(first 64 characters of A + first 20 of B).
// keyOut holds at least 17 bytes.
int StreamCipherMakeKey(char* keyOut, std::size_t keyOutSize, const char* textA, const char* textB);

// The XTEA block functions (little-endian words; key words from the 16 key bytes, little-endian).
void XteaEncipherBlock(const std::uint32_t key[4], unsigned char block[CIPHER_BLOCK_SIZE]);
void XteaDecipherBlock(const std::uint32_t key[4], unsigned char block[CIPHER_BLOCK_SIZE]);
void XteaKeyFromText(const char* keyText, std::uint32_t key[4]);

// The middle 16 (9th to 24th) of the 32 lower-case hex digits of the text's MD5, zero-terminated;
// out holds at least 17 bytes.
int Md5HexDigest(char* out, std::size_t outSize, const char* text);
