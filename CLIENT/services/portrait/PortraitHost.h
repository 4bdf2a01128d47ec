#pragma once

#include <QString>

#include <cstdint>
#include <string>

// What the portrait exchange needs of the main window: the session, the user lists, the server
// connection, the file relay and the places that show portraits.
class IPortraitHost {
public:
    virtual ~IPortraitHost() = default;
    virtual bool IsLoggedIn() const = 0;
    // The user is in one of the signed-in user's lists.
    virtual bool KnowsUser(std::uint32_t uid) const = 0;
    // 1 when the text went out on the main connection.
    virtual int SendToServer(const char* text) = 0;
    virtual std::string RelayHost() const = 0;
    virtual int RelayPort() const = 0;
    // Every window that shows the user's portrait shows the picture at path from now on.
    virtual void RefreshUserPortrait(std::uint32_t uid, const QString& path) = 0;
};
