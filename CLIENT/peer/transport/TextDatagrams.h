#pragma once

#include "PeerUdpChannel.h"

#include <cstdint>

class IPeerPunchSender;

// The text datagrams this client sends: hole punching ("PTP"), keep-alives ("KEP"), file exchange
// ("FEX") and the media notice ("VAC"). Addresses in network byte order, ports in host byte order.
// Each returns 1 when the datagram went out, 0 otherwise, except SendPtpGo and SendPtpKeep (always 0).

constexpr int FEX_DIRECTION_SEND = 0;
constexpr int FEX_DIRECTION_RECEIVE = 1;
constexpr int FEX_DIRECTION_STOP = 2;
// The nested text of a relayed command, at most.
constexpr int SWITCH_NESTED_MAX = 7200;

// "PTP" tid "ptp_<result>" to the address: a message with tid, src, dst, result and version.
int SendPtpRequest(PeerUdpHolder* holder, std::uint32_t address, int port, std::uint32_t dstUid, const char* result,
                   const char* version);
// "PTP" to the UDP server asking it to have the peer punch: tid "ptp_go_<peer, 8 digits>", src, dst,
// inip and inport (the local address and bound port), result "go".
int SendPtpGo(PeerUdpHolder* holder, std::uint32_t peerUid);
// "KEP" tid "ptp_keep" with a "PTP" message: result "go" or "back".
int SendPtpKeep(PeerUdpHolder* holder, std::uint32_t address, int port, std::uint32_t dstUid, int go);
// "FEX" with tid "FEX_snd", "FEX_rcv" or "FEX_stp" and the serial in 8 digits; the bytes as binary payload.
int SendFexDatagram(PeerUdpHolder* holder, std::uint32_t address, int port, int serial, int direction,
                    const char* bytes, int length);
// "VAC" with tid "<prefix><number, 8 digits>_<own uid, 8 digits>" and no payload.
int SendVacNotice(PeerUdpHolder* holder, std::uint32_t address, int port, const char* prefix, int number);

// The program's senders, over the program's channel.
int SendPtpRequestEx(int ignored, std::uint32_t dstUid, std::uint32_t address, int port, const char* result);
int SendPtpGoEx(int ignored, std::uint32_t peerUid);
int SendPtpKeepEx(std::uint32_t address, int port);
// Prefixes "AGo", "VGo" (audio or video offered) and "ABk", "VBk" (the answers).
int SendPtpDataEx(const char* prefix, int number, std::uint32_t address, int port);
// 0 without sending when length is above 7200.
int SendSwitchCommandEx(std::uint32_t src, std::uint32_t dst, const char* cmd, const char* nested, int length);
int SendNmtCommandEx(std::uint32_t src, std::uint32_t dst, const char* word, int number, const char* nested,
                     int length);
int SendCheckAliveEx(int number, std::uint32_t dst, const char* text);

// The program's channel as the sender of the hole punches that the peer address choice makes.
IPeerPunchSender& ChannelPunchSender();
