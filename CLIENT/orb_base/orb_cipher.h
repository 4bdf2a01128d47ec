#pragma once
#include <cstdint>

// Packet cipher: mode 1 copies, mode 2 rotates every byte left by 2 bits, mode 3 is the connection
// cipher's XTEA block transform over 8-byte blocks (a short last block padded with zero bytes).
// The receiving side buffers raw bytes until they can be transformed back.

constexpr int ORB_CIPHER_KEY_LEN = 16;
constexpr int ORB_CIPHER_BUFFER = 20496;

struct orb_cipher {
    int32_t mode;
    unsigned char key[ORB_CIPHER_KEY_LEN];
    int32_t key_len;
    unsigned char* buffer; // ORB_CIPHER_BUFFER + 1 bytes
    int32_t fill;
    unsigned char buffer_key[ORB_CIPHER_KEY_LEN];
};

// Writes the first 16 lower-case hex digits of MD5(first 64 characters of a + first 64 of b) and a
// NUL; out holds size bytes, at least 17.
int orb_cipher_key(char* out, int size, const char* a, const char* b);
orb_cipher* orb_cipher_malloc(int mode, const void* key, int key_len);
int orb_cipher_reset(orb_cipher* c, int mode, const void* key, int key_len);
void orb_cipher_free(orb_cipher* c);
int orb_encipher(orb_cipher* c, void* out, int out_size, int* out_len, const void* in, int in_len);
int orb_cipher_input(orb_cipher* c, const void* bytes, int n);
int orb_cipher_get(orb_cipher* c, void* out, int out_size, int* out_len);
