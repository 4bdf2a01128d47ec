/*
 * Keeps a locked map from peer to connection and answers the manager's send events from it.
 */
#include "TransferLinks.h"

#include "BinaryDatagram.h"

void CTransferLinks::Set(std::uint32_t peerUid, std::uint32_t connId)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (connId != 0)
        m_links[peerUid] = connId;
    else
        m_links.erase(peerUid);
}

void CTransferLinks::Clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_links.clear();
}

std::uint32_t CTransferLinks::ConnectedLinkOf(std::uint32_t peerUid)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_links.find(peerUid);
    return found == m_links.end() ? 0 : found->second;
}

int CTransferLinks::OnTransferSend(int event, const TransferSendRecord& record)
{
    const std::uint32_t connId = ConnectedLinkOf(record.peerUid);
    if (event == TRANSFER_EVENT_LINK_UP)
        return connId != 0 ? 1 : 0;
    if (event != TRANSFER_EVENT_DATAGRAM || connId == 0)
        return -1;
    // ConnectedLinkOf has already released the lock, so a slow send does not hold up Set or Clear;
    // the link may therefore go between the lookup and this call.
    return VirConnSendTransfers(connId, record.peerUid, record.datagrams, record.count);
}
