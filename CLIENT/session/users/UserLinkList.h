#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

// The main window's user link entries: one per user who went offline or hidden, with the tick count of
// that moment. The list owns its entries.
struct UserLinkEntry {
    std::uint32_t uid = 0;
    std::uint32_t tick = 0;
};
using UserLinkList = std::list<std::unique_ptr<UserLinkEntry>>;

// Appends item when both list and item are there.
void SafeListAddTail(UserLinkList* list, std::unique_ptr<UserLinkEntry> item);
// The first entry from the head with the uid; null for a null or empty list or no match.
UserLinkEntry* FindListItemByKey(UserLinkList* list, std::uint32_t uid);
// Under lock (the peer services' lock, under which entries are also added): removes and frees the first
// entry with the uid.
void RemoveUserLinkEntry(UserLinkList* list, std::uint32_t uid, std::mutex& lock);
// Frees every entry and empties the list.
void FreePtrList(UserLinkList* list);
