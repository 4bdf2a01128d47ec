#pragma once

#include <cstdint>

// Commands of the invite submenu: 3234 + the entry's index; the move-to-group range lies elsewhere.
constexpr unsigned ID_INVITE_TO_CLUSTER_FIRST = 3234;
constexpr unsigned ID_INVITE_TO_CLUSTER_LAST = 3334;

// One entry of an invite submenu: command index (from 1), group ids, the user to invite.
struct ClusterInviteEntry {
    std::uint32_t index = 0;
    std::uint32_t majorId = 0;
    std::uint32_t minorId = 0;
    std::uint32_t uid = 0;
};
