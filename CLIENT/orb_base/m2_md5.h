#pragma once

#include <cstdint>

// MD5 message digest (RFC 1321).
struct m2_md5_ctx {
    uint32_t count[2]; // message length in bits, low word first
    uint32_t state[4];
    unsigned char buffer[64];
};

void m2_md5_init(m2_md5_ctx* context);
// n below 1 does nothing.
void m2_md5_update(m2_md5_ctx* context, const void* bytes, int n);
void m2_md5_final(m2_md5_ctx* context, unsigned char digest[16]);

// Digest of the NUL-ended text as 32 lower-case hex digits and a NUL; out holds 33 bytes.
void m2_md5_hex(char out[33], const char* text);
