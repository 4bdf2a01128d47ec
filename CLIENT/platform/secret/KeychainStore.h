#pragma once

#include "SecretKeyStore.h"

// The key as an entry of the desktop's Secret Service, reached through QtKeychain.
class CKeychainStore : public ISecretKeyStore {
public:
    bool LoadOrCreateKey(SecretKey& key) override;

    // A session bus is there and the program runs a Qt application to talk to it.
    static bool SessionBusPresent();
};
