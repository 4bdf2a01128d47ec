/*
 * Runs the program's one peer UDP channel and sorts the text datagrams that arrive on it.
 * UdpChannelStart() keeps owner and uid in g_channel, puts a manager into the holder and registers
 * DispatchUdpTextDatagram() for what no virtual connection takes. From there a datagram is parsed
 * into a TextDatagram, and Dispatch() picks its branch by command, raising an event to the owner
 * window or calling a peer handler. SetUdpChannelBinding() has to come before the start to affect
 * it, and replies of the UDP server are recognised once SetUdpServerAddress() has named it.
 */
#include "PeerUdpChannel.h"

#include "MessageFields.h"
#include "PeerAddressBook.h"
#include "PeerDatagramHandlers.h"
#include "PeerTrace.h"
#include "ServerConnection.h"
#include "ServerEvents.h"
#include "UdpTextFrame.h"
#include "WindowTable.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Addresses are kept in network byte order and ports in host byte order, the same mix TextDatagram
// uses, so the two compare directly.
struct ChannelState {
    PeerUdpHolder* holder = nullptr;
    HWND owner = 0;
    std::atomic<std::uint32_t> ownUid{0};
    std::atomic<bool> started{false};
    int localPort = 0;
    std::uint32_t serverAddress = 0;
    std::uint16_t serverPort = UDP_SERVER_DEFAULT_PORT;
    std::uint32_t localAddress = 0;
    std::uint32_t bindAddress = INADDR_ANY;
    int firstPort = UDP_CHANNEL_FIRST_PORT;
};

ChannelState g_channel;
PeerUdpHolder g_programHolder;
// Guards every holder: senders on other threads read it while the user-interface thread stops.
std::mutex g_holderLock;

// End of the search for the tid's zero. The byte at UDP_FRAME_FLAG_OFFSET is still included, so a
// zero there ends a tid that fills its whole field.
constexpr int kTidEnd = UDP_FRAME_FLAG_OFFSET + 1;

// A received text frame: its tid (terminated) and payload (a copy of exactly the length it declares).
struct TextDatagram {
    char command[4] = {};
    char tid[UDP_FRAME_TID_LEN + 1] = {};
    std::string payload;
    std::uint32_t address = 0;
    int port = 0;
};

// Makes all its checks before it writes to out, so a refused datagram leaves out as it was.
bool ReadTextDatagram(int length, const char* bytes, const sockaddr_in& from, TextDatagram& out)
{
    if (length < UDP_FRAME_HEADER_SIZE) {
        PeerTrace(PEER_TRACE_FAILURE, "text datagram of %d bytes is shorter than its header; dropped", length);
        return false;
    }
    const char* tidEnd = static_cast<const char*>(std::memchr(bytes + UDP_FRAME_COMMAND_LEN, '\0',
                                                              kTidEnd - UDP_FRAME_COMMAND_LEN));
    if (!tidEnd) {
        PeerTrace(PEER_TRACE_FAILURE, "text datagram without a terminated tid dropped");
        return false;
    }
    const auto* raw = reinterpret_cast<const unsigned char*>(bytes);
    // The length is big-endian: the bytes 0x01 0x02 declare 258 payload bytes.
    const int payloadLength = (raw[UDP_FRAME_LENGTH_OFFSET] << 8) | raw[UDP_FRAME_LENGTH_OFFSET + 1];
    // Only a payload that would run past the datagram is refused; bytes after the declared end are
    // ignored.
    if (UDP_FRAME_HEADER_SIZE + payloadLength > length) {
        PeerTrace(PEER_TRACE_FAILURE, "text datagram declares %d payload bytes past its end; dropped", payloadLength);
        return false;
    }
    std::memcpy(out.command, bytes, UDP_FRAME_COMMAND_LEN);
    // The zero itself is not copied. It comes from the zero-filled array, so out must be a fresh
    // object.
    std::memcpy(out.tid, bytes + UDP_FRAME_COMMAND_LEN, static_cast<std::size_t>(tidEnd - bytes - UDP_FRAME_COMMAND_LEN));
    out.payload.assign(bytes + UDP_FRAME_HEADER_SIZE, static_cast<std::size_t>(payloadLength));
    out.address = from.sin_addr.s_addr;
    out.port = ntohs(from.sin_port);
    return true;
}

// Address and port must both match: a datagram from another port of the server's host is dropped
// too.
bool FromUdpServer(const TextDatagram& datagram)
{
    if (datagram.address == g_channel.serverAddress && datagram.port == g_channel.serverPort)
        return true;
    PeerTrace(PEER_TRACE_FAILURE, "\"%s\" datagram not from the UDP server dropped", datagram.command);
    return false;
}

