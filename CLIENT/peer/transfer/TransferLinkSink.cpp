/*
 * Routes transfer datagrams to the manager by holding their sink slot from constructor to
 * destructor, so the links and the manager must both outlive it.
 */
#include "TransferLinkSink.h"

#include "BinaryDatagram.h"
#include "CTransferManage.h"
#include "PeerLinks.h"

CTransferLinkSink::CTransferLinkSink(CPeerLinks& links, CTransferManage& manager) : m_links(links), m_manager(manager)
{
    m_links.SetSink(PEER_DGRAM_TRANSFER, this);
}

CTransferLinkSink::~CTransferLinkSink()
{
    m_links.SetSink(PEER_DGRAM_TRANSFER, nullptr);
}

void CTransferLinkSink::OnPeerLinkDatagram(std::uint32_t, const PeerLinkDatagram& datagram)
{
    m_manager.OnTransferDatagram(datagram.payload, datagram.length, datagram.uid);
}
