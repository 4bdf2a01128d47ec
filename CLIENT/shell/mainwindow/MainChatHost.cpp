#include "MainChatHost.h"

#include "MainDlg.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcChatHost, "vorlan.main.chat")

void CMainChatHost::RemoveChatWindow(std::uint32_t key)
{
    KeyedListRemove(&m_main.m_msgWindows, key);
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
    qCInfo(lcChatHost) << "no user-detail window in this build; details of" << (user ? user->uid : 0u) << "not shown";
}
