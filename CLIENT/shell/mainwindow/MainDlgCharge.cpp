#include "ChargeCenter.h"
#include "ChargeRatingDlg.h"
#include "ChatDlg.h"
#include "ChatWindowController.h"
#include "ClientSettings.h"
#include "EventSound.h"
#include "MainDlg.h"
#include "ServerConnection.h"
#include "UserSettings.h"
#include "WebLinkBuilders.h"

namespace {

constexpr int kChargeRequestSound = 4;

// The main window as the tutoring record sees it.
class CMainChargeHost final : public IChargeHost {
public:
    explicit CMainChargeHost(CMainDlg& main) : m_main(main) {}

    IChargeWindow* OpenChargeWindow(std::uint32_t uid) override { return m_main.Chats().OpenPeerChatWindow(uid); }
    void PlayRequestSound() override { PlayEventSound(kChargeRequestSound); }
    int SendToServer(const char* bytes, int count) override { return ::SendToServer(bytes, count); }
    // The rating page opens once the server's message is handled, modal over the main window without blocking it.
    void ShowRating(std::uint32_t partner, const char* trade) override
    {
        char address[300] = {};
        if (!BuildRatingUrl(address, sizeof address, partner, trade))
            return;
        QMetaObject::invokeMethod(
            &m_main,
            [main = &m_main, page = QString::fromLatin1(address)] {
                auto* rating = new CChargeRatingDlg(page, main);
                rating->setAttribute(Qt::WA_DeleteOnClose);
                rating->open();
            },
            Qt::QueuedConnection);
    }

private:
    CMainDlg& m_main;
};

} // namespace

void CMainDlg::StartTutoring()
{
    m_chargeHost = std::make_unique<CMainChargeHost>(*this);
    CChargeCenter& charge = ProgramChargeCenter();
    charge.Reset();
    charge.SetHost(m_chargeHost.get());
    charge.SetLoginUid(g_dwLoginUid);
    // The deployment's switch and the older [charge] enable each turn tutoring on.
    charge.LoadSwitch();
    charge.SetEnabled(charge.Enabled() || g_ClientSettings.bChargeOn);
    if (charge.Enabled())
        charge.LoadChargeServerUid();
}

void CMainDlg::StopTutoring()
{
    ProgramChargeCenter().SetHost(nullptr);
    ProgramChargeCenter().Reset();
    m_chargeHost.reset();
}

void CMainDlg::OnChargeMessage(const char* text)
{
    if (text)
        ProgramChargeCenter().OnChargeSwitchMessage(text);
}
