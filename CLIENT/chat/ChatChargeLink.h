/*
 * Declares the adapter that stands between one chat window and paid tutoring. CChatCharge uses its
 * IChatChargeHost half to show notices and to ask about the peer and the talk, while the tutoring
 * record uses the IChargeWindow half to deliver requests, answers and cancellations.
 */
#pragma once

#include "ChargeCenter.h"
#include "ChatChargeHost.h"

class CChatDlg;

// The chat window as its paid tutoring sees it, and as the program's tutoring record drives it.
class CChatChargeLink final : public IChatChargeHost, public IChargeWindow {
public:
    // Keeps only a reference, so the window must outlive the link.
    explicit CChatChargeLink(CChatDlg& dlg) : m_dlg(dlg) {}

    CChargeCenter* ChargeCenter() override;
    std::uint32_t ChargePeer() const override;
    bool ChargePeerAway() const override;
    bool ChargeTalking() const override;
    bool ChargeBroadcasting() const override;
    void ShowChargeNotice(const std::string& text) override;
    void AppendChargeNotice(const std::string& text) override;
    void InsertChargeLink(const std::string& text, const char* code, char choice) override;
    void RemoveChargeLinks(const char* code) override;
    int AskAboutCharge(const QString& text, unsigned type) override;
    bool OpenChargePresents() override;
    void StartChargeCallTimer() override;
    void StopChargeTalk() override;

    // The trade is not used for a request or a refusal; only OnChargeAccepted passes it on.
    int OnChargeRequest(const char* trade, std::int64_t priceFen) override;
    void OnChargeRefused(const char* trade, const char* reason) override;
    void OnChargeAccepted(const char* trade, int surplus) override;
    void OnChargeCancelled() override;
    void StopChargeMedia() override;

private:
    CChatDlg& m_dlg;
};
