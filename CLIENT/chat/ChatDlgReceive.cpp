/*
 * Takes in what concerns the peer: transfer and media notifications, messages, typing state,
 * presence and signature. Notifications are passed to the talk or the older file exchange by their
 * code. A message is written to the history as a name line, its content and a line break, and its
 * time is kept for the hint line, which falls back to it when the peer stops typing. Presence
 * changes rebuild the header, title icon and add-contact button from the peer's record.
 */
#include "ChatDlg.h"

#include "ChatExchange.h"
#include "ChatFileTasks.h"
#include "ChatPictureQueue.h"
#include "ChatPresence.h"
#include "ChatSubPage.h"
#include "ChatTalk.h"
#include "ClientSettings.h"
#include "GbkText.h"
#include "MyButton.h"
#include "UserRecord.h"
#include "UserSettings.h"

#include "HoverLabel.h"

#include <cstring>
#include <string>
#include <string_view>

LRESULT CChatDlg::OnChatNotify(WPARAM code, LPARAM record)
{
    // The code decides which record type the pointer is cast to, so sender and case must agree on
    // it. The two FEX answers carry no record: yes becomes signal 1 and no becomes 0.
    switch (code) {
    case CHATNOTIFY_MEDIA_CHECK:
        if (const auto* check = reinterpret_cast<const ChatMediaCheck*>(record))
            m_talk->OnMediaLinkState(check->text, check->overUdp, check->address, check->port);
        break;
    case CHATNOTIFY_FILE_REQUEST:
        m_exchange->OnOlderFileRequest(reinterpret_cast<const FileRequestRecord*>(record));
        break;
    case CHATNOTIFY_FEX_PACKET:
        m_exchange->OnExchangePacket(reinterpret_cast<const FileExchangeRecord*>(record));
        break;
    case CHATNOTIFY_FEX_YES:
    case CHATNOTIFY_FEX_NO:
        m_exchange->OnExchangeSignal(code == CHATNOTIFY_FEX_YES ? 1 : 0);
        break;
    default:
        break;
    }
    return 0;
}

QString CChatDlg::PeerDisplayName() const
{
    // Without a peer record the number itself serves as the name.
    if (!m_pPeer)
        return QString::number(m_nAddr);
    return GbkToQString(GetUserDisplayName(m_pPeer));
}

void CChatDlg::OnPeerFileMessage(const NtFileMessage& message)
{
    m_files->OnPeerFileMessage(message);
}

void CChatDlg::OnPeerText(const ChatTextNotice& notice)
{
    // The content may fill its array without a terminating zero, so the length is bounded by the
    // array size.
    const std::string_view markup(notice.content, strnlen(notice.content, sizeof notice.content));
    {
        std::string plain;
        m_history.MarkupFormat(std::string(markup).c_str(), &plain);
        // The earlier-messages block keeps received messages by time and plain text. The same pair
        // is given here, before the message is appended, so one already shown there does not stand
        // in the history twice.
        m_earlierTexts.DropCopy(std::string(notice.timenow, sizeof notice.timenow), plain);
    }
    const std::string time = CChatHistoryWriter::TimeText(notice.timenow);
    m_history.AppendPeerNameLine(QStringToGbk(PeerDisplayName()) + ' ' + time);

    char content[sizeof notice.content];
    GbkSafeCopy(content, sizeof content, markup);
    ReceivedPictureList pictures;
    if (TakeReceivedPictures(m_nAddr, notice.serial, &pictures) && pictures.count > 0)
        ShowReceivedPictures(content, pictures);
    else
        m_history.AppendChatText(content, true);
    m_history.AppendChatText("\r\n", false);

    // Takes exactly 19 characters, so the time text must be at least that long.
    m_strLastRecvTime = QString::fromLatin1(time.data(), 19);
    ShowHint(QStringLiteral("最后一条消息收于 %1").arg(m_strLastRecvTime));
}

void CChatDlg::OnPeerTyping(const char* state)
{
    if (m_nBroadcast != 0)
        return;
    QString hint;
    if (state && std::strcmp(state, "typing") == 0)
        hint = PeerDisplayName() + QStringLiteral(" 正在输入消息……");
    else if (!m_strLastRecvTime.isEmpty())
        hint = QStringLiteral("最后一条消息收于 %1").arg(m_strLastRecvTime);
    // The order of choice is typing, then the time of the last message, then the send key hint
    // when nothing has been received yet.
    if (hint.isEmpty())
        hint = SendKeyHint();
    ShowHint(hint);
}

void CChatDlg::OnPeerStatusChanged()
{
    // A broadcast window may go on without a peer record; a one-to-one window needs it for the
    // header below.
    if (!m_lblPeerName || (m_nBroadcast == 0 && !m_pPeer))
        return;
    // A broadcast window keeps the header its opener gave it.
    if (m_nBroadcast == 0) {
        m_strHeader = PeerDisplayName() + PresenceSuffix(m_pPeer->status) + QLatin1Char(':')
            + GbkToQString(RecordText(m_pPeer->signContent));
        // The title shows the peer's presence, and a contact is not offered as a friend again.
        m_nTitleIcon = PresenceIconId(m_pPeer->gender, m_pPeer->status, false);
        SetCaptionIcon(PresenceIcon(m_nTitleIcon));
        // With no main window to ask, the button stays visible.
        if (m_btnAddContact)
            m_btnAddContact->setVisible(!(m_pMainDlg && m_pMainDlg->IsContact(m_nAddr)));
    }
    m_lblPeerName->SetLabelText(QStringToGbk(m_strHeader).c_str());
    m_lblPeerName->update();
    update();
}

void CChatDlg::RefreshPeerInfo()
{
    AnnounceTransferVersion();
    OnPeerStatusChanged();
    // The page may not exist yet; CreateSidePage sets the nick itself then.
    if (m_pSidePage && m_pPeer) {
        m_pSidePage->SetPeerNick(m_pPeer->nick);
        m_pSidePage->NavigateChatCard();
    }
}

void CChatDlg::RequestPeerSignature()
{
    if (!m_pPeer || m_pPeer->presenceClass == kPresenceLoggedOut)
        return;
    // The last argument is 1 while the peer's client version is still empty, otherwise 0.
    m_pTransport->SendSignatureRequest(m_nAddr, m_pPeer->clientVersion[0] == '\0' ? 1 : 0);
}
