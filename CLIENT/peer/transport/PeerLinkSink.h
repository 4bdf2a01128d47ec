#pragma once

#include "PeerLinkDatagram.h"

#include <cstdint>

// Takes the datagrams of one type that arrive on greeted links, in place of the links' owner: a layer
// that owns both the links and what the datagrams are for takes them without a trip through the owner.
// The thread that reads the channel.
class IPeerLinkSink {
public:
    virtual ~IPeerLinkSink() = default;
    // The datagram is read and attributed as for the owner; its bytes last until the call returns, or
    // until the end of the channel's batch when they lie in it (ReceiveBatch.h).
    virtual void OnPeerLinkDatagram(std::uint32_t connId, const PeerLinkDatagram& datagram) = 0;
};
