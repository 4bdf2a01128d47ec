#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

// A secret the program must use again later (the login password for the relogins) without keeping it in the
// clear: it is held sealed under a key that exists only in this process, and checked against a salted,
// stretched verifier, so that comparing a typed secret never unseals it.
class CHeldSecret {
public:
    CHeldSecret() = default;
    ~CHeldSecret();
    CHeldSecret(const CHeldSecret&) = delete;
    CHeldSecret& operator=(const CHeldSecret&) = delete;

    // Replaces what is held; false (and nothing held) when it cannot be sealed.
    bool Hold(std::string_view clear);
    void Clear();
    bool Empty() const { return m_sealed.empty(); }
    // Whether typed is the held secret; false when nothing is held.
    bool Matches(std::string_view typed) const;
    // Hands the clear secret to use for the duration of the call and wipes it after; false when nothing is held.
    bool Use(const std::function<void(const char* clear, std::size_t length)>& use) const;

private:
    static constexpr std::size_t kSaltSize = 16;
    static constexpr std::size_t kVerifierSize = 32;
    using Verifier = std::array<unsigned char, kVerifierSize>;
    static bool Derive(std::string_view clear, const std::array<unsigned char, kSaltSize>& salt, Verifier& out);

    std::string m_sealed;
    std::array<unsigned char, kSaltSize> m_salt{};
    Verifier m_verifier{};
};
