/*
 * Turns what the voice and video talks ask for into calls on the chat window and what hangs off
 * it: the transport for messages to the peer, the main window for links and the relay, its media
 * hub, the history, the side page and the timers. No state is kept here; the parts are looked up
 * anew for each call. A missing main window, media hub or side page makes a call do nothing or
 * return a failure value, so the talk logic needs no checks of its own.
 */
#include "ChatTalkLink.h"

#include "ChatCharge.h"
#include "ChatDlg.h"
#include "ChatLink.h"
#include "ChatMediaHost.h"
#include "ChatRichEd.h"
#include "ChatSubPage.h"
#include "ChatVideoPage.h"
#include "EventSound.h"
#include "GbkText.h"
#include "MessageBoxes.h"
#include "PeerPing.h"
#include "UserRecord.h"

namespace {

constexpr UINT kGroupTalkText = 32881;
constexpr UINT kPromptCaption = 32879;
// Room for one link tag, the terminating zero included.
constexpr std::size_t kTalkLinkSize = 128;

} // namespace

std::uint32_t CChatTalkLink::TalkPeer() const
{
    return m_dlg.m_nAddr;
}

bool CChatTalkLink::TalkPeerAway() const
{
    // Hidden and every presence class ranked above it count as away; without a peer record the
    // peer counts as present.
    return m_dlg.m_pPeer && m_dlg.m_pPeer->presenceClass >= kPresenceHidden;
}

bool CChatTalkLink::TalkPeerDirect() const
{
    // Only the value 1 means direct; a missing record or any other value sends the talk another
    // way.
    return m_dlg.m_pPeer != nullptr && m_dlg.m_pPeer->udpDirect == 1;
}

void CChatTalkLink::ForgetPeerDirect()
{
    // From here on TalkPeerDirect answers false, until something sets the flag in the peer record
    // again.
    if (m_dlg.m_pPeer)
        m_dlg.m_pPeer->udpDirect = 0;
}

std::string CChatTalkLink::TalkPeerName() const
{
    // Qt holds the name as Unicode, while notice lines are put together in GBK, so it is converted
    // before it leaves.
    return QStringToGbk(m_dlg.PeerDisplayName());
}

bool CChatTalkLink::TalkBroadcasting() const
{
    return m_dlg.m_nBroadcast != 0;
}

void CChatTalkLink::RefuseGroupTalk()
{
    ResMessageBox(kGroupTalkText, kPromptCaption, &m_dlg, MB_OK);
}

int CChatTalkLink::SendTalkControl(const char* subcmd, const char* object, int request, int yes)
{
    // The transport is used without a null check here and in the next two methods: it must be set
    // before a talk sends anything.
    return m_dlg.m_pTransport->SendShareControl(m_dlg.m_nAddr, subcmd, object, request, yes);
}

int CChatTalkLink::SendTalkCancel(const char* object)
{
    return m_dlg.m_pTransport->SendShareCancel(m_dlg.m_nAddr, object);
}

void CChatTalkLink::SendProbeAnswer(const char* answer, int direct, std::uint32_t address, int port)
{
    m_dlg.m_pTransport->SendProbeAnswer(m_dlg.m_nAddr, answer, direct, address, port);
}

void CChatTalkLink::TouchTalkPeer(bool asking)
{
    IChatHost* host = m_dlg.MainWnd();
    if (host == nullptr)
        return;
    host->TouchRecentContact(m_dlg.m_nAddr);
    // The recent contacts are touched in both cases; only the user's own asking also refreshes the
    // peer's link.
    if (asking)
        host->RefreshUserLink(m_dlg.m_nAddr);
}

void CChatTalkLink::RequestPeerLink(int kind)
{
    if (IChatHost* host = m_dlg.MainWnd())
        host->RequestPeerLink(m_dlg.m_nAddr, kind);
}

bool CChatTalkLink::UseTalkRelay(int start)
{
    IChatHost* host = m_dlg.MainWnd();
    // No main window and a refused relay give the same false, so the caller has one failure case
    // to handle.
    return host != nullptr && host->UseMediaRelay(m_dlg.m_nAddr, start) != 0;
}

IChatTalkHost::Ping CChatTalkLink::TalkPeerPing() const
{
    const CPeerPing* ping = CPeerPing::Instance();
    // Pending covers both a missing ping object and a check still running. The state is read only
    // after IsDone, and then anything but PEER_PING_FAILED counts as Done.
    if (ping == nullptr || !ping->IsDone(m_dlg.m_nAddr))
        return Ping::Pending;
    return ping->State(m_dlg.m_nAddr) == PEER_PING_FAILED ? Ping::Failed : Ping::Done;
}

void CChatTalkLink::PingTalkPeer()
{
    if (CPeerPing* ping = CPeerPing::Instance())
        ping->PingPeer(m_dlg.m_nAddr);
}

void CChatTalkLink::RemoveTalkMedia(bool video, DWORD direction)
{
    IChatHost* host = m_dlg.MainWnd();
    IChatMediaHost* media = host ? host->MediaHost() : nullptr;
    if (media == nullptr)
        return;
    // The hub keeps picture and sound apart: video ends as a stream, sound as a source, both by
    // peer and direction.
    if (video)
        media->RemoveAvRelayStream(0, m_dlg.m_nAddr, direction);
    else
        media->RemoveAvRelaySource(0, m_dlg.m_nAddr, direction);
}

