#include "ChatDlg.h"

#include "ChatBroadcast.h"
#include "ChatRequestBuilders.h"
#include "ChatRichEd.h"
#include "ClientSettings.h"
#include "CommandMessage.h"
#include "MyButton.h"
#include "SendingWaitDlg.h"
#include "UserSettings.h"

#include <QDateTime>
#include <QDebug>

#include <vector>

void CChatDlg::SetBroadcastHeader(const QString& header)
{
    m_strHeader = header;
    OnPeerStatusChanged();
}

CChatBroadcast& CChatDlg::Broadcast() const
{
    return *m_broadcast;
}

bool CChatDlg::SendBroadcastText(std::uint32_t recipient, const std::string& markup, bool toGroup)
{
    return toGroup ? SendGroupText(recipient, markup)
                   : SendTextDirect(recipient, markup, static_cast<std::int32_t>(m_nAddr), false);
}

bool CChatDlg::SendGroupText(std::uint32_t recipient, const std::string& markup)
{
    ++m_nSendSeq;
    std::vector<char> wire(CMD_MSG_BUFFER_SIZE);
    const std::string timenow = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toStdString();
    const int built = BuildChatMessage(nullptr, g_dwLoginUid, recipient, 1, markup.c_str(), timenow.c_str(),
                                       static_cast<std::int32_t>(m_nAddr), m_nSendSeq, nullptr, 0, nullptr, nullptr, 0,
                                       wire.data(), wire.size());
    if (!built || SendTextToServer(wire.data()) <= 0)
        return false;
    SaveMessageRecord(g_dwLoginUid, recipient, wire.data());
    return true;
}

void CChatDlg::TellBroadcastNotice(const std::string& text)
{
    AppendNoticeText(text.c_str());
}

std::vector<UserRecord*> CChatDlg::BroadcastGroupContacts(std::uint32_t groupUid)
{
    return m_pMainDlg ? m_pMainDlg->GroupContacts(groupUid) : std::vector<UserRecord*>();
}

void CChatDlg::BroadcastRunning()
{
    if (m_btnSend)
        m_btnSend->setEnabled(false);
    m_pWaitDlg = new CSendingWaitDlg(this);
    m_pWaitDlg->setAttribute(Qt::WA_DeleteOnClose);
    m_pWaitDlg->Start();
}

void CChatDlg::BroadcastEnded(bool toList)
{
    if (m_pWaitDlg)
        m_pWaitDlg->close();
    if (m_btnSend)
        m_btnSend->setEnabled(true);
    if (toList && m_editInput)
        m_editInput->ClearContent();
    qInfo("chat window %u: broadcast sent to %d of %d", m_nAddr, m_broadcast->Tried() - m_broadcast->Failed(),
          m_broadcast->Tried());
}
