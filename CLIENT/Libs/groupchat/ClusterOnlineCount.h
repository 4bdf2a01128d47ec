#pragma once

#include <cstdint>

struct ClusterRecord;

// Members of the group who are online (a presence other than "hide", "logout" or none), counting the user
// with the given uid as online too; 1 for a group without members, -1 without a group.
int CountOnlineMembers(const ClusterRecord* group, std::uint32_t uid);
