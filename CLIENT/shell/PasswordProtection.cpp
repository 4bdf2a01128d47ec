/*
 * Holds one program-wide pointer, null until set, in an atomic so threads can exchange it without
 * a lock; the object itself is not owned.
 */
#include "PasswordProtection.h"

#include <atomic>

namespace {

std::atomic<PasswordProtection*> g_protection{nullptr};

} // namespace

void SetPasswordProtection(PasswordProtection* protection)
{
    g_protection = protection;
}

PasswordProtection* GetPasswordProtection()
{
    return g_protection;
}
