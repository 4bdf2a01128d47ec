#pragma once

#include <cstdint>

struct UserRecord;

// The address of the user's direct UDP path, when the path is known to work; false otherwise.
bool UserDirectAddress(const UserRecord* user, std::uint32_t& address, int& port);
