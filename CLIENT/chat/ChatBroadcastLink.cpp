/*
 * Carries out a broadcast's requests on the chat window: texts go through its outbox, notices into
 * its history, and a group's contacts come from the main window.
 */
#include "ChatBroadcastLink.h"

#include "ChatBroadcast.h"
#include "ChatDlg.h"
#include "ChatOutbox.h"
#include "ChatRichEd.h"
#include "MyButton.h"
#include "SendingWaitDlg.h"

#include <QDebug>

#include <vector>

bool CChatBroadcastLink::SendBroadcastText(std::uint32_t recipient, const std::string& markup, bool toGroup)
{
    CChatOutbox& outbox = m_dlg.Outbox();
    return toGroup ? outbox.SendToGroupMember(recipient, markup)
                   : outbox.SendDirect(recipient, markup, static_cast<std::int32_t>(m_dlg.m_nAddr), false);
}

void CChatBroadcastLink::TellBroadcastNotice(const std::string& text)
{
    m_dlg.History().AppendNoticeText(text.c_str());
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
    // The dialog deletes itself once closed, and the QPointer then turns null by itself.
    m_waitDlg = new CSendingWaitDlg(&m_dlg);
    m_waitDlg->setAttribute(Qt::WA_DeleteOnClose);
    m_waitDlg->Start();
}

void CChatBroadcastLink::BroadcastEnded(bool toList)
{
    // A broadcast with a single recipient ends without BroadcastRunning, so there may be no dialog
    // to close.
    if (m_waitDlg)
        m_waitDlg->close();
    if (m_dlg.m_btnSend)
        m_dlg.m_btnSend->setEnabled(true);
    if (toList && m_dlg.InputEdit())
        m_dlg.InputEdit()->ClearContent();
    const CChatBroadcast& broadcast = m_dlg.Broadcast();
    // With 5 texts tried and 2 failed the line reads "sent to 3 of 5".
    qInfo("chat window %u: broadcast sent to %d of %d", m_dlg.m_nAddr, broadcast.Tried() - broadcast.Failed(),
          broadcast.Tried());
}
