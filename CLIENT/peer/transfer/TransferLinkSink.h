#pragma once

#include "PeerLinkSink.h"

#include <cstdint>

class CPeerLinks;
class CTransferManage;

// The transfer datagrams (type 51) of the peer links go straight to the transfer manager for as long as
// this lives: the links' owner never sees them. Made and dropped on the thread that reads the channel,
// after the manager is made and before it goes.
class CTransferLinkSink final : public IPeerLinkSink {
public:
    CTransferLinkSink(CPeerLinks& links, CTransferManage& manager);
    ~CTransferLinkSink() override;
    CTransferLinkSink(const CTransferLinkSink&) = delete;
    CTransferLinkSink& operator=(const CTransferLinkSink&) = delete;

    void OnPeerLinkDatagram(std::uint32_t connId, const PeerLinkDatagram& datagram) override;

private:
    CPeerLinks& m_links;
    CTransferManage& m_manager;
};
