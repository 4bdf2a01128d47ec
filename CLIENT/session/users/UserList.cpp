/*
 * Keeps records in list order and beside them an index from uid to the place of the first such
 * record and the number of records sharing the uid. Inserting and erasing update both together,
 * which lets Find and Take skip the walk through the list. When a record was moved out or swapped
 * through an iterator, the index is rebuilt from the list.
 */
#include "UserList.h"

#include <algorithm>

UserList::iterator UserList::insert(const_iterator pos, std::unique_ptr<UserRecord> record)
{
    // A null record gets a place in the list but no index entry, as it has no uid.
    if (record == nullptr)
        return m_records.insert(pos, nullptr);
    // The uid must be read before the move empties the pointer.
    const std::uint32_t uid = record->uid;
    const iterator it = m_records.insert(pos, std::move(record));
    // A known uid keeps its entry, so appending a duplicate raises the count, say from 1 to 2, and
    // leaves the first place alone. A new entry starts at 0 and becomes 1.
    auto [entry, added] = m_index.try_emplace(uid, Entry{it, 0});
    ++entry->second.count;
    // Inserted ahead of the end, it may now come before the record that was first.
    if (!added && pos != m_records.cend())
        entry->second.first = FirstFrom(m_records.begin(), uid);
    return it;
}

UserList::iterator UserList::erase(const_iterator pos)
{
    // A record moved out before the erase leaves no uid to go by: index the rest again.
    if (*pos == nullptr) {
        const iterator next = m_records.erase(pos);
        Reindex();
        return next;
    }
    return EraseKeyed(pos, (*pos)->uid);
}

UserList::iterator UserList::erase(const_iterator first, const_iterator last)
{
    while (first != last)
        first = erase(first);
    // Erasing an empty range removes nothing; it turns the const_iterator into the iterator to
    // return.
    return m_records.erase(last, last);
}

UserList::iterator UserList::EraseKeyed(const_iterator pos, std::uint32_t uid)
{
    const auto entry = m_index.find(uid);
    // This must be settled before the erase, which invalidates pos.
    const bool wasFirst = entry != m_index.end() && entry->second.first == pos;
    const iterator next = m_records.erase(pos);
    if (entry == m_index.end())
        return next;
    // With two records of one uid, erasing the first lowers the count to 1 and the search for the
    // new first starts at next, since none stood earlier.
    if (--entry->second.count == 0)
        m_index.erase(entry);
    else if (wasFirst)
        entry->second.first = FirstFrom(next, uid);
    return next;
}

std::unique_ptr<UserRecord> UserList::Take(std::uint32_t uid)
{
    const auto entry = m_index.find(uid);
    if (entry == m_index.end())
        return nullptr;
    // An empty erase turns the kept place into one the record can be moved out of.
    const iterator it = m_records.erase(entry->second.first, entry->second.first);
    std::unique_ptr<UserRecord> taken = std::move(*it);
    // The uid is passed along because the record at this place is already moved out; erase would
    // see null and index the whole list again.
    EraseKeyed(it, uid);
    return taken;
}

void UserList::Reindex() const
{
    m_index.clear();
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it) {
        // Walking from the front, try_emplace keeps the first place met for a uid, and later
        // duplicates add to the count.
        if (*it != nullptr)
            ++m_index.try_emplace((*it)->uid, Entry{it, 0}).first->second.count;
    }
}

void UserList::clear()
{
    m_index.clear();
    m_records.clear();
}

UserRecord* UserList::Find(std::uint32_t uid) const
{
    auto entry = m_index.find(uid);
    if (entry == m_index.end())
        return nullptr;
    UserRecord* record = entry->second.first->get();
    // A null or a different uid at the kept place means the index is stale; it is rebuilt and
    // asked once more. A uid without an entry returns null above, without a rebuild.
    if (record != nullptr && record->uid == uid)
        return record;
    Reindex();
    entry = m_index.find(uid);
    return entry == m_index.end() ? nullptr : entry->second.first->get();
}

UserList::const_iterator UserList::FirstFrom(const_iterator pos, std::uint32_t uid) const
{
    return std::find_if(pos, m_records.cend(), [uid](const auto& r) { return r != nullptr && r->uid == uid; });
}

UserRecord* FindUserInList(const UserList* list, std::uint32_t uid)
{
    return list == nullptr ? nullptr : list->Find(uid);
}

UserRecord* FindRecordByNick(const UserList* list, std::string_view text)
{
    if (list == nullptr)
        return nullptr;
    // Nicks are not indexed, so this walks the list from the head.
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
    return list == nullptr ? nullptr : list->Take(uid);
}