void CChatTalkLink::CloseTalkRelay()
{
    IChatHost* host = m_dlg.MainWnd();
    if (IChatMediaHost* media = host ? host->MediaHost() : nullptr)
        media->CloseMediaRelay(m_dlg.m_nAddr);
}

int CChatTalkLink::SoundTrouble()
{
    IChatHost* host = m_dlg.MainWnd();
    IChatMediaHost* media = host ? host->MediaHost() : nullptr;
    // Test the result for a negative value before looking at its bits: 0 means no trouble, but -1
    // has every bit set and would read as all troubles at once.
    return media ? media->AudioDeviceTrouble() : -1;
}

void CChatTalkLink::ShowTalkNotice(const std::string& text)
{
    m_dlg.History().ShowNotice(text.c_str());
}

void CChatTalkLink::AppendTalkNotice(const std::string& text)
{
    m_dlg.History().AppendNoticeText(text.c_str());
}

void CChatTalkLink::InsertTalkLink(const std::string& text, const char* code, char choice)
{
    char target[kTalkLinkSize];
    // The tag carries the code, the peer's uid and the choice, which is what a later click has to
    // go by. When it cannot be built no link is inserted, since its text would lead nowhere.
    if (BuildLinkTag(target, sizeof target, code, "000000", static_cast<long>(m_dlg.m_nAddr), choice, 0, nullptr))
        m_dlg.History().InsertLink(text.c_str(), target, m_dlg.History().NoticeFormat());
}

void CChatTalkLink::RemoveTalkLinks(const char* code)
{
    m_dlg.History().RemoveLinksByCode(code);
}

void CChatTalkLink::RemoveRequestLinks(const char* tag)
{
    m_dlg.History().RemoveLinksOfRequest(tag);
}

void CChatTalkLink::KeepInputSelection(const std::function<void()>& change)
{
    CChatRichEd* input = m_dlg.InputEdit();
    // textCursor returns a copy, so it must be taken before the change runs and put back after it.
    // The change runs exactly once, before this method returns, even without an input box; a
    // lambda may therefore capture the caller's locals by reference.
    const QTextCursor selection = input ? input->textCursor() : QTextCursor();
    change();
    if (input)
        input->setTextCursor(selection);
}

void CChatTalkLink::FocusTalkInput()
{
    m_dlg.FocusInput();
}

void CChatTalkLink::SetTalkAvState(int code)
{
    if (CChatSubPage* side = m_dlg.SidePage())
        side->SetAvState(code);
}

void CChatTalkLink::ShowTalkVideoTab()
{
    if (CChatSubPage* side = m_dlg.SidePage())
        side->SelectVideoTab(0);
}

bool CChatTalkLink::ShowTalkVideo(int local)
{
    CChatSubPage* side = m_dlg.SidePage();
    // A window without a side page answers like a picture that could not start.
    return side != nullptr && side->ShowVideo(0, m_dlg.m_nAddr, local, 0) != 0;
}

bool CChatTalkLink::AddTalkAudio(int local)
{
    CChatSubPage* side = m_dlg.SidePage();
    return side != nullptr && side->SetAudio(0, m_dlg.m_nAddr, local, 0) != 0;
}

void CChatTalkLink::StartTalkCallTimer()
{
    CChatSubPage* side = m_dlg.SidePage();
    // The clock lives on the peer's video page, which can be missing even when there is a side
    // page; both steps are checked.
    if (CChatVideoPage* page = side ? side->PeerVideoPage() : nullptr)
        page->StartCallTimer();
}

void CChatTalkLink::StopTalkCallTimer()
{
    CChatSubPage* side = m_dlg.SidePage();
    if (CChatVideoPage* page = side ? side->PeerVideoPage() : nullptr)
        page->StopCallTimer();
}

void CChatTalkLink::UpdateTalkSidePage()
{
    if (CChatSubPage* side = m_dlg.SidePage())
        side->UpdateLayout();
}

void CChatTalkLink::ShowSidePageIfBusy()
{
    CChatSubPage* side = m_dlg.SidePage();
    if (side == nullptr || !m_dlg.IsConversationBusy())
        return;
    // ToggleSidePage flips the page, so it may be called only while the page is hidden; otherwise
    // a second talk or file would close it. The layout is brought up to date in both cases.
    if (!m_dlg.IsSidePageShown())
        m_dlg.ToggleSidePage();
    side->UpdateLayout();
}

void CChatTalkLink::SetTalkTimer(UINT_PTR id, UINT ms)
{
    // The timer is the window's own, so the id must be one from CChatDlgIds that no other part of
    // the window uses.
    m_dlg.SetTimer(id, ms);
}

void CChatTalkLink::KillTalkTimer(UINT_PTR id)
{
    m_dlg.KillTimer(id);
}

void CChatTalkLink::PlayTalkSound(int index)
{
    PlayEventSound(index);
}

void CChatTalkLink::StopTalkSound()
{
    // No index is passed: the call cannot be limited to the sound this talk started.
    StopEventSound();
}

void CChatTalkLink::QueryCharge()
{
    m_dlg.PaidTutoring().Query();
}

void CChatTalkLink::EndCharge()
{
    m_dlg.PaidTutoring().End();
}
