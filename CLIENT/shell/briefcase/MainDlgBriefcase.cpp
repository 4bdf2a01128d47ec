#include "MainDlg.h"

#include "BriefcaseDlg.h"
#include "UserRecord.h"

CBriefcaseDlg* CMainDlg::OpenBriefcase()
{
    if (m_pBriefcaseDlg) {
        m_pBriefcaseDlg->showNormal();
        m_pBriefcaseDlg->raise();
        m_pBriefcaseDlg->activateWindow();
        m_pBriefcaseDlg->StartQueryThread();
        return m_pBriefcaseDlg;
    }
    auto* window = new CBriefcaseDlg;
    window->SetMainWnd([this] { return m_bOnline == 1 && m_bLoginDone == 1; },
                       [this](std::uint32_t uid) { return BriefcaseSenderName(uid); },
                       [this] { return BriefcaseSenderNames(); });
    m_pBriefcaseDlg = window;
    window->show();
    window->Create();
    return window;
}

CBriefcaseDlg* CMainDlg::BriefcaseWindow() const
{
    return m_pBriefcaseDlg;
}

std::string CMainDlg::BriefcaseSenderName(std::uint32_t uid) const
{
    for (const UserList* list : {&m_listContacts, &m_listStrangers, &m_listBlack}) {
        if (const UserRecord* user = FindUserInList(list, uid))
            return std::string(RecordText(user->nick));
    }
    return {};
}

std::map<std::uint32_t, std::string> CMainDlg::BriefcaseSenderNames() const
{
    std::map<std::uint32_t, std::string> names;
    for (const UserList* list : {&m_listBlack, &m_listStrangers, &m_listContacts}) {
        for (const auto& user : *list)
            names[user->uid] = std::string(RecordText(user->nick));
    }
    return names;
}
