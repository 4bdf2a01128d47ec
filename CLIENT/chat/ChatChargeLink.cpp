/*
 * Joins the chat window and its paid tutoring in both directions. Calls from CChatCharge end up in
 * the window's history, talk and video page, while the tutoring record's events are handed on to
 * CChatCharge. Nothing is stored here; each call reads the window as it is at that moment.
 */
#include "ChatChargeLink.h"

#include "ChatCharge.h"
#include "ChatDlg.h"
#include "ChatLink.h"
#include "ChatSubPage.h"
#include "ChatTalk.h"
#include "ChatVideoPage.h"
#include "Prompter.h"
#include "UserRecord.h"

namespace {

constexpr std::size_t kChargeLinkSize = 128;

} // namespace

CChargeCenter* CChatChargeLink::ChargeCenter()
{
    return m_dlg.MainWnd() ? m_dlg.MainWnd()->Tutoring() : nullptr;
}

std::uint32_t CChatChargeLink::ChargePeer() const
{
    return m_dlg.m_nAddr;
}

bool CChatChargeLink::ChargePeerAway() const
{
    // Every presence class from kPresenceHidden upwards counts as away; a peer without a record
    // counts as present.
    return m_dlg.m_pPeer && m_dlg.m_pPeer->presenceClass >= kPresenceHidden;
}

bool CChatChargeLink::ChargeTalking() const
{
    return m_dlg.Talk().IsTalking();
}

bool CChatChargeLink::ChargeBroadcasting() const
{
    return m_dlg.m_nBroadcast != 0;
}

void CChatChargeLink::ShowChargeNotice(const std::string& text)
{
    m_dlg.History().ShowNotice(text.c_str());
}

void CChatChargeLink::AppendChargeNotice(const std::string& text)
{
    m_dlg.History().AppendNoticeText(text.c_str());
}

void CChatChargeLink::InsertChargeLink(const std::string& text, const char* code, char choice)
{
    char target[kChargeLinkSize];
    // The tag carries the peer's number and the choice that Answer later reads. If it cannot be
    // built, the link is left out and the notice text around it remains.
    if (BuildLinkTag(target, sizeof target, code, "000000", static_cast<long>(m_dlg.m_nAddr), choice, 0, nullptr))
        m_dlg.History().InsertLink(text.c_str(), target, m_dlg.History().NoticeFormat());
}

void CChatChargeLink::RemoveChargeLinks(const char* code)
{
    m_dlg.History().RemoveLinksByCode(code);
}

int CChatChargeLink::AskAboutCharge(const QString& text, unsigned type)
{
    return Prompter().MessageBox(&m_dlg, text, QStringLiteral("提示"), type);
}

bool CChatChargeLink::OpenChargePresents()
{
    IChatHost* host = m_dlg.MainWnd();
    // A window without a main window reports success, so Request does not log a missing present
    // page.
    return !host || host->OpenPresentDialog(&m_dlg, m_dlg.m_nAddr) != 0;
}

void CChatChargeLink::StartChargeCallTimer()
{
    CChatSubPage* side = m_dlg.SidePage();
    if (CChatVideoPage* page = side ? side->PeerVideoPage() : nullptr)
        page->StartCallTimer();
}

void CChatChargeLink::StopChargeTalk()
{
    StopChargeMedia();
}

int CChatChargeLink::OnChargeRequest(const char*, std::int64_t priceFen)
{
    return m_dlg.PaidTutoring().OnRequest(priceFen);
}

void CChatChargeLink::OnChargeRefused(const char*, const char* reason)
{
    m_dlg.PaidTutoring().OnRefused(reason);
}

void CChatChargeLink::OnChargeAccepted(const char* trade, int surplus)
{
    m_dlg.PaidTutoring().OnAccepted(trade, surplus);
}

void CChatChargeLink::OnChargeCancelled()
{
    m_dlg.PaidTutoring().OnCancelled();
}

void CChatChargeLink::StopChargeMedia()
{
    CChatSubPage* side = m_dlg.SidePage();
    CChatVideoPage* page = side ? side->PeerVideoPage() : nullptr;
    // The talk is stopped through the peer's video page, so without that page nothing is stopped.
    if (page == nullptr)
        return;
    if (m_dlg.Talk().State().audioTalk)
        page->OnHangUp();
    // The state is fetched again after the hang-up instead of being reused from before it.
    if (m_dlg.Talk().State().videoTalk)
        page->OnStopVideo();
}
