/*
 * Holds one process-wide pointer to the password protection in use; it starts at the secret-key
 * one, and callers can swap or clear it.
 */
#include "PasswordProtection.h"

#include "SecretStore.h"

#include <atomic>

namespace {

// Seals with the user's secret key (Secret Service or the per-user key file).
class SecretProtection : public PasswordProtection {
public:
    bool Protect(std::string_view clear, std::string& stored) override { return ProtectSecret(clear, stored); }
    bool Unprotect(std::string_view stored, std::string& clear) override { return UnprotectSecret(stored, clear); }
};

SecretProtection g_secretProtection;
// Only the pointer is atomic: a replaced object must outlive callers that already fetched it.
std::atomic<PasswordProtection*> g_protection{&g_secretProtection};

} // namespace

void SetPasswordProtection(PasswordProtection* protection)
{
    g_protection = protection;
}

PasswordProtection* GetPasswordProtection()
{
    return g_protection;
}

PasswordProtection* DefaultPasswordProtection()
{
    return &g_secretProtection;
}
