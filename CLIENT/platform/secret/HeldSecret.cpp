/*
 * Keeps a secret in memory in two forms: sealed text that can be opened again, and a salted
 * verifier that can only be compared. Hold fills both, Matches uses the verifier alone, and Use
 * unseals for the length of one callback. All instances in the process share one random key, which
 * is not saved, so sealed text from here can't be opened after a restart.
 */
#include "HeldSecret.h"

#include "SealPrimitives.h"
#include "SecretStore.h"

#include <nettle/memops.h>

#include <cstring>
#include <optional>

namespace {

// Rounds of the verifier's stretching: cheap for one check, costly for guessing from a memory image.
constexpr int kRounds = 20000;

// A key made at random on first use that lives only as long as the process.
class CProcessKeyStore : public ISecretKeyStore {
public:
    bool LoadOrCreateKey(SecretKey& key) override
    {
        if (!m_key) {
            SecretKey made{};
            if (!SealRandom(made.data(), made.size()))
                return false;
            // The key is stored only once it is fully random, then the local copy is wiped; a
            // failure leaves m_key unset and the next call tries again.
            m_key = made;
            explicit_bzero(made.data(), made.size());
        }
        key = *m_key;
        return true;
    }
    ~CProcessKeyStore() override
    {
        if (m_key)
            explicit_bzero(m_key->data(), m_key->size());
    }

private:
    std::optional<SecretKey> m_key;
};

CProcessKeyStore& ProcessKeys()
{
    static CProcessKeyStore store;
    return store;
}

// Wipes before clearing, because clear() alone would leave the characters in the buffer.
void Wipe(std::string& text)
{
    if (!text.empty())
        explicit_bzero(text.data(), text.size());
    text.clear();
}

} // namespace

CHeldSecret::~CHeldSecret()
{
    Clear();
}

bool CHeldSecret::Derive(std::string_view clear, const std::array<unsigned char, kSaltSize>& salt, Verifier& out)
{
    return Pbkdf2Sha256(clear, salt.data(), salt.size(), kRounds, out.data(), out.size());
}

bool CHeldSecret::Hold(std::string_view clear)
{
    Clear();
    // Salt, verifier and sealed text must all succeed; a failure in any of them falls back to the
    // empty state. An empty secret still counts as held, since its sealed text begins with a
    // prefix.
    if (!SealRandom(m_salt.data(), m_salt.size()) || !Derive(clear, m_salt, m_verifier)
        || !ProtectSecret(ProcessKeys(), clear, m_sealed)) {
        Clear();
        return false;
    }
    return true;
}

void CHeldSecret::Clear()
{
    m_sealed.clear();
    explicit_bzero(m_salt.data(), m_salt.size());
    explicit_bzero(m_verifier.data(), m_verifier.size());
}

bool CHeldSecret::Matches(std::string_view typed) const
{
    Verifier derived{};
    if (Empty() || !Derive(typed, m_salt, derived))
        return false;
    // The comparison takes the same time wherever the bytes differ, so timing tells nothing about
    // how much matched.
    const bool same = memeql_sec(derived.data(), m_verifier.data(), derived.size()) != 0;
    explicit_bzero(derived.data(), derived.size());
    return same;
}

bool CHeldSecret::Use(const std::function<void(const char*, std::size_t)>& use) const
{
    std::string clear;
    if (Empty() || !UnprotectSecret(ProcessKeys(), m_sealed, clear)) {
        Wipe(clear);
        return false;
    }
    // The pointer is valid only inside the callback, as the buffer is wiped right after; a
    // callback that needs the text longer must copy it.
    use(clear.c_str(), clear.size());
    Wipe(clear);
    return true;
}
