#pragma once

#include <openssl/evp.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace updatertest {

// A publisher's Ed25519 key pair made for one test: signs package files the way the publisher does (the
// 64 signature bytes in the file beside the package, named with ".sig" added).
class UpdateSigner {
public:
    UpdateSigner()
    {
        const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
        EVP_PKEY* key = nullptr;
        if (context && EVP_PKEY_keygen_init(context.get()) == 1)
            EVP_PKEY_keygen(context.get(), &key);
        m_key.reset(key);
    }

    // The public key as the settings file holds it: 64 hex digits.
    std::string PublicKeyHex() const
    {
        unsigned char raw[32] = {};
        size_t size = sizeof raw;
        EVP_PKEY_get_raw_public_key(m_key.get(), raw, &size);
        static const char digits[] = "0123456789abcdef";
        std::string hex;
        for (unsigned char byte : raw) {
            hex += digits[byte >> 4];
            hex += digits[byte & 15];
        }
        return hex;
    }

    std::vector<unsigned char> Signature(const std::string& file) const
    {
        std::ifstream in(file, std::ios::binary);
        const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        std::vector<unsigned char> signature(64);
        size_t size = signature.size();
        if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) != 1 ||
            EVP_DigestSign(context.get(), signature.data(), &size, data.data(), data.size()) != 1)
            signature.clear();
        return signature;
    }

    // Writes the signature file beside file.
    void Sign(const std::string& file) const
    {
        const std::vector<unsigned char> signature = Signature(file);
        std::ofstream(file + ".sig", std::ios::binary)
            .write(reinterpret_cast<const char*>(signature.data()), static_cast<std::streamsize>(signature.size()));
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key{nullptr, &EVP_PKEY_free};
};

} // namespace updatertest
