#pragma once

#include <cstdint>

// One entry of an invite submenu: command index (from 1), group ids, the user to invite.
struct ClusterInviteEntry {
    std::uint32_t index = 0;
    std::uint32_t majorId = 0;
    std::uint32_t minorId = 0;
    std::uint32_t uid = 0;
};
