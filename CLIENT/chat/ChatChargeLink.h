#pragma once

#include "ChatChargeHost.h"

class CChatDlg;

// The chat window as its paid tutoring sees it.
class CChatChargeLink final : public IChatChargeHost {
public:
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

private:
    CChatDlg& m_dlg;
};
