#pragma once

struct UserRecord;

// The user detail windows, one per user.
class IUserDetailWindows {
public:
    // Shows the user's details to read, in the window made for the user when none is open.
    virtual void ViewUserDetails(const UserRecord& user) = 0;

protected:
    ~IUserDetailWindows() = default;
};
