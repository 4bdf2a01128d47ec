#include "ChatDlg.h"

#include "ChatRequestBuilders.h"
#include "ChatRichEd.h"
#include "ClientSettings.h"
#include "CommandMessage.h"
#include "GbkText.h"
#include "MyButton.h"
#include "SendingWaitDlg.h"
#include "UserRecord.h"
#include "UserSettings.h"

#include <QDateTime>
#include <QDebug>

#include <cstring>
#include <vector>

void CChatDlg::SetBroadcastRecipients(const std::vector<UserRecord*>& recipients)
{
    m_nBroadcastKind = 0;
    m_broadcastTo.clear();
    for (const UserRecord* user : recipients) {
        // The list ends at its first entry without a record, as the opener's list does.
        if (!user)
            break;
        m_broadcastTo.push_back({user->uid, GetUserDisplayName(user)});
    }
}

void CChatDlg::SetBroadcastGroup(std::uint32_t groupUid)
{
    m_nBroadcastKind = 1;
    m_nGroupUid = groupUid;
}

void CChatDlg::SetBroadcastHeader(const QString& header)
{
    m_strHeader = header;
    OnPeerStatusChanged();
}

void CChatDlg::StartBroadcast(const std::string& markup)
{
    if (IsBroadcasting())
        return;
    m_strBroadcastText = markup;
    m_posRecipient = 0;
    m_nBroadcastSent = 0;
    m_nBroadcastFailed = 0;
    if (m_nBroadcastKind != 0) {
        m_bGroupSending = 1;
        m_broadcastTo.clear();
        if (m_pMainDlg) {
            for (const UserRecord* user : m_pMainDlg->GroupContacts(m_nGroupUid))
                m_broadcastTo.push_back({user->uid, GetUserDisplayName(user)});
        }
    }
    if (m_broadcastTo.empty()) {
        m_bGroupSending = 0;
        AppendNoticeText(Utf8ToGbk("没有可以接收消息的联系人。\r\n").c_str());
        return;
    }
    if (m_btnSend)
        m_btnSend->setEnabled(false);
    BroadcastNext();
    if (!IsBroadcasting())
        return;
    SetTimer(m_nBroadcastKind == 0 ? TIMER_BROADCAST_LIST : TIMER_BROADCAST_GROUP, kBroadcastStep);
    m_pWaitDlg = new CSendingWaitDlg(this);
    m_pWaitDlg->setAttribute(Qt::WA_DeleteOnClose);
    m_pWaitDlg->Start();
}

bool CChatDlg::IsBroadcasting() const
{
    return !m_strBroadcastText.empty();
}

bool CChatDlg::SendGroupText(std::uint32_t recipient)
{
    ++m_nSendSeq;
    std::vector<char> wire(CMD_MSG_BUFFER_SIZE);
    const std::string timenow = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toStdString();
    const int built = BuildChatMessage(nullptr, g_dwLoginUid, recipient, 1, m_strBroadcastText.c_str(), timenow.c_str(),
                                       static_cast<std::int32_t>(m_nAddr), m_nSendSeq, nullptr, 0, nullptr, nullptr, 0,
                                       wire.data(), wire.size());
    if (!built || SendTextToServer(wire.data()) <= 0)
        return false;
    SaveMessageRecord(g_dwLoginUid, recipient, wire.data());
    return true;
}

void CChatDlg::BroadcastNext()
{
    if (m_posRecipient >= m_broadcastTo.size()) {
        EndBroadcast();
        return;
    }
    const BroadcastRecipient& to = m_broadcastTo[m_posRecipient++];
    const bool sent = m_nBroadcastKind == 0
                          ? SendTextDirect(to.uid, m_strBroadcastText, static_cast<std::int32_t>(m_nAddr), false)
                          : SendGroupText(to.uid);
    ++m_nBroadcastSent;
    if (!sent) {
        ++m_nBroadcastFailed;
        AppendNoticeText((Utf8ToGbk("消息没有发送给 ") + to.name + Utf8ToGbk("。\r\n")).c_str());
    }
    if (m_posRecipient >= m_broadcastTo.size())
        EndBroadcast();
}

void CChatDlg::EndBroadcast()
{
    KillTimer(TIMER_BROADCAST_LIST);
    KillTimer(TIMER_BROADCAST_GROUP);
    if (m_pWaitDlg)
        m_pWaitDlg->close();
    m_strBroadcastText.clear();
    // A group's texts all failing leaves no answer to wait for.
    if (m_nBroadcastKind != 0 && m_nBroadcastFailed == m_nBroadcastSent)
        m_bGroupSending = 0;
    if (m_btnSend)
        m_btnSend->setEnabled(true);
    if (m_nBroadcastKind == 0 && m_editInput)
        m_editInput->ClearContent();
    qInfo("chat window %u: broadcast sent to %d of %d", m_nAddr, m_nBroadcastSent - m_nBroadcastFailed,
          m_nBroadcastSent);
}
