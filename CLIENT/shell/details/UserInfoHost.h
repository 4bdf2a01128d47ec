#pragma once

#include <cstdint>

struct ProfileValues;

// What a user detail window needs of the main window.
class IUserInfoHost {
public:
    virtual ~IUserInfoHost() = default;
    virtual std::uint32_t LoginUid() const = 0;
    // Asks the server for the user's current data; 1 when the request went out.
    virtual int RequestUserDetails(std::uint32_t uid) = 0;
    // Sends the signed-in user's profile ("MOD"); 1 when it went out.
    virtual int SendOwnProfile(const ProfileValues& profile) = 0;
    // Whether typed is the password the user signed in with.
    virtual bool IsLoginPassword(const char* typed) const = 0;
    // The server took the new password: it is held for the relogins and remembered as the user chose.
    virtual void AdoptNewPassword(const char* password) = 0;
    virtual void UserWindowClosed(std::uint32_t uid) = 0;
};
