#pragma once

#include <array>

// Where the key that seals stored secrets is kept.
using SecretKey = std::array<unsigned char, 32>;

class ISecretKeyStore {
public:
    virtual ~ISecretKeyStore() = default;
    // The key, made and saved on first use; false when no key can be had from this store.
    virtual bool LoadOrCreateKey(SecretKey& key) = 0;
};
