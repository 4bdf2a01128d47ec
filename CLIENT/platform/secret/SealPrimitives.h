#pragma once

#include <cstddef>
#include <string_view>

// The primitives that seal stored and held secrets, from nettle: libcrypto costs the program 1.5 MB
// resident just by being loaded, nettle a small part of that.

constexpr std::size_t kGcmKeySize = 32;
constexpr std::size_t kGcmNonceSize = 12;
constexpr std::size_t kGcmTagSize = 16;

// Fills out from the kernel's random source; false if it cannot.
bool SealRandom(unsigned char* out, std::size_t size);

// PBKDF2 with HMAC-SHA-256 (RFC 8018); false for fewer than one round.
bool Pbkdf2Sha256(std::string_view secret, const unsigned char* salt, std::size_t saltSize, int rounds,
                  unsigned char* out, std::size_t outSize);

// AES-256-GCM: the key (kGcmKeySize), nonce (kGcmNonceSize) and the additional data bound to the text.
struct GcmSetting {
    const unsigned char* key;
    const unsigned char* nonce;
    std::string_view context;
};

// Enciphers size bytes from in to out and writes the tag (kGcmTagSize).
bool GcmSeal(const GcmSetting& setting, const unsigned char* in, std::size_t size, unsigned char* out,
             unsigned char* tag);
// Deciphers; false when the tag does not match, and out is wiped then.
bool GcmOpen(const GcmSetting& setting, const unsigned char* in, std::size_t size, unsigned char* out,
             const unsigned char* tag);
