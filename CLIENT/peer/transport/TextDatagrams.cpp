/*
 * Builds the peer channel's datagrams and sends them through a UDP holder. PTP messages are
 * written with CMessageWriter and pass through SendCommandFrame to SendFrame, while FEX bytes and
 * the VAC notice, which has no payload, go to SendFrame directly. SendFrame packs command, tid and
 * payload into one frame and gives it to UdpSendTo. The Ex functions forward to these or to other
 * senders, some filling in the channel's own holder, some checking a length first.
 */
#include "TextDatagrams.h"

#include "CommandMessage.h"
#include "MessageRequests.h"
#include "MessageWriter.h"
#include "PeerAddressChoice.h"
#include "PeerTrace.h"
#include "UdpTextFrame.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

namespace {

// A text datagram never outgrows what a receiver reads.
constexpr int kDatagramMax = 4096;

int SendFrame(PeerUdpHolder* holder, std::uint32_t address, int port, const char* command, const char* tid,
              unsigned char flag, const char* payload, int length)
{
    char frame[kDatagramMax + 1];
    // Leaves room for the header and comes before the cast to 16 bits below, which a length of at
    // most 4096 fits.
    if (length > kDatagramMax - UDP_FRAME_HEADER_SIZE)
        return 0;
    const int size = PackUdpCommand(command, tid, flag, static_cast<std::int16_t>(length), payload, frame, sizeof frame);
    if (size == 0) {
        PeerTrace(PEER_TRACE_FAILURE, "\"%s\" datagram could not be built", command);
        return 0;
    }
    return UdpSendTo(holder, address, port, frame, size);
}

int SendCommandFrame(PeerUdpHolder* holder, std::uint32_t address, int port, const char* command, const char* tid,
                const CMessageWriter& writer, const char* msg)
{
    // A message the writer could not complete is dropped here instead of being sent cut short. msg
    // must be the buffer that writer wrote to.
    if (!writer.Result())
        return 0;
    return SendFrame(holder, address, port, command, tid, UDP_FRAME_TEXT, msg, static_cast<int>(std::strlen(msg)));
}

class CChannelPunchSender final : public IPeerPunchSender {
public:
    // The :: in the call is needed: inside the class the plain name finds this member, which takes
    // no holder. The send's result is dropped, as the interface returns nothing.
    void SendPtpRequest(std::uint32_t address, int port, std::uint32_t peerUid, const char* result,
                        const char* version) override
    {
        ::SendPtpRequest(PeerChannelHolder(), address, port, peerUid, result, version);
    }
    void SendPtpGo(std::uint32_t peerUid) override { SendPtpGoEx(0, peerUid); }
};

} // namespace

int SendPtpRequest(PeerUdpHolder* holder, std::uint32_t address, int port, std::uint32_t dstUid, const char* result,
                   const char* version)
{
    char tid[UDP_FRAME_TID_LEN + 2];
    // snprintf returns the length the whole text needs, so a result too long for the tid is
    // refused rather than cut. "ptp_" takes 4 characters of UDP_FRAME_TID_LEN; a null result
    // leaves just "ptp_".
    if (std::snprintf(tid, sizeof tid, "ptp_%s", result ? result : "") > UDP_FRAME_TID_LEN)
        return 0;
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter writer(msg, sizeof msg, "PTP");
    writer.Text("tid", tid).Unsigned("src", UdpChannelOwnUid()).Unsigned("dst", dstUid).Text("result", result).Text(
        "version", version);
    return SendCommandFrame(holder, address, port, "PTP", tid, writer, msg);
}

int SendPtpGo(PeerUdpHolder* holder, std::uint32_t peerUid)
{
    char tid[UDP_FRAME_TID_LEN + 1];
    // Padded with zeros to at least 8 digits: peerUid 1234 gives "ptp_go_00001234".
    std::snprintf(tid, sizeof tid, "ptp_go_%08lu", static_cast<unsigned long>(peerUid));
    char inip[INET_ADDRSTRLEN] = {};
    const std::uint32_t local = UdpChannelLocalAddress();
    inet_ntop(AF_INET, &local, inip, sizeof inip);
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter writer(msg, sizeof msg, "PTP");
    writer.Text("tid", tid)
        .Unsigned("src", UdpChannelOwnUid())
        .Unsigned("dst", peerUid)
        .Text("inip", inip)
        .Signed("inport", UdpChannelLocalPort())
        .Text("result", "go");
    // Goes to the server, not to the peer, which is named only by dst; inip and inport carry this
    // side's local address and port. The function returns 0 whether or not the datagram went out.
    SendCommandFrame(holder, UdpServerAddress(), UdpServerPort(), "PTP", tid, writer, msg);
    return 0;
}

