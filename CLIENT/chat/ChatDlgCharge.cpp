#include "ChatDlg.h"

#include "ChatCharge.h"
#include "ChatSubPage.h"
#include "ChatTalk.h"
#include "ChatVideoPage.h"

CChatCharge& CChatDlg::PaidTutoring() const
{
    return *m_charge;
}

int CChatDlg::OnChargeRequest(const char*, std::int64_t priceFen)
{
    return m_charge->OnRequest(priceFen);
}

void CChatDlg::OnChargeRefused(const char*, const char* reason)
{
    m_charge->OnRefused(reason);
}

void CChatDlg::OnChargeAccepted(const char* trade, int surplus)
{
    m_charge->OnAccepted(trade, surplus);
}

void CChatDlg::OnChargeCancelled()
{
    m_charge->OnCancelled();
}

void CChatDlg::StopChargeMedia()
{
    CChatVideoPage* page = m_pSidePage ? m_pSidePage->PeerVideoPage() : nullptr;
    if (page == nullptr)
        return;
    if (m_talk->State().audioTalk)
        page->OnHangUp();
    if (m_talk->State().videoTalk)
        page->OnStopVideo();
}
