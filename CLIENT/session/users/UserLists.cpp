/*
 * Looks users up across the session's lists and, for unknown ones, asks for their information
 * through an installed callback. The lookups differ in which lists they search and in what order.
 * A request brings no record back to its caller: the call returns null, and a later lookup may
 * find the user.
 */
#include "UserLists.h"

#include <initializer_list>

namespace {

// The order of the lists decides which record wins when a uid is in several.
UserRecord* FindInLists(std::initializer_list<const UserList*> lists, std::uint32_t uid)
{
    for (const UserList* list : lists) {
        if (UserRecord* record = FindUserInList(list, uid))
            return record;
    }
    return nullptr;
}

} // namespace

CUserLists::CUserLists()
    : m_pOwnUser(&m_ownUser)
{
}

UserRecord* CUserLists::FindUser(std::uint32_t uid) const
{
    return FindInLists({&m_listContacts, &m_listStrangers, &m_listBlack}, uid);
}

UserRecord* CUserLists::FindUserAnyList(std::uint32_t uid) const
{
    return FindInLists({&m_listContacts, &m_listStrangers, &m_listOtherUsers}, uid);
}

UserRecord* CUserLists::FindContact(std::uint32_t uid) const
{
    return FindUserInList(&m_listContacts, uid);
}

UserRecord* CUserLists::FindContactOrStranger(std::uint32_t uid) const
{
    return FindInLists({&m_listContacts, &m_listStrangers}, uid);
}

UserRecord* CUserLists::FindUserByNick(std::string_view nick) const
{
    if (UserRecord* contact = FindRecordByNick(&m_listContacts, nick))
        return contact;
    return FindRecordByNick(&m_listStrangers, nick);
}

UserRecord* CUserLists::GetOrRequestUser(std::uint32_t uid)
{
    // The own record is compared by login uid first, so it wins over a listed record with the same
    // uid.
    if (uid == m_dwLoginUid)
        return m_pOwnUser;
    if (UserRecord* record = FindUserAnyList(uid))
        return record;
    // The placeholder carries nothing but the uid. A second call for that uid finds it and returns
    // it, so no second request goes out.
    auto placeholder = std::make_unique<UserRecord>();
    placeholder->uid = uid;
    m_listOtherUsers.push_back(std::move(placeholder));
    NotifyUsersChanged();
    RequestInfo(uid, kInfoRequestFre);
    return nullptr;
}

UserRecord* CUserLists::FindOrRequestContact(std::uint32_t uid)
{
    if (UserRecord* record = FindInLists({&m_listContacts, &m_listBlack}, uid))
        return record;
    // Nothing is listed here, so each further call for a still unknown uid asks again.
    RequestInfo(uid, kInfoRequestNew);
    return nullptr;
}

void CUserLists::RequestInfo(std::uint32_t uid, int kind) const
{
    // Without a requester the request is dropped silently.
    if (m_requestInfo)
        m_requestInfo(uid, kind);
}
