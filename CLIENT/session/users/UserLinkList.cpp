/*
 * Adds, finds and removes link entries by uid in a list that may be null, in which case each
 * function does nothing.
 */
#include "UserLinkList.h"

#include <algorithm>

namespace {

UserLinkList::iterator FindEntry(UserLinkList& list, std::uint32_t uid)
{
    return std::find_if(list.begin(), list.end(), [uid](const auto& entry) { return entry->uid == uid; });
}

} // namespace

void SafeListAddTail(UserLinkList* list, std::unique_ptr<UserLinkEntry> item)
{
    // When the list is null, the item is freed on return, since the parameter owns it.
    if (list && item)
        list->push_back(std::move(item));
}

// The pointer stays the list's property and dies with its entry. No lock is taken here.
UserLinkEntry* FindListItemByKey(UserLinkList* list, std::uint32_t uid)
{
    if (!list)
        return nullptr;
    const auto it = FindEntry(*list, uid);
    return it == list->end() ? nullptr : it->get();
}

void RemoveUserLinkEntry(UserLinkList* list, std::uint32_t uid, std::mutex& lock)
{
    if (!list)
        return;
    // The lock covers both the search and the erase, so the found place cannot be removed in
    // between by another holder of the lock.
    std::lock_guard guard(lock);
    const auto it = FindEntry(*list, uid);
    if (it != list->end())
        list->erase(it);
}

void FreePtrList(UserLinkList* list)
{
    if (list)
        list->clear();
}
