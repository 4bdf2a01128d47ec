/*
 * Gives the head panel its view of the main window: the signed-in uid, portraits, the status menu
 * and the user's own card, each fetched from its controller at the time of the call.
 */
#include "MainDlgHosts.h"

#include "HeadPanelHost.h"
#include "MainDlg.h"
#include "PortraitController.h"
#include "PresenceController.h"
#include "UserCardController.h"
#include "UserCardDlg.h"

namespace {

class CMainHeadPanelHost final : public IHeadPanelHost {
public:
    explicit CMainHeadPanelHost(CMainDlg& main) : m_main(main) {}

    CPortraitManager* PortraitManager() override { return m_main.Portraits().Manager(); }
    std::uint32_t LoginUid() const override { return m_main.LoginUid(); }
    void OwnPortraitChanged() override { m_main.Portraits().RefreshOwnPortrait(); }
    void ShowStatusMenu() override { m_main.Presence().ShowStatusMenu(); }
    void ShowOwnCard() override { m_main.UserCards().ShowOwn(); }
    void OwnStateChanged(const QString& text) override
    {
        // The card may not exist, or may show somebody else, whose status must not be replaced by
        // the signed-in user's.
        if (CUserCardDlg* card = m_main.UserCards().Card(); card && card->ShowsSignedInUser())
            card->SetStatusText(text);
    }

private:
    CMainDlg& m_main;
};

} // namespace

std::unique_ptr<IHeadPanelHost> MakeHeadPanelHost(CMainDlg& mainWindow)
{
    return std::make_unique<CMainHeadPanelHost>(mainWindow);
}
