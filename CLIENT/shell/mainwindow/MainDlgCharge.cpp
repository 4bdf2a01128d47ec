#include "ChargeCenter.h"
#include "ChatDlg.h"
#include "EventSound.h"
#include "MainDlg.h"
#include "ServerConnection.h"
#include "UserSettings.h"

namespace {

constexpr int kChargeRequestSound = 4;

// The main window as the tutoring record sees it.
class CMainChargeHost final : public IChargeHost {
public:
    explicit CMainChargeHost(CMainDlg& main) : m_main(main) {}

    IChargeWindow* OpenChargeWindow(std::uint32_t uid) override { return m_main.OpenPeerChatWindow(uid); }
    void PlayRequestSound() override { PlayEventSound(kChargeRequestSound); }
    int SendToServer(const char* bytes, int count) override { return ::SendToServer(bytes, count); }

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
    charge.LoadSwitch();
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

void CMainDlg::OnChargeServerMessage(const char* text)
{
    if (text)
        ProgramChargeCenter().OnChargeServerMessage(text);
}
