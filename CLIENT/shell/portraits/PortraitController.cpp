/*
 * Passes portraits between the portrait manager and the windows that show them. Create makes the
 * manager with this object as its host, and the host methods give it the login state, the user
 * lookup, the server link and the relay address. While there is no manager, portrait messages, new
 * chat windows and own portrait refreshes are ignored.
 */
#include "PortraitController.h"

#include "ChatDlg.h"
#include "ChatSubPage.h"
#include "ClientSettings.h"
#include "CommandMessage.h"
#include "GbkText.h"
#include "OpenChatWindows.h"
#include "PortraitManager.h"
#include "ServerConnection.h"
#include "UserCardController.h"
#include "UserCardDlg.h"
#include "UserLists.h"
#include "UserSettings.h"

#include <cstring>

CPortraitController::CPortraitController(const CUserLists& users, IOpenChatWindows& chats, CUserCardController& cards,
                                         std::function<bool()> signedIn,
                                         std::function<void(const QString&)> showOwnPortrait)
    : m_users(users), m_chats(chats), m_cards(cards), m_signedIn(std::move(signedIn)),
      m_showOwnPortrait(std::move(showOwnPortrait))
{
}

CPortraitController::~CPortraitController() = default;

void CPortraitController::Create()
{
    // A repeated call keeps the manager already made. The option is read only here, so switching
    // it off later leaves the manager in place until Delete.
    if (!g_ClientSettings.bCardOptionA || m_manager)
        return;
    m_manager = std::make_unique<CPortraitManager>(g_dwLoginUid);
    // The host is set before the load, so the manager can already call back here while it loads.
    m_manager->SetHost(this);
    m_manager->LoadOwnPortrait();
    m_showOwnPortrait(m_manager->OwnPortraitPath());
}

void CPortraitController::Delete()
{
    m_manager.reset();
}

int CPortraitController::OnPortraitMessage(const char* msg)
{
    if (!msg || !m_manager)
        return 0;
    char subcmd[8] = {};
    // The buffer takes a three-letter command and its terminator with room to spare.
    if (CommandMessageGetField(msg, "subcmd", subcmd, sizeof subcmd) != 1)
        return 0;
    if (std::strcmp(subcmd, "GET") == 0)
        m_manager->OnPortraitGet(msg);
    else if (std::strcmp(subcmd, "PUT") == 0)
        m_manager->OnPortraitPut(msg);
    // A subcmd other than GET or PUT also ends here with 1; 0 means a null message, no manager or
    // no readable subcmd.
    return 1;
}

void CPortraitController::RefreshUserPortrait(std::uint32_t uid, const QString& path)
{
    // Card and chat window are looked up separately, as either may be closed.
    if (CUserCardDlg* card = m_cards.CardOf(uid))
        card->SetPortrait(path);
    if (CChatDlg* chat = m_chats.FindChatWindow(uid))
        chat->SetPeerPortrait(path);
}

void CPortraitController::ShowPeerPortrait(CChatDlg& chat, std::uint32_t uid)
{
    if (!m_manager)
        return;
    chat.SetOwnPortrait(m_manager->OwnPortraitPath());
    chat.SetPeerPortrait(m_manager->GetContactPortrait(uid));
}

void CPortraitController::RefreshOwnPortrait()
{
    if (!m_manager)
        return;
    const QString& path = m_manager->OwnPortraitPath();
    for (CChatDlg* chat : m_chats.ChatWindows()) {
        if (chat->SidePage())
            chat->SidePage()->SetOwnPortrait(QStringToGbk(path).c_str());
    }
    // The open card may show a contact, whose portrait must not be replaced by the own one.
    if (CUserCardDlg* card = m_cards.Card(); card && card->ShowsSignedInUser())
        card->SetPortrait(path);
}

bool CPortraitController::IsLoggedIn() const
{
    return m_signedIn();
}

bool CPortraitController::KnowsUser(std::uint32_t uid) const
{
    return m_users.FindUser(uid) != nullptr;
}

int CPortraitController::SendToServer(const char* text)
{
    const int length = static_cast<int>(std::strlen(text));
    // The length leaves out the terminating zero. Any result but 1 is reported as 0.
    return ::SendToServer(text, length) == 1 ? 1 : 0;
}

std::string CPortraitController::RelayHost() const
{
    return g_ClientSettings.szEndpointAHost;
}

int CPortraitController::RelayPort() const
{
    return g_ClientSettings.nEndpointAPort;
}
