/*
 * Keeps a single briefcase window and supplies it with the sign-in state and sender names through
 * callbacks. Open reuses the window while it exists and builds it otherwise.
 */
#include "BriefcaseController.h"

#include "BriefcaseDlg.h"
#include "UserLists.h"
#include "UserRecord.h"

#include <utility>

CBriefcaseController::CBriefcaseController(const CUserLists& lists, std::function<bool()> signedIn)
    : m_lists(lists), m_signedIn(std::move(signedIn))
{
}

CBriefcaseController::~CBriefcaseController()
{
    delete m_window;
}

CBriefcaseDlg* CBriefcaseController::Open()
{
    if (m_window) {
        m_window->showNormal();
        m_window->raise();
        m_window->activateWindow();
        // Reopening also starts the query again, besides bringing the window forward.
        m_window->StartQueryThread();
        return m_window;
    }
    auto* window = new CBriefcaseDlg;
    // These callbacks capture the controller, so the window must not outlive it; the destructor
    // deletes the window.
    window->SetMainWnd(
        m_signedIn, [this](std::uint32_t uid) { return SenderName(uid); }, [this] { return SenderNames(); });
    m_window = window;
    window->show();
    window->Create();
    return window;
}

CBriefcaseDlg* CBriefcaseController::Window() const
{
    return m_window;
}

std::string CBriefcaseController::SenderName(std::uint32_t uid) const
{
    for (const UserList* list : {&m_lists.m_listContacts, &m_lists.m_listStrangers, &m_lists.m_listBlack}) {
        if (const UserRecord* user = FindUserInList(list, uid))
            return std::string(RecordText(user->nick));
    }
    return {};
}

std::map<std::uint32_t, std::string> CBriefcaseController::SenderNames() const
{
    std::map<std::uint32_t, std::string> names;
    // Reverse of SenderName's order: later lists overwrite earlier ones, so a user in both the
    // contacts and the black list gets the contact's nick either way.
    for (const UserList* list : {&m_lists.m_listBlack, &m_lists.m_listStrangers, &m_lists.m_listContacts}) {
        for (const auto& user : *list)
            names[user->uid] = std::string(RecordText(user->nick));
    }
    return names;
}
