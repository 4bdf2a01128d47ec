#pragma once

#include "UserList.h"

#include <cstdint>
#include <functional>
#include <string_view>

// Kinds of the server's user-information request that the lookups below ask for.
inline constexpr int kInfoRequestFre = 1;
inline constexpr int kInfoRequestNew = 2;
inline constexpr int kInfoRequestInit = 4;

// The session's user lists and the record of the signed-in user, with the lookups every window
// uses. Each lookup walks its lists in its own order and takes the first match.
class CUserLists {
public:
    // Asks the server for a user's information (uid, request kind).
    using InfoRequester = std::function<void(std::uint32_t, int)>;

    CUserLists();
    CUserLists(const CUserLists&) = delete;
    CUserLists& operator=(const CUserLists&) = delete;

    void SetInfoRequester(InfoRequester requester) { m_requestInfo = std::move(requester); }
    // Called when a user joins a list or the user's direct path is given up.
    void SetUsersChangedHook(std::function<void()> hook) { m_usersChanged = std::move(hook); }
    void NotifyUsersChanged() const
    {
        if (m_usersChanged)
            m_usersChanged();
    }
    void SetLoginUid(std::uint32_t uid) { m_dwLoginUid = uid; }
    std::uint32_t LoginUid() const { return m_dwLoginUid; }

    // Contacts, strangers, blacklist.
    UserRecord* FindUser(std::uint32_t uid) const;
    // Contacts, strangers, other users.
    UserRecord* FindUserAnyList(std::uint32_t uid) const;
    // Contacts only.
    UserRecord* FindContact(std::uint32_t uid) const;
    // Contacts, strangers: the users whose texts reach a chat window.
    UserRecord* FindContactOrStranger(std::uint32_t uid) const;
    // Contacts, then strangers: the first user whose nick (GBK) equals the text.
    UserRecord* FindUserByNick(std::string_view nick) const;
    // The own record for the login uid, else contacts, strangers, other users. An unknown uid gets a
    // placeholder in the other users and one "fre" request; the result is then null.
    UserRecord* GetOrRequestUser(std::uint32_t uid);
    // Contacts, then blacklist; an unknown uid gets a "new" request (no placeholder) and null.
    UserRecord* FindOrRequestContact(std::uint32_t uid);

    UserList m_listContacts;
    UserList m_listBlack;
    UserList m_listStrangers;
    UserList m_listGroups;
    UserList m_listOtherUsers;
    // The rows of the find-user wizard's current answer.
    UserList m_listSearchResults;
    UserRecord m_ownUser;
    UserRecord* const m_pOwnUser;

private:
    void RequestInfo(std::uint32_t uid, int kind) const;

    std::uint32_t m_dwLoginUid = 0;
    InfoRequester m_requestInfo;
    std::function<void()> m_usersChanged;
};
