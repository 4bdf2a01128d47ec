// The block-level AES and SHA-256 functions are deprecated in favour of EVP; see the header for why
// they are used here.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "SealPrimitives.h"

#include <openssl/aes.h>
#include <openssl/crypto.h>
#include <openssl/modes.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

#include <sys/random.h>

namespace {

using Digest = std::array<unsigned char, SHA256_DIGEST_LENGTH>;

// HMAC-SHA-256 with the key's inner and outer pads hashed once, so that each of PBKDF2's rounds hashes
// only its own bytes.
class CHmacSha256 {
public:
    explicit CHmacSha256(std::string_view key)
    {
        std::array<unsigned char, SHA256_CBLOCK> pad{};
        if (key.size() > pad.size()) {
            SHA256_CTX hashed;
            SHA256_Init(&hashed);
            SHA256_Update(&hashed, key.data(), key.size());
            SHA256_Final(pad.data(), &hashed);
        } else {
            std::copy(key.begin(), key.end(), pad.begin());
        }
        Start(m_inner, pad, 0x36);
        Start(m_outer, pad, 0x5c);
        OPENSSL_cleanse(pad.data(), pad.size());
    }
    ~CHmacSha256()
    {
        OPENSSL_cleanse(&m_inner, sizeof m_inner);
        OPENSSL_cleanse(&m_outer, sizeof m_outer);
    }
    CHmacSha256(const CHmacSha256&) = delete;
    CHmacSha256& operator=(const CHmacSha256&) = delete;

    // The code of first followed by second.
    void Mac(const unsigned char* first, std::size_t firstSize, const unsigned char* second, std::size_t secondSize,
             Digest& out) const
    {
        SHA256_CTX c = m_inner;
        SHA256_Update(&c, first, firstSize);
        SHA256_Update(&c, second, secondSize);
        SHA256_Final(out.data(), &c);
        c = m_outer;
        SHA256_Update(&c, out.data(), out.size());
        SHA256_Final(out.data(), &c);
        OPENSSL_cleanse(&c, sizeof c);
    }

private:
    static void Start(SHA256_CTX& c, std::array<unsigned char, SHA256_CBLOCK> pad, unsigned char mask)
    {
        for (unsigned char& b : pad)
            b ^= mask;
        SHA256_Init(&c);
        SHA256_Update(&c, pad.data(), pad.size());
        OPENSSL_cleanse(pad.data(), pad.size());
    }

    SHA256_CTX m_inner;
    SHA256_CTX m_outer;
};

void AesBlock(const unsigned char in[16], unsigned char out[16], const void* key)
{
    AES_encrypt(in, out, static_cast<const AES_KEY*>(key));
}

// The AES key schedule and the GCM state over it, both wiped when they go.
class CGcm {
public:
    explicit CGcm(const GcmSetting& setting)
    {
        if (AES_set_encrypt_key(setting.key, static_cast<int>(kGcmKeySize * 8), &m_key) != 0)
            return;
        m_gcm.reset(CRYPTO_gcm128_new(&m_key, AesBlock));
        if (!m_gcm)
            return;
        CRYPTO_gcm128_setiv(m_gcm.get(), setting.nonce, kGcmNonceSize);
        const auto* context = reinterpret_cast<const unsigned char*>(setting.context.data());
        if (CRYPTO_gcm128_aad(m_gcm.get(), context, setting.context.size()) != 0)
            m_gcm.reset();
    }
    ~CGcm() { OPENSSL_cleanse(&m_key, sizeof m_key); }
    CGcm(const CGcm&) = delete;
    CGcm& operator=(const CGcm&) = delete;

    GCM128_CONTEXT* get() const { return m_gcm.get(); }

private:
    AES_KEY m_key{};
    std::unique_ptr<GCM128_CONTEXT, decltype(&CRYPTO_gcm128_release)> m_gcm{nullptr, &CRYPTO_gcm128_release};
};

} // namespace

bool SealRandom(unsigned char* out, std::size_t size)
{
    while (size > 0) {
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
    if (rounds < 1)
        return false;
    const CHmacSha256 hmac(secret);
    Digest u{};
    Digest sum{};
    for (std::uint32_t block = 1; outSize > 0; ++block) {
        const unsigned char index[4] = {static_cast<unsigned char>(block >> 24),
                                        static_cast<unsigned char>(block >> 16), static_cast<unsigned char>(block >> 8),
                                        static_cast<unsigned char>(block)};
        hmac.Mac(salt, saltSize, index, sizeof index, u);
        sum = u;
        for (int round = 1; round < rounds; ++round) {
            hmac.Mac(u.data(), u.size(), nullptr, 0, u);
            for (std::size_t i = 0; i < sum.size(); ++i)
                sum[i] ^= u[i];
        }
        const std::size_t taken = std::min(outSize, sum.size());
        std::copy_n(sum.begin(), taken, out);
        out += taken;
        outSize -= taken;
    }
    OPENSSL_cleanse(u.data(), u.size());
    OPENSSL_cleanse(sum.data(), sum.size());
    return true;
}

bool GcmSeal(const GcmSetting& setting, const unsigned char* in, std::size_t size, unsigned char* out,
             unsigned char* tag)
{
    const CGcm gcm(setting);
    if (!gcm.get() || CRYPTO_gcm128_encrypt(gcm.get(), in, out, size) != 0)
        return false;
    CRYPTO_gcm128_tag(gcm.get(), tag, kGcmTagSize);
    return true;
}

bool GcmOpen(const GcmSetting& setting, const unsigned char* in, std::size_t size, unsigned char* out,
             const unsigned char* tag)
{
    const CGcm gcm(setting);
    if (gcm.get() && CRYPTO_gcm128_decrypt(gcm.get(), in, out, size) == 0
        && CRYPTO_gcm128_finish(gcm.get(), tag, kGcmTagSize) == 0)
        return true;
    OPENSSL_cleanse(out, size);
    return false;
}
