#pragma once

#include <cstdint>

// Shows a user's presence in the contact tree.
class ITreeUserStatus {
public:
    // The user's status keyword and direct address as the tree shows them.
    virtual void UpdateTreeUser(std::uint32_t uid, const char* status, const char* uip) = 0;

protected:
    ~ITreeUserStatus() = default;
};
