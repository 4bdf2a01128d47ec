/*
 * Sets the broadcast header, reruns the peer-status update and exposes m_broadcast.
 */
#include "ChatDlg.h"

#include "ChatBroadcast.h"

void CChatDlg::SetBroadcastHeader(const QString& header)
{
    m_strHeader = header;
    OnPeerStatusChanged();
}

CChatBroadcast& CChatDlg::Broadcast() const
{
    return *m_broadcast;
}
