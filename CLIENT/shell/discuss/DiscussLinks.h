#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

class QWidget;
struct UserRecord;

// What the discussions reach outside their own windows, each given by the window that holds them.
struct DiscussLinks {
    // Whether the user is signed in: nothing is started or joined without it.
    std::function<bool()> online;
    // A sender in no list, listed among the strangers; null when none could be listed.
    std::function<UserRecord*(std::uint32_t uid)> addStranger;
    // Asks the user whom to invite, at most limit accounts besides members; empty when he cancels.
    std::function<std::vector<std::uint32_t>(QWidget* parent, int limit, std::set<std::uint32_t> members)>
        chooseInvitees;
    std::function<void()> openOwnDetails;
    std::function<void(const UserRecord& user)> openUserDetails;
};
