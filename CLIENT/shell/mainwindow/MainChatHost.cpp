#include "MainChatHost.h"

#include "MainDlg.h"
#include "UserInfoDlg.h"

void CMainChatHost::RemoveChatWindow(std::uint32_t key)
{
    KeyedListRemove(&m_main.m_msgWindows, key);
    m_main.OnChatWindowClosed();
}

void CMainChatHost::FindOrRequestContact(std::uint32_t uid)
{
    m_main.CUserLists::FindOrRequestContact(uid);
}

bool CMainChatHost::IsContact(std::uint32_t uid) const
{
    return m_main.FindContact(uid) != nullptr;
}

bool CMainChatHost::IsBlacklisted(std::uint32_t uid) const
{
    return FindUserInList(&m_main.m_listBlack, uid) != nullptr;
}

std::uint32_t CMainChatHost::OwnPresenceClass() const
{
    if (m_main.m_bOnline != 1)
        return kPresenceLoggedOut;
    const std::string_view status = RecordText(m_main.m_ownUser.status);
    if (status == "online")
        return kPresenceAvailable;
    if (status == "hide")
        return kPresenceHidden;
    if (status == "logout" || status.empty())
        return kPresenceLoggedOut;
    return kPresenceOccupied;
}

void CMainChatHost::OpenUserWindow(UserRecord* user)
{
    if (user)
        m_main.OpenUserWindow(user, user->uid == m_main.LoginUid() ? CUserInfoDlg::kEdit : CUserInfoDlg::kView);
}

std::vector<UserRecord*> CMainChatHost::GroupContacts(std::uint32_t groupUid)
{
    std::vector<UserRecord*> members;
    const UserRecord* group = FindUserInList(&m_main.m_listGroups, groupUid);
    if (!group)
        return members;
    // A contact belongs to the group whose name its group field holds.
    const std::string_view name = RecordText(group->nick);
    for (const auto& contact : m_main.m_listContacts) {
        if (RecordText(contact->group) == name)
            members.push_back(contact.get());
    }
    return members;
}

std::string CMainChatHost::OwnDisplayName() const
{
    return GetUserDisplayName(&m_main.m_ownUser);
}

std::uint32_t CMainChatHost::NextTransferSerial()
{
    return m_main.Peers().NextSerial();
}
