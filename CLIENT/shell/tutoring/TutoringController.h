#pragma once

#include "ChargeCenter.h"

#include <cstdint>
#include <functional>

class CChatDlg;
class QWidget;

// Paid tutoring from login to the end: the peers' "charge" messages and the charge server's "MRD" answers go
// to the program's tutoring record, which reaches the user through this controller while it is its host.
class CTutoringController final : public IChargeHost {
public:
    // openPeerChat brings up the chat window of a peer, made when none is open; null when none can be.
    CTutoringController(QWidget& main, std::function<CChatDlg*(std::uint32_t)> openPeerChat);

    void Start();
    void Stop();
    void OnChargeMessage(const char* text);

    IChargeWindow* OpenChargeWindow(std::uint32_t uid) override;
    void PlayRequestSound() override;
    int SendToServer(const char* bytes, int count) override;
    // The rating page opens once the server's message is handled, modal over the main window without blocking it.
    void ShowRating(std::uint32_t partner, const char* trade) override;

private:
    QWidget& m_main;
    std::function<CChatDlg*(std::uint32_t)> m_openPeerChat;
};
