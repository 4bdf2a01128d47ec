#pragma once

#include "PortraitHost.h"

#include <cstdint>
#include <functional>
#include <memory>

class CChatDlg;
class CUserLists;
class IOpenChatWindows;
class CPortraitManager;
class CUserCardController;

// The portraits of the signed-in user and the contacts: the portrait manager, made after the login when the
// portrait option is on, and the exchange's host. A portrait that changes shows on the user card and in the
// chat windows.
class CPortraitController final : public IPortraitHost {
public:
    // signedIn tells whether the user is signed in and the main window still there; showOwnPortrait shows the
    // own portrait's picture in the header panel, when there is one.
    CPortraitController(const CUserLists& users, IOpenChatWindows& chats, CUserCardController& cards,
                        std::function<bool()> signedIn, std::function<void(const QString&)> showOwnPortrait);
    ~CPortraitController() override;

    // Makes the manager and shows the own portrait in the header panel; nothing when the option is off.
    void Create();
    void Delete();
    CPortraitManager* Manager() const { return m_manager.get(); }
    // The relayed portrait messages ("GET" and "PUT"), handed to the portrait manager.
    int OnPortraitMessage(const char* msg);
    // The own portrait changed: the chat windows' side pages and the own card show it.
    void RefreshOwnPortrait();
    // A new chat window shows the own portrait and the peer's held here.
    void ShowPeerPortrait(CChatDlg& chat, std::uint32_t uid);

    bool IsLoggedIn() const override;
    bool KnowsUser(std::uint32_t uid) const override;
    int SendToServer(const char* text) override;
    std::string RelayHost() const override;
    int RelayPort() const override;
    void RefreshUserPortrait(std::uint32_t uid, const QString& path) override;

private:
    const CUserLists& m_users;
    IOpenChatWindows& m_chats;
    CUserCardController& m_cards;
    std::function<bool()> m_signedIn;
    std::function<void(const QString&)> m_showOwnPortrait;
    std::unique_ptr<CPortraitManager> m_manager;
};
