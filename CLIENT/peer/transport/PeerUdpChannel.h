#pragma once

#include "PeerUdpManager.h"
#include "WinTypes.h"

#include <netinet/in.h>

#include <cstdint>
#include <memory>

// The client's one peer UDP channel: the manager holder, the owner window that receives
// WM_SERVER_MESSAGE for the text datagrams, the own uid, the UDP server's address and the local
// address. Start, stop and the text dispatch run on the user-interface thread; the send functions
// may be called from any thread.

constexpr int UDP_CHANNEL_FIRST_PORT = 9001;
constexpr int PEER_LISTEN_SHORT_ID = 6;
constexpr std::uint16_t UDP_SERVER_DEFAULT_PORT = 6238;

// Where the channel's manager lives; null until the channel starts.
using PeerUdpHolder = std::shared_ptr<CPeerUdpManager>;

// What the events 26 ("FEX") and 78 ("NSF") carry: the payload as received (length bytes, then a
// zero byte) and its sender (address in network byte order, port in host byte order).
struct UdpPayloadRecord {
    const char* payload = nullptr;
    int length = 0;
    std::uint32_t peerAddress = 0;
    int peerPort = 0;
};

// The program's holder.
PeerUdpHolder* PeerChannelHolder();

// Starts the channel once: keeps owner and uid and makes the manager, asking for *port (written back
// with the port bound). 1 started (or already started), 0 when no port could be bound.
int UdpChannelStart(PeerUdpHolder* holder, int* port, HWND owner, std::uint32_t ownUid);
// Forgets owner and uid and stops the manager: every virtual connection closes without an event.
void UdpChannelStop(PeerUdpHolder* holder);
// The UDP server (address in network byte order); also reads the local host's address.
void SetUdpServerAddress(PeerUdpHolder* holder, std::uint32_t serverAddress, std::uint16_t serverPort);
// Where the program's channel binds: the address (network byte order; any address unless set) and the
// first port it asks for (9001 unless set; 0 lets the system pick). Tests bind to the loopback address.
void SetUdpChannelBinding(std::uint32_t address, int firstPort);
int UdpChannelFirstPort();

bool UdpChannelStarted();
std::uint32_t UdpChannelOwnUid();
int UdpChannelLocalPort();
// Network byte order; 0 when the host's address could not be read.
std::uint32_t UdpChannelLocalAddress();
std::uint32_t UdpServerAddress();
std::uint16_t UdpServerPort();

// Makes and starts a manager in the holder (kept there even when starting fails); 1/0.
int UdpManagerCreate(PeerUdpHolder* holder, int* port, UdpRawCallback callback);
// 1 sent, 0 when holder, manager, bytes or length are missing or nothing was sent.
int UdpManagerSendTo(PeerUdpHolder* holder, const char* bytes, int length, std::uint32_t address, int port);
void UdpManagerDestroy(PeerUdpHolder* holder);
int UdpSendTo(PeerUdpHolder* holder, std::uint32_t address, int port, const char* bytes, int length);
// The holder's manager, safe against a concurrent stop; null when there is none.
std::shared_ptr<CPeerUdpManager> UdpManagerOf(PeerUdpHolder* holder);

// The raw callback of the channel: the text datagrams ("ACK", "NAK", "PTP", "MSG", "FQR", "FEX",
// "VAC", "KEP", "NSF"). A datagram that is malformed, claims a sender it does not come from or is not
// for this user is dropped with a trace line. "ACK", "NAK" and "NSF" count only from the UDP server;
// "PTP", "MSG", "FQR" and "VAC" only from an address the server announced for their sender.
void DispatchUdpTextDatagram(int reserved, int kind, int length, const char* bytes, const sockaddr_in& from);
