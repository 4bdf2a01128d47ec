#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The machine-wide "login" list (store uid 0): one entry per user who signed in on this computer,
// whose text is the server's reply with that user's own information.

struct LoginListEntry {
    std::uint32_t uid = 0;
    // The entry's "username", empty when it has none.
    std::string name;
};

// Appends every entry of the list in stored order; false when the list has no entry or the store
// cannot be opened.
bool ReadLoginList(std::vector<LoginListEntry>* out);

// Puts the text under the uid, replacing the uid's earlier entry.
bool StoreLoginListEntry(std::uint32_t uid, const char* text);
