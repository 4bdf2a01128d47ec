#pragma once

#include <cstdint>

// Turn received peer text datagrams into server events for the owner window. Each returns 1 when it
// raised its event and 0 when it dropped the datagram (a required field missing, or "dst" not the
// signed-in user). Payloads are zero-terminated message texts; addresses are IPv4 in network byte order,
// ports in host byte order.

// "PTP": event 23 with a PeerVersionRecord.
int HandlePeerVersion(const char* payload, std::uint32_t peerAddress, int peerPort);
// "VAC": event 45 with a PeerNoticeRecord; text is the datagram from its byte 3 (the tid).
int HandlePeerNotice(const char* text, std::uint32_t peerAddress, int peerPort);
// "MSG": event 24 with a NoticeTextRecord.
int HandlePeerText(const char* payload);
// "FQR", by datagram or nested in a relayed "SWH": event 25 with a FileRequestRecord.
int HandleFileRequest(const char* msg);
