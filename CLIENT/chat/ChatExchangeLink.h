#pragma once

#include "ChatExchangeHost.h"

class CChatDlg;

// The chat window as its older file exchange sees it.
class CChatExchangeLink final : public IChatExchangeHost {
public:
    explicit CChatExchangeLink(CChatDlg& dlg) : m_dlg(dlg) {}

    std::uint32_t ExchangePeer() const override;
    UserRecord* ExchangePeerRecord() override;
    QString ExchangePeerName() const override;
    bool ExchangeBroadcasting() const override;
    ChatChosenFile& ExchangeFile() override;
    int SendExchangeMessage(const OlderFileMessage& message) override;
    void ShowExchangeNotice(const std::string& text) override;
    void FocusExchangeInput() override;
    void TouchExchangePeer() override;
    void ShowExchangePage() override;
    bool AddExchangeItem(int mode, int sending, std::uint32_t offset) override;
    void AddSessionItem(DirectTransferSession* session) override;
    void RemoveExchangeItem() override;
    void SetExchangeTimer(UINT_PTR id, UINT ms) override;
    void KillExchangeTimer(UINT_PTR id) override;

private:
    CChatDlg& m_dlg;
};
