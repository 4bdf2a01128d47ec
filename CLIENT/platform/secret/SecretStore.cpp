/*
 * Turns a short secret into printable sealed text and back, with the key supplied by an
 * ISecretKeyStore. The overloads without a store go through a process-wide slot, which is filled
 * with the keychain-or-file store on first use unless another was set before. The output strings
 * are assigned only on success, so a failed call leaves the caller's text as it was. Keys are
 * copied into ScopedKey for one call and wiped on every return.
 */
#include "SecretStore.h"

#include "KeyFileStore.h"
#include "KeychainStore.h"

#include "SealPrimitives.h"

#include <QByteArray>

#include <cstring>
#include <optional>

namespace {

const char PREFIX[] = "v1:";
// sizeof counts the closing NUL, so the length is 4 - 1 = 3.
const std::size_t PREFIX_LEN = sizeof PREFIX - 1;
const int NONCE_LEN = static_cast<int>(kGcmNonceSize);
const int TAG_LEN = static_cast<int>(kGcmTagSize);
// Binds a sealed text to this use, so a blob sealed for something else under the same key is refused.
const std::string_view CONTEXT = "vorlan-secret-v1";

// Wipes the key when it goes out of scope.
struct ScopedKey {
    SecretKey key{};
    ~ScopedKey() { explicit_bzero(key.data(), key.size()); }
};

// Keychain when a session bus offers it, else the key file; the key is read once per process.
class CDefaultKeyStore : public ISecretKeyStore {
public:
    bool LoadOrCreateKey(SecretKey& key) override
    {
        if (!m_key) {
            SecretKey loaded{};
            CKeychainStore keychain;
            CKeyFileStore file(DefaultSecretKeyFile());
            // The file is tried both when there is no session bus and when the keychain fails. If
            // both fail nothing is remembered, and the next call tries again.
            const bool ok = (CKeychainStore::SessionBusPresent() && keychain.LoadOrCreateKey(loaded))
                || file.LoadOrCreateKey(loaded);
            if (!ok)
                return false;
            m_key = loaded;
            explicit_bzero(loaded.data(), loaded.size());
        }
        key = *m_key;
        return true;
    }

    ~CDefaultKeyStore() override
    {
        if (m_key)
            explicit_bzero(m_key->data(), m_key->size());
    }

private:
    std::optional<SecretKey> m_key;
};

// Both the getter and the setter reach the store through this one static, which is built on first
// call.
std::unique_ptr<ISecretKeyStore>& DefaultStoreSlot()
{
    static std::unique_ptr<ISecretKeyStore> store;
    return store;
}

} // namespace

bool ProtectSecret(ISecretKeyStore& store, std::string_view clear, std::string& sealed)
{
    ScopedKey k;
    if (!store.LoadOrCreateKey(k.key))
        return false;
    // One buffer holds nonce, cipher text and tag in a row. An 8-byte secret takes 12 + 8 + 16 =
    // 36 bytes, which is 48 Base64 characters, or 51 with the prefix.
    QByteArray blob(NONCE_LEN + static_cast<qsizetype>(clear.size()) + TAG_LEN, '\0');
    unsigned char* nonce = reinterpret_cast<unsigned char*>(blob.data());
    unsigned char* body = nonce + NONCE_LEN;
    unsigned char* tag = body + clear.size();
    // A fresh nonce for each call keeps it from repeating under the key, and makes the same secret
    // seal to a different text each time.
    if (!SealRandom(nonce, NONCE_LEN)
        || !GcmSeal({k.key.data(), nonce, CONTEXT}, reinterpret_cast<const unsigned char*>(clear.data()), clear.size(),
                    body, tag))
        return false;
    sealed = PREFIX;
    sealed += blob.toBase64().toStdString();
    return true;
}

bool UnprotectSecret(ISecretKeyStore& store, std::string_view sealed, std::string& clear)
{
    if (sealed.size() <= PREFIX_LEN || sealed.substr(0, PREFIX_LEN) != PREFIX)
        return false;
    // Strict decoding: a character outside the Base64 alphabet fails the call, where the default
    // would skip it.
    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray(sealed.data() + PREFIX_LEN, static_cast<qsizetype>(sealed.size() - PREFIX_LEN)),
        QByteArray::AbortOnBase64DecodingErrors);
    // Nonce and tag alone take 28 bytes; exactly 28 is valid and stands for an empty secret.
    if (!decoded || decoded.decoded.size() < NONCE_LEN + TAG_LEN)
        return false;
    QByteArray blob = decoded.decoded;
    // The reverse of the sum in ProtectSecret: 36 - 12 - 16 = 8. The check above keeps it from
    // going negative.
    const int bodyLen = static_cast<int>(blob.size()) - NONCE_LEN - TAG_LEN;
    unsigned char* nonce = reinterpret_cast<unsigned char*>(blob.data());
    unsigned char* body = nonce + NONCE_LEN;
    unsigned char* tag = body + bodyLen;

    ScopedKey k;
    if (!store.LoadOrCreateKey(k.key))
        return false;
    // Deciphered into a local string, so clear changes only after the tag has been found to match.
    std::string plain(static_cast<std::size_t>(bodyLen), '\0');
    if (!GcmOpen({k.key.data(), nonce, CONTEXT}, body, static_cast<std::size_t>(bodyLen),
                 reinterpret_cast<unsigned char*>(plain.data()), tag))
        return false;
    clear = std::move(plain);
    return true;
}

ISecretKeyStore& DefaultSecretKeyStore()
{
    std::unique_ptr<ISecretKeyStore>& slot = DefaultStoreSlot();
    if (!slot)
        slot = std::make_unique<CDefaultKeyStore>();
    return *slot;
}

void SetDefaultSecretKeyStore(std::unique_ptr<ISecretKeyStore> store)
{
    // Destroys the store that was set before, so references from DefaultSecretKeyStore must not be
    // kept across this call. A null pointer empties the slot, and the next use makes the default
    // store again.
    DefaultStoreSlot() = std::move(store);
}

bool ProtectSecret(std::string_view clear, std::string& sealed)
{
    return ProtectSecret(DefaultSecretKeyStore(), clear, sealed);
}

bool UnprotectSecret(std::string_view sealed, std::string& clear)
{
    return UnprotectSecret(DefaultSecretKeyStore(), sealed, clear);
}