int SendPtpKeep(PeerUdpHolder* holder, std::uint32_t address, int port, std::uint32_t dstUid, int go)
{
    const char tid[] = "ptp_keep";
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter writer(msg, sizeof msg, "PTP");
    writer.Text("tid", tid).Unsigned("src", UdpChannelOwnUid()).Unsigned("dst", dstUid).Text("result",
                                                                                            go ? "go" : "back");
    // The frame's command is KEP although the message inside is a PTP one. The outcome is not
    // passed on: callers get 0 either way.
    SendCommandFrame(holder, address, port, "KEP", tid, writer, msg);
    return 0;
}

int SendFexDatagram(PeerUdpHolder* holder, std::uint32_t address, int port, int serial, int direction,
                    const char* bytes, int length)
{
    // Any direction other than send or receive becomes "stp". Sending with serial 42 gives the tid
    // "FEX_snd00000042".
    const char* word = direction == FEX_DIRECTION_SEND ? "snd" : direction == FEX_DIRECTION_RECEIVE ? "rcv" : "stp";
    char tid[UDP_FRAME_TID_LEN + 1];
    std::snprintf(tid, sizeof tid, "FEX_%s%08d", word, serial);
    return SendFrame(holder, address, port, "FEX", tid, UDP_FRAME_BINARY, bytes, length);
}

int SendVacNotice(PeerUdpHolder* holder, std::uint32_t address, int port, const char* prefix, int number)
{
    char tid[64];
    // The tid carries all the notice says: prefix "a", number 7 and own uid 1234 give
    // "a00000007_00001234". A null prefix counts as empty.
    std::snprintf(tid, sizeof tid, "%s%08d_%08lu", prefix ? prefix : "", number,
                  static_cast<unsigned long>(UdpChannelOwnUid()));
    return SendFrame(holder, address, port, "VAC", tid, UDP_FRAME_TEXT, nullptr, 0);
}

// The first argument is ignored, and dstUid comes before the address here, unlike in
// SendPtpRequest.
int SendPtpRequestEx(int, std::uint32_t dstUid, std::uint32_t address, int port, const char* result)
{
    return SendPtpRequest(PeerChannelHolder(), address, port, dstUid, result, GetClientVersionText());
}

int SendPtpGoEx(int, std::uint32_t peerUid)
{
    return SendPtpGo(PeerChannelHolder(), peerUid);
}

int SendPtpKeepEx(std::uint32_t address, int port)
{
    // The destination uid is fixed at 1000, and the 1 makes the result "go" rather than "back".
    return SendPtpKeep(PeerChannelHolder(), address, port, 1000, 1);
}

int SendPtpDataEx(const char* prefix, int number, std::uint32_t address, int port)
{
    return SendVacNotice(PeerChannelHolder(), address, port, prefix, number);
}

int SendSwitchCommandEx(std::uint32_t src, std::uint32_t dst, const char* cmd, const char* nested, int length)
{
    // length serves only for this check and is not passed on, so it has to match the text in
    // nested.
    if (length > SWITCH_NESTED_MAX)
        return 0;
    return SendSwitchCommand(src, dst, cmd, nested);
}

int SendNmtCommandEx(std::uint32_t src, std::uint32_t dst, const char* word, int number, const char* nested,
                     int length)
{
    if (length > SWITCH_NESTED_MAX)
        return 0;
    return SendDiscussionCommand(src, dst, word, number, nested);
}

int SendCheckAliveEx(int number, std::uint32_t dst, const char* text)
{
    return SendCheckAlive(number, dst, text);
}

IPeerPunchSender& ChannelPunchSender()
{
    // Made at the first call and shared by all callers; it has no fields, so nothing is kept
    // between calls.
    static CChannelPunchSender sender;
    return sender;
}
