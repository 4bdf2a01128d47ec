/*
 * Wraps the kernel's random source and nettle's PBKDF2 and AES-256-GCM behind plain byte-pointer
 * calls. Sealing and opening both set up a CGcm with key, nonce and context, run the text through
 * it and then take the tag. Opening compares that tag with the given one and hands out text only
 * when they agree.
 */
#include "SealPrimitives.h"

#include <nettle/gcm.h>
#include <nettle/memops.h>
#include <nettle/pbkdf2.h>

#include <cerrno>
#include <cstring>

#include <sys/random.h>

namespace {

// The AES key schedule and the GCM state over it, wiped when they go.
class CGcm {
public:
    explicit CGcm(const GcmSetting& setting)
    {
        gcm_aes256_set_key(&m_ctx, setting.key);
        gcm_aes256_set_iv(&m_ctx, kGcmNonceSize, setting.nonce);
        // The context must go in after the nonce and before any text. It is not enciphered but
        // counts towards the tag, so opening with another context fails.
        gcm_aes256_update(&m_ctx, setting.context.size(), reinterpret_cast<const uint8_t*>(setting.context.data()));
    }
    ~CGcm() { explicit_bzero(&m_ctx, sizeof m_ctx); }
    CGcm(const CGcm&) = delete;
    CGcm& operator=(const CGcm&) = delete;

    gcm_aes256_ctx* get() { return &m_ctx; }

private:
    gcm_aes256_ctx m_ctx{};
};

} // namespace

bool SealRandom(unsigned char* out, std::size_t size)
{
    while (size > 0) {
        // getrandom may be interrupted or return fewer bytes than asked, so the loop continues
        // from where it stopped.
        const ssize_t n = ::getrandom(out, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool Pbkdf2Sha256(std::string_view secret, const unsigned char* salt, std::size_t saltSize, int rounds,
                  unsigned char* out, std::size_t outSize)
{
    // Checked while still signed: -1 cast to unsigned would ask for 4294967295 rounds.
    if (rounds < 1)
        return false;
    pbkdf2_hmac_sha256(secret.size(), reinterpret_cast<const uint8_t*>(secret.data()), static_cast<unsigned>(rounds),
                       saltSize, salt, outSize, out);
    return true;
}

// out needs room for size bytes, as GCM doesn't pad. A nonce must not be used twice under the same
// key, or the cipher's protection breaks down.
bool GcmSeal(const GcmSetting& setting, const unsigned char* in, std::size_t size, unsigned char* out,
             unsigned char* tag)
{
    CGcm gcm(setting);
    gcm_aes256_encrypt(gcm.get(), size, out, in);
    gcm_aes256_digest(gcm.get(), kGcmTagSize, tag);
    return true;
}

bool GcmOpen(const GcmSetting& setting, const unsigned char* in, std::size_t size, unsigned char* out,
             const unsigned char* tag)
{
    CGcm gcm(setting);
    gcm_aes256_decrypt(gcm.get(), size, out, in);
    unsigned char computed[kGcmTagSize];
    gcm_aes256_digest(gcm.get(), kGcmTagSize, computed);
    const bool holds = memeql_sec(computed, tag, kGcmTagSize) != 0;
    explicit_bzero(computed, sizeof computed);
    // The text was deciphered before the tag could be checked, so what has been written to out is
    // wiped on a mismatch.
    if (!holds && size > 0)
        explicit_bzero(out, size);
    return holds;
}
