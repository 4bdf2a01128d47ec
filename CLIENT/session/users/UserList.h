#pragma once

#include "UserRecord.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string_view>
#include <unordered_map>

// A list of user records; the list owns its records. A record sits in one list at a time and moves
// by being taken out of one and appended to the other. The list keeps its records in order and
// indexes them by uid, so that finding a user among thousands of contacts does not walk them all;
// a record's uid is its key and must not change while the record is listed.
class UserList {
public:
    using Records = std::list<std::unique_ptr<UserRecord>>;
    using value_type = Records::value_type;
    using reference = Records::reference;
    using const_reference = Records::const_reference;
    using iterator = Records::iterator;
    using const_iterator = Records::const_iterator;
    using size_type = Records::size_type;

    UserList() = default;
    UserList(UserList&&) noexcept = default;
    UserList& operator=(UserList&&) noexcept = default;

    iterator begin() { return m_records.begin(); }
    iterator end() { return m_records.end(); }
    const_iterator begin() const { return m_records.begin(); }
    const_iterator end() const { return m_records.end(); }
    const_iterator cbegin() const { return m_records.cbegin(); }
    const_iterator cend() const { return m_records.cend(); }
    bool empty() const { return m_records.empty(); }
    size_type size() const { return m_records.size(); }
    reference front() { return m_records.front(); }
    const_reference front() const { return m_records.front(); }
    reference back() { return m_records.back(); }
    const_reference back() const { return m_records.back(); }

    void push_back(std::unique_ptr<UserRecord> record) { insert(m_records.end(), std::move(record)); }
    reference emplace_back(std::unique_ptr<UserRecord> record) { return *insert(m_records.end(), std::move(record)); }
    iterator insert(const_iterator pos, std::unique_ptr<UserRecord> record);
    iterator erase(const_iterator pos);
    iterator erase(const_iterator first, const_iterator last);
    void clear();

    // The first record with the uid, else null.
    UserRecord* Find(std::uint32_t uid) const;
    // Takes the first record with the uid out of the list; null when none has it.
    std::unique_ptr<UserRecord> Take(std::uint32_t uid);

private:
    struct Entry {
        const_iterator first;
        std::size_t count = 0;
    };
    // The first record of uid from pos on; pos must be a record of uid or before one.
    const_iterator FirstFrom(const_iterator pos, std::uint32_t uid) const;
    iterator EraseKeyed(const_iterator pos, std::uint32_t uid);
    void Reindex() const;

    Records m_records;
    // Repaired by Find when records were moved between places behind the list's back.
    mutable std::unordered_map<std::uint32_t, Entry> m_index;
};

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
