#pragma once

#include "PeerUdpChannel.h"
#include "VirtualConn.h"

#include <cstdint>

// The handle API over the virtual connections: every call looks its connection up by id and fails
// with the value named when the id is unknown. Receive and Send may be called from any thread; the
// others belong to the user-interface thread.

// A new connection of kind 1 or 2 that reports to callback; 0 (also without a manager).
std::uint32_t VirConnCreate(PeerUdpHolder* holder, VirConnCallback callback, int kind);
// 0 for an unknown id.
int VirConnBind(std::uint32_t id, int localShortId);
// -3 for an unknown id.
int VirConnListen(std::uint32_t id, int value);
// Starts the handshake to the peer's short id at the address (network byte order); 0 for an unknown id.
int VirConnSetPeer(std::uint32_t id, std::uint32_t peerAddress, int peerPort, int peerShortId);
// -1 for an unknown id.
int VirConnReceive(std::uint32_t id, char* buffer, int bufferLength);
// -1 for an unknown id.
int VirConnSend(std::uint32_t id, const char* bytes, int length);
// Data packets of the connection, and of those it accepts as a listener, go to handler from now on
// (CVorlanVirtualConn::SetDataHandler); 0 for an unknown id, else 1.
int VirConnSetDataHandler(std::uint32_t id, VirConnDataHandler handler);
// Closes and forgets the connection, telling its owner (event 5) unless it had ended; -1 for an
// unknown id.
int VirConnClose(std::uint32_t id, int ignored);
// 0 for an unknown id.
int VirConnGetPeerInfo(std::uint32_t id, VirConnPeerInfo& info);
