#include "ChatExchangeLink.h"

#include "ChatDlg.h"
#include "ChatFileTasks.h"
#include "ChatSubPage.h"
#include "FileTransSubPage.h"
#include "UserRecord.h"

std::uint32_t CChatExchangeLink::ExchangePeer() const
{
    return m_dlg.m_nAddr;
}

UserRecord* CChatExchangeLink::ExchangePeerRecord()
{
    return m_dlg.m_pPeer;
}

QString CChatExchangeLink::ExchangePeerName() const
{
    return m_dlg.PeerDisplayName();
}

bool CChatExchangeLink::ExchangeBroadcasting() const
{
    return m_dlg.m_nBroadcast != 0;
}

ChatChosenFile& CChatExchangeLink::ExchangeFile()
{
    return m_dlg.Files().Chosen();
}

int CChatExchangeLink::SendExchangeMessage(const OlderFileMessage& message)
{
    return m_dlg.m_pTransport->SendOlderFileMessage(m_dlg.m_nAddr, message);
}

void CChatExchangeLink::ShowExchangeNotice(const std::string& text)
{
    m_dlg.History().ShowNotice(text.c_str());
}

void CChatExchangeLink::FocusExchangeInput()
{
    m_dlg.FocusInput();
}

void CChatExchangeLink::TouchExchangePeer()
{
    if (IChatHost* host = m_dlg.MainWnd())
        host->TouchRecentContact(m_dlg.m_nAddr);
}

void CChatExchangeLink::ShowExchangePage()
{
    if (m_dlg.SidePage() && !m_dlg.IsSidePageShown())
        m_dlg.ToggleSidePage();
}

bool CChatExchangeLink::AddExchangeItem(int mode, int sending, std::uint32_t offset)
{
    CChatSubPage* side = m_dlg.SidePage();
    if (side == nullptr)
        return false;
    const ChatChosenFile& file = m_dlg.Files().Chosen();
    const UserRecord* peer = m_dlg.m_pPeer;
    FexItemSpec spec;
    spec.firstId = 0;
    spec.peerUid = m_dlg.m_nAddr;
    spec.serial = CChatDlg::kExchangeSerial;
    spec.direction = sending;
    spec.mode = mode;
    spec.path = file.path;
    spec.length = file.size;
    spec.value1 = peer ? peer->udpIp : 0;
    spec.value2 = peer ? static_cast<int>(peer->udpPort) : 0;
    spec.startOffset = offset;
    side->AddFileItem(spec);
    return true;
}

void CChatExchangeLink::AddSessionItem(DirectTransferSession* session)
{
    if (CChatSubPage* side = m_dlg.SidePage())
        side->AddTransferItem(session, CChatDlg::kExchangeSerial);
}

void CChatExchangeLink::RemoveExchangeItem()
{
    if (CChatSubPage* side = m_dlg.SidePage())
        side->RemoveFileItem(CChatDlg::kExchangeSerial);
}

void CChatExchangeLink::SetExchangeTimer(UINT_PTR id, UINT ms)
{
    m_dlg.SetTimer(id, ms);
}

void CChatExchangeLink::KillExchangeTimer(UINT_PTR id)
{
    m_dlg.KillTimer(id);
}
