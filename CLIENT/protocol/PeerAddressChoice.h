#pragma once

#include <cstdint>

// Where the first datagram of a direct peer link goes (the hole punch), chosen from the addresses the
// server reported for the peer, and whether the UDP server is asked to relay the punch as well.

// A private-network IPv4 address (10/8, 172.16/12, 192.168/16), in host order (first octet in the top
// byte) or in dotted form.
bool IsPrivateIpv4(std::uint32_t hostOrder);
bool IsPrivateIpv4Address(const char* dotted);

// The client's version text that goes with every punch (at most 23 characters kept).
void SetClientVersionText(const char* text);
const char* GetClientVersionText();

// The own address as the server sees it ("exip" of the login answer) and the main server's address
// text; the login answer and the connection set them.
void SetOwnOuterAddress(const char* dotted);
void SetServerAddressText(const char* dotted);

// The peer transport's two senders that the choice uses.
class IPeerPunchSender {
public:
    virtual ~IPeerPunchSender() = default;
    // address in network byte order, port in host byte order.
    virtual void SendPtpRequest(std::uint32_t address, int port, std::uint32_t peerUid, const char* result,
                                const char* version) = 0;
    virtual void SendPtpGo(std::uint32_t peerUid) = 0;
};

constexpr int PEER_LINK_CONFIRMED = 1;

// 1 when a punch or a relay request was made, 0 when with a confirmed link (linkKind 1) nothing more
// is to be done. A punch to an address text that is not a dotted IPv4 address is left out.
// The peer believes a punch only from an address the server told it, and the server tells it ours when
// we ask for a relay: where the choice only punches, an address new to us (newAddress) asks for the
// relay too, unless the link is confirmed. Only new addresses: the server's answer names the same ones.
int SendHolePunch(IPeerPunchSender& channel, int linkKind, std::uint32_t peerUid, const char* innerAddress,
                  const char* innerPort, const char* outerAddress, const char* outerPort, const char* result,
                  bool newAddress);
