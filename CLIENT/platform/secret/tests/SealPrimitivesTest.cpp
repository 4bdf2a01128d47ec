/*
 * Compares the key derivation and AES-GCM primitives with libcrypto's own results for the same
 * input, adds one published vector, and checks the refusals. Pattern makes repeatable input, and
 * the two Reference helpers compute the expected bytes through OpenSSL. The GCM test seals,
 * compares, opens again and then alters the context or single bytes to see the opening fail.
 * Random output has no expected value, so it is only checked for being different and not blank.
 */
#include "SealPrimitives.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Pattern(std::size_t size, unsigned char seed)
{
    Bytes bytes(size);
    // Adds 31 per index and keeps the low 8 bits: seed 7 gives 7, 38, 69 and so on, reaches 255 at
    // index 8 and wraps to 30 at index 9.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(seed + i * 31);
    return bytes;
}

Bytes ReferencePbkdf2(const std::string& secret, const Bytes& salt, int rounds, std::size_t size)
{
    Bytes out(size);
    EXPECT_EQ(PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()), salt.data(),
                                static_cast<int>(salt.size()), rounds, EVP_sha256(), static_cast<int>(size),
                                out.data()),
              1);
    return out;
}

// AES-256-GCM by the EVP layer: cipher text followed by the tag.
Bytes ReferenceSeal(const Bytes& key, const Bytes& nonce, const std::string& context, const Bytes& clear)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // GCM cipher text is exactly as long as the clear text, so the tag starts at clear.size().
    Bytes out(clear.size() + kGcmTagSize);
    int n = 0;
    EXPECT_EQ(EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()), 1);
    // A null output buffer makes EVP take these bytes as associated data, covered by the tag but
    // not encrypted. This has to come before the clear text.
    EXPECT_EQ(EVP_EncryptUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(context.data()),
                                static_cast<int>(context.size())),
              1);
    EXPECT_EQ(EVP_EncryptUpdate(ctx.get(), out.data(), &n, clear.data(), static_cast<int>(clear.size())), 1);
    // The final step writes no bytes in GCM, but it completes the tag, which cannot be read before
    // it.
    EXPECT_EQ(EVP_EncryptFinal_ex(ctx.get(), out.data() + n, &n), 1);
    EXPECT_EQ(
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagSize), out.data() + clear.size()),
        1);
    return out;
}

} // namespace

TEST(SealPrimitivesTest, Pbkdf2MatchesLibcryptoAndTheRfcVector)
{
    // Secrets of 64 and 65 bytes lie on either side of the HMAC-SHA-256 block size, above which
    // the secret is hashed first. Output sizes 7, 33 and 40 end in a partial 32-byte block, while
    // 64 takes two full ones.
    const struct {
        std::string secret;
        std::size_t saltSize;
        int rounds;
        std::size_t size;
    } cases[] = {
        {"", 16, 1, 32},
        {"password", 4, 2, 32},
        {"s3cret-pw", 16, 1000, 32},
        {std::string(64, 'k'), 16, 3, 40},
        {std::string(65, 'k'), 16, 3, 64},
        {std::string(200, 'x'), 0, 5, 7},
        {"中文口令", 16, 10, 33},
    };
    for (const auto& c : cases) {
        const Bytes salt = Pattern(c.saltSize, 7);
        Bytes out(c.size);
        ASSERT_TRUE(Pbkdf2Sha256(c.secret, salt.data(), salt.size(), c.rounds, out.data(), out.size()));
        EXPECT_EQ(out, ReferencePbkdf2(c.secret, salt, c.rounds, c.size)) << c.secret.size() << " " << c.rounds;
    }

    // RFC 7914, section 11: P = "passwd", S = "salt", c = 1, dkLen = 64 (first 16 bytes).
    const Bytes salt = {'s', 'a', 'l', 't'};
    // The first PBKDF2 block does not depend on the length asked for, so 16 bytes must equal the
    // start of the 64-byte vector.
    Bytes out(16);
    ASSERT_TRUE(Pbkdf2Sha256("passwd", salt.data(), salt.size(), 1, out.data(), out.size()));
    const Bytes expected = {0x55, 0xac, 0x04, 0x6e, 0x56, 0xe3, 0x08, 0x9f,
                            0xec, 0x16, 0x91, 0xc2, 0x25, 0x44, 0xb6, 0x05};
    EXPECT_EQ(out, expected);
    EXPECT_FALSE(Pbkdf2Sha256("passwd", salt.data(), salt.size(), 0, out.data(), out.size()));
}

TEST(SealPrimitivesTest, GcmMatchesLibcryptoAndRefusesAnyChange)
{
    const Bytes key = Pattern(kGcmKeySize, 1);
    const Bytes nonce = Pattern(kGcmNonceSize, 99);
    // The sizes lie around the 16-byte AES block, with an empty text and a longer one ending in a
    // partial block.
    for (const std::size_t size : {0, 1, 15, 16, 17, 100}) {
        for (const std::string context : {"", "vorlan-secret-v1"}) {
            const Bytes clear = Pattern(size, 42);
            Bytes sealed(size + kGcmTagSize);
            ASSERT_TRUE(
                GcmSeal({key.data(), nonce.data(), context}, clear.data(), size, sealed.data(), sealed.data() + size));
            EXPECT_EQ(sealed, ReferenceSeal(key, nonce, context, clear)) << size << " '" << context << "'";

            Bytes opened(size);
            ASSERT_TRUE(
                GcmOpen({key.data(), nonce.data(), context}, sealed.data(), size, opened.data(), sealed.data() + size));
            EXPECT_EQ(opened, clear);

            EXPECT_FALSE(
                GcmOpen({key.data(), nonce.data(), "other"}, sealed.data(), size, opened.data(), sealed.data() + size))
                << "another context";
            // Steps of 7 sample the cipher text and then the tag; with size 0 there are only tag
            // bytes to change.
            for (std::size_t flipped = 0; flipped < sealed.size(); flipped += 7) {
                Bytes changed = sealed;
                changed[flipped] ^= 0x01;
                // Filled with 0xee so that zeros found afterwards must have been written by the
                // refused GcmOpen.
                opened.assign(size, 0xee);
                EXPECT_FALSE(GcmOpen({key.data(), nonce.data(), context}, changed.data(), size, opened.data(),
                                     changed.data() + size))
                    << "byte " << flipped << " of " << size;
                EXPECT_EQ(opened, Bytes(size, 0)) << "a refused text is wiped";
            }
        }
    }
}

TEST(SealPrimitivesTest, RandomFillsEveryByteAfresh)
{
    Bytes first(4096);
    Bytes second(4096);
    ASSERT_TRUE(SealRandom(first.data(), first.size()));
    ASSERT_TRUE(SealRandom(second.data(), second.size()));
    EXPECT_NE(first, second);
    EXPECT_NE(first, Bytes(first.size(), 0));
    EXPECT_TRUE(SealRandom(nullptr, 0));
}