bool FromAnnouncedPeer(const TextDatagram& datagram, std::uint32_t src)
{
    if (IsAnnouncedPeerAddress(src, datagram.address, datagram.port))
        return true;
    PeerTrace(PEER_TRACE_FAILURE, "\"%s\" datagram naming %u from an address not announced for it dropped",
              datagram.command, src);
    return false;
}

// A peer message ("PTP", "MSG", "FQR") must be for this user and come from where its sender is.
bool FromAnnouncedSender(const TextDatagram& datagram)
{
    const char* msg = datagram.payload.c_str();
    std::uint32_t src = 0;
    std::uint32_t dst = 0;
    // src is only what the datagram claims at this point; FromAnnouncedPeer() then holds it
    // against the address the datagram came from.
    if (!ReadUintField(msg, "src", src) || !ReadUintField(msg, "dst", dst) || dst != g_channel.ownUid) {
        PeerTrace(PEER_TRACE_FAILURE, "\"%s\" datagram not addressed to this user dropped", datagram.command);
        return false;
    }
    return FromAnnouncedPeer(datagram, src);
}

// The sender of a "VAC" notice: its tid ends "_<uid>".
bool NoticeSender(const char* tid, std::uint32_t& src)
{
    // The last underscore counts, so "5_12_10001" names 10001, while "5_" and "5_12x" are refused.
    const char* underscore = std::strrchr(tid, '_');
    if (!underscore || underscore[1] == '\0')
        return false;
    for (const char* p = underscore + 1; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
    }
    src = ParseAtoul(underscore + 1);
    return true;
}

// SendMessage returns after the owner has handled the event. The record and the texts it points to
// belong to the datagram being dispatched, so the owner must copy whatever it wants to keep
// longer.
void RaiseToOwner(UINT code, const void* record)
{
    SendMessage(g_channel.owner, WM_SERVER_MESSAGE, code, reinterpret_cast<LPARAM>(record));
}

void RaisePayload(UINT code, const TextDatagram& datagram)
{
    UdpPayloadRecord record;
    record.payload = datagram.payload.c_str();
    record.length = static_cast<int>(datagram.payload.size());
    record.peerAddress = datagram.address;
    record.peerPort = datagram.port;
    RaiseToOwner(code, &record);
}

// The sender is taken from the tid, not from a "src" field of the payload as with the other peer
// messages.
void DispatchNotice(const TextDatagram& datagram)
{
    std::uint32_t src = 0;
    if (!NoticeSender(datagram.tid, src)) {
        PeerTrace(PEER_TRACE_FAILURE, "\"VAC\" datagram without its sender dropped");
        return;
    }
    if (FromAnnouncedPeer(datagram, src))
        HandlePeerNotice(datagram.tid, datagram.address, datagram.port);
}

void Dispatch(const TextDatagram& datagram)
{
    // The view has a fixed length, so the comparisons do not depend on a terminating zero.
    const std::string_view command(datagram.command, UDP_FRAME_COMMAND_LEN);
    const char* payload = datagram.payload.c_str();
    if (command == "ACK" || command == "NAK") {
        if (FromUdpServer(datagram))
            RaiseToOwner(command == "ACK" ? SRVMSG_PEER_ACK : SRVMSG_PEER_NAK, datagram.tid);
    } else if (command == "PTP") {
        if (FromAnnouncedSender(datagram))
            HandlePeerVersion(payload, datagram.address, datagram.port);
    } else if (command == "MSG") {
        if (FromAnnouncedSender(datagram))
            HandlePeerText(payload);
    } else if (command == "FQR") {
        if (FromAnnouncedSender(datagram))
            HandleFileRequest(payload);
    } else if (command == "FEX") {
        FileExchangeRecord record;
        record.packet = datagram.payload.data();
        record.length = static_cast<int>(datagram.payload.size());
        record.peerAddress = datagram.address;
        record.peerPort = datagram.port;
        RaiseToOwner(SRVMSG_FILE_EXCHANGE, &record);
    } else if (command == "VAC") {
        DispatchNotice(datagram);
    } else if (command == "KEP") {
        // Nothing to do, but without a branch of its own this command would be traced as an
        // unknown one.
        return;
    } else if (command == "NSF") {
        if (FromUdpServer(datagram))
            RaisePayload(SRVMSG_UDP_NOTICE, datagram);
    } else {
        PeerTrace(PEER_TRACE_FAILURE, "text datagram with unknown command dropped");
    }
}

} // namespace

PeerUdpHolder* PeerChannelHolder()
{
    return &g_programHolder;
}

