#pragma once

#include <cstdint>

// The server's refusal of a request to add a user who wants an authentication request first; the friend
// notice that asks for one takes it as its kind.
constexpr int NOTICE_KIND_AUTH_WANTED = 33;

// Asks the server to add a user to the contacts, and sends the verification text a user demands first.
class IContactAdder {
public:
    // kind as the protocol's ADD_KIND_*; 1 when the request went out.
    virtual int AddContact(std::uint32_t uid, int kind) = 0;
    virtual int SendVerification(std::uint32_t uid, const char* text) = 0;

protected:
    ~IContactAdder() = default;
};
