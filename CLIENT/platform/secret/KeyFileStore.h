#pragma once

#include "SecretKeyStore.h"

#include <string>

// The key in a file that only its owner may read (0600, in a 0700 folder), made on first use.
class CKeyFileStore : public ISecretKeyStore {
public:
    explicit CKeyFileStore(std::string path);
    bool LoadOrCreateKey(SecretKey& key) override;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// $XDG_CONFIG_HOME/vorlan/secret.key, else ~/.config/vorlan/secret.key.
std::string DefaultSecretKeyFile();
