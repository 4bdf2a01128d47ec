/*
 * Builds the datagrams peers exchange over a virtual connection and passes them on for sending.
 * The single-datagram senders choose the type and the header uid, the media ones through
 * SendMedia, and end in SendBinary, which checks the lengths and lays out the bytes.
 * VirConnSendTransfers goes round that path: it finds the connection itself and gives SendBatch
 * one header to share among many payloads. No state is kept here between calls.
 */
#include "BinaryDatagram.h"

#include "PeerUdpChannel.h"
#include "VirConnApi.h"
#include "VirConnMap.h"

#include <cstring>

namespace {

// Shifting the bytes out makes the order independent of the host: 10002 (0x2712) is written as 12
// 27 00 00.
void WriteLittleEndian32(char* out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

int SendBinary(std::uint32_t id, int type, std::uint32_t uid, const unsigned char* pieceHeader, const char* bytes,
               int length)
{
    // With a piece header the media bytes start at 10 instead of 6, which leaves four fewer for
    // them.
    const int headerLength = BINARY_HEADER_LEN + (pieceHeader ? MEDIA_PIECE_HEADER_LEN : 0);
    // Null bytes are accepted with length 0, which sends the headers alone.
    if (length < 0 || (length > 0 && !bytes) || headerLength + length > VIR_CONN_MAX_DATA)
        return 0;
    // The zero fill also supplies byte 1, which nothing below writes.
    char datagram[VIR_CONN_MAX_DATA] = {};
    datagram[0] = static_cast<char>(type);
    WriteLittleEndian32(datagram + 2, uid);
    if (pieceHeader)
        std::memcpy(datagram + BINARY_HEADER_LEN, pieceHeader, MEDIA_PIECE_HEADER_LEN);
    if (length > 0)
        std::memcpy(datagram + headerLength, bytes, static_cast<std::size_t>(length));
    return VirConnSend(id, datagram, headerLength + length);
}

int SendMedia(std::uint32_t id, int type, int forwardType, std::uint32_t originUid, const unsigned char* pieceHeader,
              const char* bytes, int length, int forward)
{
    // Without forward, originUid is ignored and the data goes out as our own.
    if (!forward)
        return SendBinary(id, type, UdpChannelOwnUid(), pieceHeader, bytes, length);
    if (originUid == 0)
        return SendBinary(id, forwardType, UdpChannelOwnUid(), pieceHeader, bytes, length);
    return SendBinary(id, type, originUid, pieceHeader, bytes, length);
}

} // namespace

std::uint32_t ReadLittleEndian32(const char* bytes)
{
    // Plain char may be signed; read that way, a byte of 0x80 or more would sign-extend over the
    // higher bytes.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8)
        | (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

int VirConnSendControl(std::uint32_t id, int hello, std::uint32_t value)
{
    char payload[4];
    WriteLittleEndian32(payload, value);
    return SendBinary(id, hello ? PEER_DGRAM_HELLO : PEER_DGRAM_HELLO_REPLY, UdpChannelOwnUid(), nullptr, payload,
                      sizeof payload);
}

int VirConnSendAudio(std::uint32_t id, std::uint32_t originUid, const char* bytes, int length, int forward)
{
    return SendMedia(id, PEER_DGRAM_AUDIO, PEER_DGRAM_FORWARD_AUDIO, originUid, nullptr, bytes, length, forward);
}

int VirConnSendVideo(std::uint32_t id, const unsigned char* pieceHeader, std::uint32_t originUid, const char* bytes,
                     int length, int forward)
{
    // SendBinary takes a null piece header to mean a type without one, and would put the media
    // bytes where the receiver looks for the header.
    if (!pieceHeader)
        return 0;
    return SendMedia(id, PEER_DGRAM_VIDEO, PEER_DGRAM_FORWARD_VIDEO, originUid, pieceHeader, bytes, length, forward);
}

int VirConnSendScreen(std::uint32_t id, const unsigned char* pieceHeader, std::uint32_t originUid, const char* bytes,
                      int length, int forward)
{
    if (!pieceHeader)
        return 0;
    return SendMedia(id, PEER_DGRAM_SCREEN, PEER_DGRAM_FORWARD_SCREEN, originUid, pieceHeader, bytes, length, forward);
}

int VirConnSendTransfer(std::uint32_t id, std::uint32_t, const char* bytes, int length)
{
    return SendBinary(id, PEER_DGRAM_TRANSFER, UdpChannelOwnUid(), nullptr, bytes, length);
}

int VirConnSendTransfers(std::uint32_t id, std::uint32_t, const VirConnPayload* payloads, int count)
{
    // Holding the shared_ptr keeps the connection alive until SendBatch returns, even if the map
    // drops it meanwhile.
    const std::shared_ptr<CVorlanVirtualConn> conn = VirConnFind(id);
    if (!conn)
        return -1;
    char header[BINARY_HEADER_LEN] = {};
    header[0] = static_cast<char>(PEER_DGRAM_TRANSFER);
    WriteLittleEndian32(header + 2, UdpChannelOwnUid());
    return conn->SendBatch(header, BINARY_HEADER_LEN, payloads, count);
}
