/*
 * Passes what the file tasks ask on to the chat window's side page, history, exchange, talk state
 * and timers, and to the program's picture queue and transfer engine. The object keeps no state of
 * its own: uid, presence and name are read from the window at the moment of the call, so an answer
 * can differ from one call to the next. The side page and the main window may be null, and calls
 * that need them then do nothing or report zero.
 */
#include "ChatFileTasksLink.h"

#include "CTransferManage.h"
#include "ChatDlg.h"
#include "ChatLink.h"
#include "ChatExchange.h"
#include "ChatFileTransfers.h"
#include "ChatPictureQueue.h"
#include "ChatSubPage.h"
#include "ChatTalk.h"
#include "Prompter.h"
#include "UserRecord.h"

namespace {

// Room for one link target, built on the stack in InsertFileLink.
constexpr std::size_t kFileLinkSize = 64;

} // namespace

std::uint32_t CChatFileTasksLink::FilePeer() const
{
    return m_dlg.m_nAddr;
}

// Relies on the order of the presence values: kPresenceHidden and whatever ranks above it count as
// away. Without a peer record the answer is false.
bool CChatFileTasksLink::FilePeerAway() const
{
    return m_dlg.m_pPeer && m_dlg.m_pPeer->presenceClass >= kPresenceHidden;
}

bool CChatFileTasksLink::FilePeerSignedOut() const
{
    return m_dlg.m_pPeer && m_dlg.m_pPeer->presenceClass == kPresenceLoggedOut;
}

QString CChatFileTasksLink::FilePeerName() const
{
    return m_dlg.PeerDisplayName();
}

bool CChatFileTasksLink::FileBroadcasting() const
{
    return m_dlg.m_nBroadcast != 0;
}

CFileRequestList* CChatFileTasksLink::FileRequests()
{
    return m_dlg.FileRequests();
}

IChatPictureQueue* CChatFileTasksLink::FileQueue()
{
    return ChatPictureQueue();
}

IChatFileTransfers* CChatFileTasksLink::FileEngine()
{
    return ProgramFileTransfers();
}

bool CChatFileTasksLink::PeerTransfersTooOld()
{
    CTransferManage* engine = CTransferManage::Instance();
    // The engine is tested before it is used. FilePeerAway is also false without a peer record, so
    // the record needs its own test. Only a result of -1 means too old; with another result the
    // offer is not held back.
    return engine && !FilePeerAway() && m_dlg.m_pPeer && engine->CheckPeerVersion(m_dlg.m_nAddr) == -1;
}

// The peer's uid and the transfer number identify the item, and sending picks the kind.
// RemoveFileItem must be called with the same number and flag to reach it again.
void CChatFileTasksLink::AddFileItem(const char* path, std::int64_t total, std::int32_t transfer, bool sending)
{
    CChatSubPage* side = m_dlg.SidePage();
    if (side == nullptr)
        return;
    if (sending)
        side->AddSendFile(path, total, m_dlg.m_nAddr, transfer);
    else
        side->AddRecvFile(path, total, m_dlg.m_nAddr, transfer);
}

void CChatFileTasksLink::RemoveFileItem(std::int32_t transfer, bool sending)
{
    CChatSubPage* side = m_dlg.SidePage();
    if (side == nullptr)
        return;
    if (sending)
        side->RemoveSendFile(m_dlg.m_nAddr, transfer);
    else
        side->RemoveRecvFile(m_dlg.m_nAddr, transfer);
}

int CChatFileTasksLink::FileItemCount()
{
    CChatSubPage* side = m_dlg.SidePage();
    return side ? side->GetFileCount() : 0;
}

void CChatFileTasksLink::CancelFileItems()
{
    if (CChatSubPage* side = m_dlg.SidePage())
        side->CancelAllFiles();
}

void CChatFileTasksLink::ShowFileNotice(const std::string& text)
{
    m_dlg.History().ShowNotice(text.c_str());
}

void CChatFileTasksLink::AppendFileNotice(const std::string& text)
{
    m_dlg.History().AppendNoticeText(text.c_str());
}

std::string CChatFileTasksLink::InsertFileLink(const std::string& text, const char* code, char choice)
{
    char target[kFileLinkSize];
    // The target is built before anything is shown, so a failure leaves the history untouched.
    if (!BuildLinkTag(target, sizeof target, code, "000000", static_cast<long>(m_dlg.m_nAddr), choice, 0, nullptr))
        return {};
    m_dlg.History().InsertLink(text.c_str(), target, m_dlg.History().NoticeFormat());
    // The return value copies the target out of the stack buffer.
    return target;
}

void CChatFileTasksLink::RemoveFileLinks(const char* code)
{
    m_dlg.History().RemoveLinksByCode(code);
}

void CChatFileTasksLink::RemoveRequestLinks(const char* tag)
{
    m_dlg.History().RemoveLinksOfRequest(tag);
}

void CChatFileTasksLink::FocusFileInput()
{
    m_dlg.FocusInput();
}

void CChatFileTasksLink::TouchFilePeer(bool asking)
{
    // An asking peer is handled by the window alone; the return keeps the plain touch below from
    // running as well.
    if (asking) {
        m_dlg.TouchAskingPeer();
        return;
    }
    if (IChatHost* host = m_dlg.MainWnd())
        host->TouchRecentContact(m_dlg.m_nAddr);
}

void CChatFileTasksLink::TellEmptyFile()
{
    Prompter().MessageBox(&m_dlg, QStringLiteral("这是一个空文件，请重新选择一个。"), QStringLiteral("警告"), MB_OK);
}

int CChatFileTasksLink::ChooseSavePath(const char* name, std::int64_t offered, std::string* path, std::int64_t* offset)
{
    return m_dlg.ChooseSavePath(name, offered, path, offset);
}

void CChatFileTasksLink::SetFileTimer(UINT_PTR id, UINT ms)
{
    m_dlg.SetTimer(id, ms);
}

void CChatFileTasksLink::KillFileTimer(UINT_PTR id)
{
    m_dlg.KillTimer(id);
}

bool CChatFileTasksLink::UsesOlderExchange()
{
    return m_dlg.Exchange().UsesOlderExchange();
}

int CChatFileTasksLink::OfferOverOlderExchange()
{
    return m_dlg.Exchange().OfferOverOlderExchange();
}

void CChatFileTasksLink::StopExchangeOnSignOut()
{
    m_dlg.Exchange().OnSignOut();
}

void CChatFileTasksLink::SettlePeerLink()
{
    // Sets a plain flag, so calling it again for a further file changes nothing.
    m_dlg.Talk().State().linkSettled = 1;
}
