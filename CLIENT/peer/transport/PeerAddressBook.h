#pragma once

#include <cstdint>

struct PeerAddressRecord;

// The addresses the server announced for each peer (its "PTP" answer: the inner and the outer address
// and port). A datagram that names its sender is believed only from an address the server announced
// for that sender; a direct link is opened only to one. Addresses in network byte order, ports in host
// byte order. The newest few addresses of a peer are kept. Any thread.

// Each returns true when the book did not hold an address it was given.
bool AnnouncePeerAddress(std::uint32_t uid, std::uint32_t address, int port);
// Both addresses of the record (texts that do not read as IPv4 address and port are left out).
bool AnnouncePeerAddresses(const PeerAddressRecord& record);
bool IsAnnouncedPeerAddress(std::uint32_t uid, std::uint32_t address, int port);
void ForgetPeerAddresses(std::uint32_t uid);
void ForgetAllPeerAddresses();
