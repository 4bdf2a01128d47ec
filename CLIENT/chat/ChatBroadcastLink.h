#pragma once

#include "ChatBroadcastHost.h"

#include <QPointer>

class CChatDlg;
class CSendingWaitDlg;

// The chat window as its broadcasts see it.
class CChatBroadcastLink final : public IChatBroadcastHost {
public:
    explicit CChatBroadcastLink(CChatDlg& dlg) : m_dlg(dlg) {}

    bool SendBroadcastText(std::uint32_t recipient, const std::string& markup, bool toGroup) override;
    void TellBroadcastNotice(const std::string& text) override;
    std::vector<UserRecord*> BroadcastGroupContacts(std::uint32_t groupUid) override;
    void BroadcastRunning() override;
    void BroadcastEnded(bool toList) override;

private:
    CChatDlg& m_dlg;
    // Shown over the window while more texts of a broadcast follow.
    QPointer<CSendingWaitDlg> m_waitDlg;
};
