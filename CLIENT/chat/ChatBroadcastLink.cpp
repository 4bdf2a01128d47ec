#include "ChatBroadcastLink.h"

#include "ChatBroadcast.h"
#include "ChatDlg.h"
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

bool CChatBroadcastLink::SendBroadcastText(std::uint32_t recipient, const std::string& markup, bool toGroup)
{
    return toGroup ? SendGroupText(recipient, markup)
                   : m_dlg.SendTextDirect(recipient, markup, static_cast<std::int32_t>(m_dlg.m_nAddr), false);
}

bool CChatBroadcastLink::SendGroupText(std::uint32_t recipient, const std::string& markup)
{
    const std::int32_t seq = m_dlg.m_sending.NextSeq();
    std::vector<char> wire(CMD_MSG_BUFFER_SIZE);
    const std::string timenow = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toStdString();
    const int built = BuildChatMessage(nullptr, g_dwLoginUid, recipient, 1, markup.c_str(), timenow.c_str(),
                                       static_cast<std::int32_t>(m_dlg.m_nAddr), seq, nullptr, 0, nullptr, nullptr, 0,
                                       wire.data(), wire.size());
    if (!built || m_dlg.SendTextToServer(wire.data()) <= 0)
        return false;
    SaveMessageRecord(g_dwLoginUid, recipient, wire.data());
    return true;
}

void CChatBroadcastLink::TellBroadcastNotice(const std::string& text)
{
    m_dlg.AppendNoticeText(text.c_str());
}

std::vector<UserRecord*> CChatBroadcastLink::BroadcastGroupContacts(std::uint32_t groupUid)
{
    IChatHost* host = m_dlg.MainWnd();
    return host ? host->GroupContacts(groupUid) : std::vector<UserRecord*>();
}

void CChatBroadcastLink::BroadcastRunning()
{
    if (m_dlg.m_btnSend)
        m_dlg.m_btnSend->setEnabled(false);
    m_waitDlg = new CSendingWaitDlg(&m_dlg);
    m_waitDlg->setAttribute(Qt::WA_DeleteOnClose);
    m_waitDlg->Start();
}

void CChatBroadcastLink::BroadcastEnded(bool toList)
{
    if (m_waitDlg)
        m_waitDlg->close();
    if (m_dlg.m_btnSend)
        m_dlg.m_btnSend->setEnabled(true);
    if (toList && m_dlg.InputEdit())
        m_dlg.InputEdit()->ClearContent();
    const CChatBroadcast& broadcast = m_dlg.Broadcast();
    qInfo("chat window %u: broadcast sent to %d of %d", m_dlg.m_nAddr, broadcast.Tried() - broadcast.Failed(),
          broadcast.Tried());
}
