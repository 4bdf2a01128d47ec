#pragma once

#include "UserRecord.h"

#include <concepts>
#include <cstdint>
#include <list>
#include <memory>
#include <string_view>

// A list of user records; the list owns its records. A record sits in one list at a time and moves
// by being taken out of one and appended to the other.
using UserList = std::list<std::unique_ptr<UserRecord>>;

// The first record with the uid, else null.
UserRecord* FindUserInList(const UserList* list, std::uint32_t uid);

// The first record whose nick equals text byte for byte, else null.
UserRecord* FindRecordByNick(const UserList* list, std::string_view text);

// Frees every record (with its remark) and empties the list.
void FreeUserList(UserList* list);

// Takes the first record with the uid out of the list and hands it to the caller, who frees it by
// letting it go; null when no record has the uid.
std::unique_ptr<UserRecord> RemoveUserFromList(UserList* list, std::uint32_t uid);

// Lists of plain records that start with their 32-bit key (conference rooms and the like).
template <typename R>
concept KeyedRecord = requires(const R& r) {
    { r.id } -> std::convertible_to<std::uint32_t>;
};

template <KeyedRecord R>
using KeyedRecordList = std::list<std::unique_ptr<R>>;

// The first record whose key equals key, else null.
template <KeyedRecord R>
R* KeyedListFindRecord(const KeyedRecordList<R>* list, std::uint32_t key)
{
    if (list == nullptr)
        return nullptr;
    for (const auto& record : *list) {
        if (record->id == key)
            return record.get();
    }
    return nullptr;
}

template <KeyedRecord R>
void FreeRecordList(KeyedRecordList<R>* list)
{
    if (list != nullptr)
        list->clear();
}
