/*
 * Lookups and removal by linear scan over lists that own their records. A null list counts as an
 * empty one throughout. The finders hand out plain pointers that still belong to the list, so they
 * are good only while the record lives.
 */
#include "UserList.h"

#include <algorithm>

UserRecord* FindUserInList(const UserList* list, std::uint32_t uid)
{
    if (list == nullptr)
        return nullptr;
    const auto it = std::find_if(list->begin(), list->end(), [uid](const auto& r) { return r->uid == uid; });
    return it == list->end() ? nullptr : it->get();
}

UserRecord* FindRecordByNick(const UserList* list, std::string_view text)
{
    if (list == nullptr)
        return nullptr;
    const auto it = std::find_if(list->begin(), list->end(),
                                 [text](const auto& r) { return RecordText(r->nick) == text; });
    return it == list->end() ? nullptr : it->get();
}

void FreeUserList(UserList* list)
{
    if (list != nullptr)
        list->clear();
}

std::unique_ptr<UserRecord> RemoveUserFromList(UserList* list, std::uint32_t uid)
{
    if (list == nullptr)
        return nullptr;
    const auto it = std::find_if(list->begin(), list->end(), [uid](const auto& r) { return r->uid == uid; });
    if (it == list->end())
        return nullptr;
    // Moved out before the erase, which then destroys an empty pointer; erasing first would free
    // the record.
    std::unique_ptr<UserRecord> record = std::move(*it);
    list->erase(it);
    return record;
}
