#pragma once

#include <string>
#include <string_view>

// Turns a password into the stored form that only the same user can read back, and back again.
// The stored form is a text value of the settings store. The default seals with the user's secret key;
// without any protection no password is stored at all: never the clear text.
class PasswordProtection {
public:
    virtual ~PasswordProtection() = default;
    virtual bool Protect(std::string_view clear, std::string& stored) = 0;
    virtual bool Unprotect(std::string_view stored, std::string& clear) = 0;
};

// Installs the protection the settings use (not owned; nullptr removes it).
void SetPasswordProtection(PasswordProtection* protection);
PasswordProtection* GetPasswordProtection();
PasswordProtection* DefaultPasswordProtection();