int UdpChannelStart(PeerUdpHolder* holder, int* port, HWND owner, std::uint32_t ownUid)
{
    if (!holder || !port)
        return 0;
    // The exchange lets one caller through. A later call returns 1 and leaves its *port untouched
    // and its owner and uid unused.
    if (g_channel.started.exchange(true))
        return 1;
    // Set before the manager exists, because DispatchUdpTextDatagram() drops datagrams that find
    // no owner.
    g_channel.holder = holder;
    g_channel.owner = owner;
    g_channel.ownUid = ownUid;
    if (!UdpManagerCreate(holder, port, DispatchUdpTextDatagram)) {
        // The manager stays in the holder when its start fails. The stop takes it out again and
        // clears the started flag, so a later call can try anew.
        UdpChannelStop(holder);
        return 0;
    }
    g_channel.localPort = *port;
    return 1;
}

// The server's address and the binding survive a stop and serve the next start.
void UdpChannelStop(PeerUdpHolder* holder)
{
    // Owner and flag are cleared before the manager goes, so no text datagram is raised to the
    // window while connections are being closed.
    g_channel.owner = 0;
    g_channel.ownUid = 0;
    g_channel.started = false;
    g_channel.localPort = 0;
    UdpManagerDestroy(holder);
    ForgetAllPeerAddresses();
}

void SetUdpServerAddress(PeerUdpHolder*, std::uint32_t serverAddress, std::uint16_t serverPort)
{
    g_channel.serverAddress = serverAddress;
    g_channel.serverPort = serverPort;
    std::uint32_t hostOrder = 0;
    // GetLocalAddress() fills in host byte order; the field holds network byte order.
    g_channel.localAddress = GetLocalAddress(&hostOrder, nullptr, 0) ? htonl(hostOrder) : 0;
}

// The address is read when UdpManagerCreate() next runs. The port is only kept for
// UdpChannelFirstPort(): the start binds from the *port it is handed.
void SetUdpChannelBinding(std::uint32_t address, int firstPort)
{
    g_channel.bindAddress = address;
    g_channel.firstPort = firstPort;
}

int UdpChannelFirstPort()
{
    return g_channel.firstPort;
}

bool UdpChannelStarted()
{
    return g_channel.started;
}

std::uint32_t UdpChannelOwnUid()
{
    return g_channel.ownUid;
}

int UdpChannelLocalPort()
{
    return g_channel.localPort;
}

std::uint32_t UdpChannelLocalAddress()
{
    return g_channel.localAddress;
}

std::uint32_t UdpServerAddress()
{
    return g_channel.serverAddress;
}

std::uint16_t UdpServerPort()
{
    return g_channel.serverPort;
}

int UdpManagerCreate(PeerUdpHolder* holder, int* port, UdpRawCallback callback)
{
    if (!holder)
        return 0;
    // It must be owned by a shared_ptr, since the manager calls shared_from_this() when it
    // attaches connections.
    auto manager = std::make_shared<CPeerUdpManager>();
    {
        std::lock_guard<std::mutex> lock(g_holderLock);
        *holder = manager;
    }
    return manager->Start(port, std::move(callback), g_channel.bindAddress);
}

// The returned reference keeps the manager alive even if UdpManagerDestroy() empties the holder
// meanwhile; a send through it after the stop returns 0.
std::shared_ptr<CPeerUdpManager> UdpManagerOf(PeerUdpHolder* holder)
{
    if (!holder)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_holderLock);
    return *holder;
}

int UdpManagerSendTo(PeerUdpHolder* holder, const char* bytes, int length, std::uint32_t address, int port)
{
    const std::shared_ptr<CPeerUdpManager> manager = UdpManagerOf(holder);
    if (!manager || !bytes || length <= 0)
        return 0;
    return manager->SendRaw(bytes, length, address, port);
}

void UdpManagerDestroy(PeerUdpHolder* holder)
{
    if (!holder)
        return;
    // The manager is swapped out under the lock but stopped outside it. Stop() calls into the
    // connections, and anything there that used UdpManagerOf() would block on this non-recursive
    // mutex.
    PeerUdpHolder manager;
    {
        std::lock_guard<std::mutex> lock(g_holderLock);
        manager.swap(*holder);
    }
    if (manager)
        manager->Stop();
}

int UdpSendTo(PeerUdpHolder* holder, std::uint32_t address, int port, const char* bytes, int length)
{
    return UdpManagerSendTo(holder, bytes, length, address, port);
}

void DispatchUdpTextDatagram(int, int kind, int length, const char* bytes, const sockaddr_in& from)
{
    // Datagrams that arrive while the channel is stopped are ignored without a trace line.
    if (kind != UDP_RAW_DATAGRAM_KIND || !g_channel.started || !g_channel.owner || !bytes)
        return;
    if (length <= 4) {
        PeerTrace(PEER_TRACE_FAILURE, "datagram of %d bytes dropped", length);
        return;
    }
    TextDatagram datagram;
    if (ReadTextDatagram(length, bytes, from, datagram))
        Dispatch(datagram);
}
