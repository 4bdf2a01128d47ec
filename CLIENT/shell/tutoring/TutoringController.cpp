/*
 * Connects the program's charge center to the signed-in user. Start resets the center, makes this
 * object its host and loads the switches; Stop detaches it again. In between the center calls back
 * through IChargeHost for chat windows, sound, sending and the rating page, so this object has to
 * live until Stop.
 */
#include "TutoringController.h"

#include "ChargeRatingDlg.h"
#include "ChatDlg.h"
#include "ClientSettings.h"
#include "EventSound.h"
#include "ServerConnection.h"
#include "UserSettings.h"
#include "WebLinkBuilders.h"

#include <utility>

namespace {

constexpr int kChargeRequestSound = 4;

} // namespace

CTutoringController::CTutoringController(QWidget& main, std::function<CChatDlg*(std::uint32_t)> openPeerChat)
    : m_main(main), m_openPeerChat(std::move(openPeerChat))
{
}

void CTutoringController::Start()
{
    CChargeCenter& charge = ProgramChargeCenter();
    charge.Reset();
    charge.SetHost(this);
    charge.SetLoginUid(g_dwLoginUid);
    // The deployment's switch and the older [charge] enable each turn tutoring on.
    charge.LoadSwitch();
    charge.SetEnabled(charge.Enabled() || g_ClientSettings.bChargeOn);
    if (charge.Enabled())
        charge.LoadChargeServerUid();
}

void CTutoringController::Stop()
{
    // The host is taken away first, so nothing that Reset does can call back into this controller.
    ProgramChargeCenter().SetHost(nullptr);
    ProgramChargeCenter().Reset();
}

void CTutoringController::OnChargeMessage(const char* text)
{
    if (text)
        ProgramChargeCenter().OnChargeSwitchMessage(text);
}

IChargeWindow* CTutoringController::OpenChargeWindow(std::uint32_t uid)
{
    CChatDlg* chat = m_openPeerChat(uid);
    return chat ? &chat->ChargeWindow() : nullptr;
}

void CTutoringController::PlayRequestSound()
{
    PlayEventSound(kChargeRequestSound);
}

int CTutoringController::SendToServer(const char* bytes, int count)
{
    // The leading :: selects the global function; without it the method would call itself forever.
    return ::SendToServer(bytes, count);
}

void CTutoringController::ShowRating(std::uint32_t partner, const char* trade)
{
    char address[300] = {};
    if (!BuildRatingUrl(address, sizeof address, partner, trade))
        return;
    // The lambda owns a QString copy because the address buffer is gone by the time it runs. With
    // the main window as context, Qt drops the call if that window is destroyed first.
    QMetaObject::invokeMethod(
        &m_main,
        [main = &m_main, page = QString::fromLatin1(address)] {
            auto* rating = new CChargeRatingDlg(page, main);
            rating->setAttribute(Qt::WA_DeleteOnClose);
            rating->open();
        },
        Qt::QueuedConnection);
}
