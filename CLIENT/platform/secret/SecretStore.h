#pragma once

#include "SecretKeyStore.h"

#include <memory>
#include <string>
#include <string_view>

// Seals short secrets (the remembered password) for the signed-in user with AES-256-GCM. The sealed
// form is printable text; the clear text is never written anywhere. The key comes from the Secret
// Service when a session bus offers it, else from a per-user key file.

// Sealed text: "v1:" followed by Base64 of nonce (12 bytes), cipher text and tag (16 bytes).
bool ProtectSecret(ISecretKeyStore& store, std::string_view clear, std::string& sealed);
// False for anything that was not sealed with this store's key, or was changed since.
bool UnprotectSecret(ISecretKeyStore& store, std::string_view sealed, std::string& clear);

// The same with the process's key store.
bool ProtectSecret(std::string_view clear, std::string& sealed);
bool UnprotectSecret(std::string_view sealed, std::string& clear);

// The process's key store, chosen on first use; tests put their own in place.
ISecretKeyStore& DefaultSecretKeyStore();
void SetDefaultSecretKeyStore(std::unique_ptr<ISecretKeyStore> store);
