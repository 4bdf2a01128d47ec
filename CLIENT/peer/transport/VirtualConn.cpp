/*
 * Carries handshake, data and supervision of virtual connections over UDP packets. The connecting
 * side repeats its request from a timer until an answer comes or the tries run out; a listener
 * answers a new peer with a sibling object, which becomes connected on the acknowledgement or the
 * first data packet. Incoming data goes to a handler or into a ring that Receive empties. Once
 * connected, the timer sends rate reports that double as heartbeats and ends the connection after
 * a long silence. Send ring, receive ring and statistics have separate locks, and events are
 * raised with none of them held.
 */
#include "VirtualConn.h"

#include "PeerTrace.h"
#include "PeerUdpManager.h"
#include "ReceiveBatch.h"
#include "TickTimer.h"
#include "TimerSource.h"
#include "VirConnMap.h"
#include "VirConnRate.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include <sys/uio.h>

namespace {

// The constructor's header length must lie between 4 and this: SendControl fills bytes 0 to 3 of a
// buffer of this size, and OnPacket reads byte 3 of any packet that is at least a header long.
constexpr int kMaxHeaderLength = 12;
constexpr int kMaxPrefixLength = 16;
// Packets one call of the socket takes in a batch.
constexpr int kBatchPackets = 128;
constexpr char kCloseTrace[] = "底层关闭虚拟链接,";
constexpr char kCloseTraceEnd[] = "::CloseMyConnect(),m_nConnectStatus=VIR_CONN_STATUS_CONN_MY_FIN";

bool Elapsed(std::uint32_t now, std::uint32_t since, std::uint32_t interval)
{
    // Unsigned subtraction carries across the wrap of the tick count: since 0xFFFFFFF0 and now
    // 0x10 give 32 ms. If now is earlier than since, the difference is huge and counts as elapsed.
    return now - since >= interval;
}

} // namespace

CVorlanVirtualConn::CVorlanVirtualConn(int kind, int headerLength, int sendSlots, int receiveSlots,
                                       const char* className)
    : m_kind(kind)
    , m_headerLength(headerLength)
    , m_sendSlotCount(sendSlots)
    , m_receiveSlotCount(receiveSlots)
    , m_className(className)
{
}

CVorlanVirtualConn::~CVorlanVirtualConn() = default;

int CVorlanVirtualConn::AllocateWindows()
{
    try {
        std::scoped_lock lock(m_sendLock, m_receiveLock);
        m_sendRing.assign(static_cast<std::size_t>(m_sendSlotCount), SendSlot{});
        m_receiveRing.assign(static_cast<std::size_t>(m_receiveSlotCount), ReceiveSlot{});
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

void CVorlanVirtualConn::Attach(const std::shared_ptr<CPeerUdpManager>& manager, std::uint32_t id,
                                VirConnCallback callback)
{
    m_manager = manager;
    m_owner = manager.get();
    m_id = id;
    m_callback = std::move(callback);
    // Passive connections send no data and their ticks do nothing; AcceptPeer makes its
    // connections active whatever their kind.
    m_mode = m_kind == VIR_CONN_KIND_TCP ? VIR_CONN_MODE_PASSIVE : VIR_CONN_MODE_ACTIVE;
}

bool CVorlanVirtualConn::Matches(int localShortId, int peerShortId, std::uint32_t peerAddress, int peerPort) const
{
    return m_localShortId == localShortId && m_peerShortId == peerShortId && m_peerAddress == peerAddress
        && m_peerPort == peerPort;
}

void CVorlanVirtualConn::Raise(int event, int a)
{
    // A copy: the owner may close (and so release) this connection from inside the call.
    const VirConnCallback callback = m_callback;
    if (callback)
        callback(m_id, event, a, 0, 0);
}

void CVorlanVirtualConn::Trace(const char* before, const char* after) const
{
    PeerTrace(PEER_TRACE_PROGRESS, "%s%s%s", before, m_className, after);
}

int CVorlanVirtualConn::SendControl(unsigned char type, unsigned char value, std::uint32_t address, int port)
{
    const std::shared_ptr<CPeerUdpManager> manager = m_manager.lock();
    if (!manager)
        return 0;
    // Header layout: own short id, peer's short id, type, value; further header bytes stay zero.
    // The receiver sees the sender's id first, which is why OnConnectRequest takes it from byte 0.
    char packet[kMaxHeaderLength] = {};
    packet[0] = static_cast<char>(m_localShortId);
    packet[1] = static_cast<char>(m_peerShortId);
    packet[2] = static_cast<char>(type);
    packet[3] = static_cast<char>(value);
    return manager->SendRaw(packet, m_headerLength, address, port);
}

void CVorlanVirtualConn::StartTimer()
{
    if (!m_timer) {
        // The connection owns the timer and the timer owns this callback, so a shared pointer in
        // it would form a cycle that keeps both alive. Locking the weak one holds the connection
        // for the length of a tick.
        std::weak_ptr<CVorlanVirtualConn> weak = weak_from_this();
        m_timer = std::make_unique<CTickTimer>([weak] {
            if (const std::shared_ptr<CVorlanVirtualConn> self = weak.lock())
                self->ProcessElapseTmout();
        });
    }
    m_timer->Restart(VIR_CONN_TICK_MS);
}

void CVorlanVirtualConn::StopTimer()
{
    if (m_timer)
        m_timer->Stop();
}

void CVorlanVirtualConn::StampAll(std::uint32_t now)
{
    m_lastHeard = now;
    m_lastData = now;
    m_lastReport = now;
    std::lock_guard<std::mutex> lock(m_statsLock);
    m_lastSmoothing = now;
    m_lastSample = now;
}

int CVorlanVirtualConn::Receive(char* buffer, int bufferLength)
{
    if (!buffer || bufferLength <= 0)
        return 0;
    std::lock_guard<std::mutex> lock(m_receiveLock);
    if (m_closed || m_waiting == 0 || m_receiveRing.empty())
        return 0;
    ReceiveSlot& slot = m_receiveRing[static_cast<std::size_t>(m_readIndex)];
    m_readIndex = (m_readIndex + 1) % m_receiveSlotCount;
    --m_waiting;
    slot.filled = false;
    // The stored length includes the header although the slot holds only data. With a 4-byte
    // header, 100 data bytes and a 100-byte buffer, min(104, 100) - 4 = 96 bytes are copied; the
    // rest is lost, as the slot is already given up. The header's share of the buffer leaves room
    // for the closing zero.
    const int copied = std::max(0, std::min(slot.length, bufferLength) - m_headerLength);
    std::memcpy(buffer, slot.data.data(), static_cast<std::size_t>(copied));
    buffer[copied] = '\0';
    return copied;
}

int CVorlanVirtualConn::Send(const char* bytes, int length)
{
    if (!bytes || length < 1 || length > VIR_CONN_MAX_DATA || m_nConnectStatus != VIR_CONN_STATUS_CONNECTED)
        return 0;
    char packet[kMaxHeaderLength + VIR_CONN_MAX_DATA] = {};
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        if (m_closed || m_sendRing.empty())
            return 0;
        m_sendIndex %= m_sendSlotCount;
        SendSlot& slot = m_sendRing[static_cast<std::size_t>(m_sendIndex)];
        ++m_sendIndex;
        if (m_mode != VIR_CONN_MODE_ACTIVE) {
            slot.inUse = false;
            return 0;
        }
        packet[0] = static_cast<char>(m_localShortId);
        packet[1] = static_cast<char>(m_peerShortId);
        packet[2] = static_cast<char>(VIR_PKT_DATA);
        std::memcpy(packet + m_headerLength, bytes, static_cast<std::size_t>(length));
        slot.length = m_headerLength + length;
        std::memcpy(slot.packet.data(), packet, static_cast<std::size_t>(slot.length));
    }
    // Sends from the stack copy with the lock released, so a socket call does not hold up other
    // senders. The statistics count data bytes without the header, and only after the packet went
    // out.
    const std::shared_ptr<CPeerUdpManager> manager = m_manager.lock();
    if (!manager || manager->SendRaw(packet, m_headerLength + length, m_peerAddress, m_peerPort) <= 0)
        return 0;
    std::lock_guard<std::mutex> lock(m_statsLock);
    m_bytesSinceSmoothing += static_cast<std::uint64_t>(length);
    m_bytesSinceSample += static_cast<std::uint64_t>(length);
    return length;
}

// Builds each packet from three parts without copying payloads: the shared head, the payload's
// bytes and its rest. The result is the number of leading payloads sent, so a caller can go on
// from there. Unlike Send, it leaves the send ring alone.
int CVorlanVirtualConn::SendBatch(const char* prefix, int prefixLength, const VirConnPayload* payloads, int count)
{
    if (prefixLength < 0 || prefixLength > kMaxPrefixLength || (prefixLength > 0 && !prefix) || !payloads || count < 1
        || m_nConnectStatus != VIR_CONN_STATUS_CONNECTED || m_closed || m_mode != VIR_CONN_MODE_ACTIVE)
        return 0;
    const std::shared_ptr<CPeerUdpManager> manager = m_manager.lock();
    if (!manager)
        return 0;
    char head[kMaxHeaderLength + kMaxPrefixLength] = {};
    head[0] = static_cast<char>(m_localShortId);
    head[1] = static_cast<char>(m_peerShortId);
    head[2] = static_cast<char>(VIR_PKT_DATA);
    if (prefixLength > 0)
        std::memcpy(head + m_headerLength, prefix, static_cast<std::size_t>(prefixLength));
    std::array<iovec, std::size_t{3} * kBatchPackets> parts;
    int sent = 0;
    std::uint64_t bytes = 0;
    for (bool more = true; more && sent < count;) {
        int made = 0;
        for (; made < kBatchPackets && sent + made < count; ++made) {
            const VirConnPayload& payload = payloads[sent + made];
            // An invalid payload ends the batch just before it: those ahead still go out, and
            // later ones are not tried. The prefix counts towards the data limit.
            if (!payload.bytes || payload.length < 1 || payload.restLength < 0
                || (payload.restLength > 0 && !payload.rest) || prefixLength + payload.Size() > VIR_CONN_MAX_DATA)
                break;
            const auto at = 3 * static_cast<std::size_t>(made);
            parts[at] = {head, static_cast<std::size_t>(m_headerLength + prefixLength)};
            parts[at + 1] = {const_cast<char*>(payload.bytes), static_cast<std::size_t>(payload.length)};
            parts[at + 2] = {const_cast<char*>(payload.rest), static_cast<std::size_t>(payload.restLength)};
        }
        const int went = made > 0 ? manager->SendRawParts(parts.data(), 3, made, m_peerAddress, m_peerPort) : 0;
        for (int i = 0; i < went; ++i)
            bytes += static_cast<std::uint64_t>(prefixLength + payloads[sent + i].Size());
        sent += went;
        // Goes on only after a full batch that went out whole. 300 payloads make batches of 128,
        // 128 and 44, and the 44 end the loop, as a partial send would.
        more = went == made && made == kBatchPackets;
    }
    std::lock_guard<std::mutex> lock(m_statsLock);
    m_bytesSinceSmoothing += bytes;
    m_bytesSinceSample += bytes;
    return sent;
}

void CVorlanVirtualConn::SetDataHandler(VirConnDataHandler handler)
{
    m_dataHandler = std::move(handler);
}

int CVorlanVirtualConn::CloseMyConnect(int, bool notify)
{
    // The exchange lets one caller through, even when two threads close at once or the owner
    // closes again from inside the event.
    if (m_closed.exchange(true)) {
        if (m_kind == VIR_CONN_KIND_UDP)
            Trace(kCloseTrace, kCloseTraceEnd);
        return 0;
    }
    StopTimer();
    const int status = m_nConnectStatus;
    // A listener has no peer, and without both short ids nobody can be addressed. A connection
    // that gave up by itself sends no FIN, while one in the peer's end state still does.
    if (m_localShortId != 0 && m_peerShortId != 0 && !m_listening && status != VIR_CONN_STATUS_CONN_MY_FIN)
        SendControl(VIR_PKT_FIN, 0, m_peerAddress, m_peerPort);
    if (!notify)
        return 0;
    // The owner may close again from inside the event; the manager forgets the connection afterwards.
    const std::shared_ptr<CVorlanVirtualConn> keep = shared_from_this();
    // Both end states were entered together with an event of their own, so the owner is not told
    // twice.
    if (status != VIR_CONN_STATUS_CONN_MY_FIN && status != VIR_CONN_STATUS_PEER_FIN)
        Raise(VIR_CONN_EVENT_CLOSED, 0);
    m_nConnectStatus = VIR_CONN_STATUS_CONN_MY_FIN;
    Trace(kCloseTrace, kCloseTraceEnd);
    if (const std::shared_ptr<CPeerUdpManager> manager = m_manager.lock())
        manager->RemoveConnection(*this);
    VirConnMapRemove(m_id);
    return 0;
}

int CVorlanVirtualConn::Bind(int localShortId)
{
    const std::shared_ptr<CPeerUdpManager> manager = m_manager.lock();
    // Short ids travel in one header byte, hence the range 1 to 255; 0 stands for none.
    if (!manager || localShortId <= 0 || localShortId > 255 || manager->HasListener(localShortId))
        return 0;
    // Leaves its group while the old short id is still set and is added again under the new one;
    // OnRedirect keeps the same order.
    manager->Ungroup(*this);
    m_localShortId = localShortId;
    manager->AddConnection(m_id, shared_from_this());
    return 1;
}

int CVorlanVirtualConn::Listen(int)
{
    if (m_localShortId == 0)
        return -3;
    m_listening = true;
    return 0;
}

int CVorlanVirtualConn::Connect(std::uint32_t peerAddress, int peerPort, int peerShortId)
{
    const std::shared_ptr<CPeerUdpManager> manager = m_manager.lock();
    // Status values from CONN_MY_FIN up are treated as ended here and in the packet handlers, so a
    // new live status must be numbered below it.
    if (!manager || m_closed || m_listening || Status() >= VIR_CONN_STATUS_CONN_MY_FIN)
        return 0;
    StartTimer();
    m_peerAddress = peerAddress;
    m_peerPort = peerPort;
    m_peerShortId = peerShortId;
    if (m_localShortId == 0) {
        const int localShortId = manager->AllocShortId(peerShortId, peerAddress, peerPort);
        if (localShortId == 0) {
            PeerTrace(PEER_TRACE_FAILURE, "no free short id for a virtual connection");
            return 0;
        }
        m_localShortId = localShortId;
        manager->AddConnection(m_id, shared_from_this());
    }
    // A passive connection only records its peer and sends no request, yet reports success; a
    // connected one does not repeat the handshake.
    if (m_mode == VIR_CONN_MODE_PASSIVE || Status() == VIR_CONN_STATUS_CONNECTED)
        return 1;

    const std::uint32_t now = GetTickCount();
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        if (m_sendRing.empty())
            return 0;
        // Slot 0 is the retry record of the handshake, which TickConnecting reads. The request
        // sent below is not counted in tries. Data cannot disturb the record, since Send needs a
        // connected status.
        SendSlot& slot = m_sendRing[0];
        slot.lastSend = now;
        slot.retransmitMs = VIR_CONN_CONNECT_RETRY_MS;
        slot.tries = 0;
        slot.inUse = true;
        slot.address = peerAddress;
        slot.port = peerPort;
        slot.length = m_headerLength;
    }
    return SendControl(VIR_PKT_CONNECT, 1, peerAddress, peerPort);
}

// Handlers raise events and may still touch members afterwards, so the caller must hold a
// reference for the whole call. A listener takes only connect requests; any other connection takes
// packets only from its own peer's address and port.
void CVorlanVirtualConn::OnPacket(const unsigned char* bytes, int length, std::uint32_t peerAddress, int peerPort)
{
    if (m_closed || !bytes)
        return;
    if (length < m_headerLength) {
        PeerTrace(PEER_TRACE_FAILURE, "virtual packet of %d bytes is shorter than its header; dropped", length);
        return;
    }
    const unsigned char type = bytes[2];
    if (m_listening) {
        if (type == VIR_PKT_CONNECT)
            OnConnectRequest(bytes, peerAddress, peerPort);
        return;
    }
    if (peerAddress != m_peerAddress || peerPort != m_peerPort) {
        PeerTrace(PEER_TRACE_FAILURE, "virtual packet type %d from a foreign address dropped", type);
        return;
    }
    switch (type) {
    case VIR_PKT_CONNECT:
        break;
    case VIR_PKT_ACCEPT:
        OnAccept();
        break;
    case VIR_PKT_REFUSE:
        OnRefuse(bytes[3]);
        break;
    case VIR_PKT_REDIRECT:
        OnRedirect(bytes[3], bytes[0]);
        break;
    case VIR_PKT_ACCEPT_ACK:
        OnAcceptAck();
        break;
    case VIR_PKT_FIN:
        ProcessVirUdpFin();
        break;
    case VIR_PKT_DATA:
        OnData(bytes, length);
        break;
    default:
        if (type >= VIR_PKT_RATE_FIRST && type <= VIR_PKT_RATE_LAST)
            OnRateReport(type, bytes[3]);
        else
            PeerTrace(PEER_TRACE_FAILURE, "virtual packet of unknown type %d dropped", type);
        break;
    }
}

void CVorlanVirtualConn::OnConnectRequest(const unsigned char* bytes, std::uint32_t peerAddress, int peerPort)
{
    const std::shared_ptr<CPeerUdpManager> manager = m_manager.lock();
    if (!manager)
        return;
    const int senderShortId = bytes[0];
    const std::shared_ptr<CVorlanVirtualConn> existing =
        manager->FindConnection(m_localShortId, senderShortId, peerAddress, peerPort, false);
    if (!existing) {
        AcceptPeer(senderShortId, peerAddress, peerPort);
        return;
    }
    // A peer that asks again while its connection still waits may have missed the accept, so it
    // gets another one. No timer on this side repeats an accept.
    const unsigned char answer =
        existing->Status() == VIR_CONN_STATUS_CONNECTED ? VIR_PKT_REFUSE : VIR_PKT_ACCEPT;
    existing->SendControl(answer, 1, peerAddress, peerPort);
}

void CVorlanVirtualConn::AcceptPeer(int peerShortId, std::uint32_t peerAddress, int peerPort)
{
    const std::shared_ptr<CPeerUdpManager> manager = m_manager.lock();
    const std::shared_ptr<CVorlanVirtualConn> accepted = MakeSibling();
    if (!manager || !accepted->AllocateWindows())
        return;
    accepted->Attach(manager, NextConnId(), m_callback);
    // Copied at this moment: a later SetDataHandler on the listener does not reach connections it
    // has already accepted.
    accepted->m_dataHandler = m_dataHandler;
    accepted->m_mode = VIR_CONN_MODE_ACTIVE;
    accepted->m_localShortId = m_localShortId;
    accepted->m_peerShortId = peerShortId;
    accepted->m_peerAddress = peerAddress;
    accepted->m_peerPort = peerPort;
    accepted->StampAll(GetTickCount());
    accepted->m_nConnectStatus = VIR_CONN_STATUS_ACCEPTING;
    accepted->StartTimer();
    // The fields are complete before the map and the manager make the connection visible to
    // others. The owner is not told here, but at the acknowledgement or the first data packet.
    VirConnMapAdd(accepted->Id(), accepted);
    manager->AddConnection(accepted->Id(), accepted);
    accepted->SendControl(VIR_PKT_ACCEPT, 1, peerAddress, peerPort);
}

void CVorlanVirtualConn::OnAccept()
{
    // A repeated accept (the peer missed our acknowledgement) is acknowledged again, but the owner
    // hears of the connection once.
    if (Status() == VIR_CONN_STATUS_CONNECTED) {
        SendControl(VIR_PKT_ACCEPT_ACK, 0, m_peerAddress, m_peerPort);
        return;
    }
    if (Status() != VIR_CONN_STATUS_NEW)
        return;
    StampAll(GetTickCount());
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        if (!m_sendRing.empty())
            m_sendRing[0].inUse = false;
    }
    m_nConnectStatus = VIR_CONN_STATUS_CONNECTED;
    SendControl(VIR_PKT_ACCEPT_ACK, 0, m_peerAddress, m_peerPort);
    Raise(VIR_CONN_EVENT_CONNECTED, 0);
}

void CVorlanVirtualConn::OnRefuse(unsigned char value)
{
    if (Status() >= VIR_CONN_STATUS_CONN_MY_FIN)
        return;
    // The status changes before the event, so a close from inside the handler finds the connection
    // ended and raises no second event. The timer stops itself at its next tick.
    m_nConnectStatus = VIR_CONN_STATUS_PEER_FIN;
    Raise(VIR_CONN_EVENT_FAILED, value);
}

void CVorlanVirtualConn::OnRedirect(unsigned char value, int senderShortId)
{
    const std::shared_ptr<CPeerUdpManager> manager = m_manager.lock();
    if (!manager || Status() != VIR_CONN_STATUS_NEW)
        return;
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        if (!m_sendRing.empty())
            m_sendRing[0].inUse = false;
    }
    // The value is the local short id to move to. It must not be 0, nor already in use towards
    // this peer, or two connections would match the same packets.
    if (value == 0 || manager->FindConnection(value, senderShortId, m_peerAddress, m_peerPort, true)) {
        m_nConnectStatus = VIR_CONN_STATUS_PEER_FIN;
        Raise(VIR_CONN_EVENT_FAILED, VIR_CONN_FAILED_NO_REDIRECT);
        return;
    }
    manager->Ungroup(*this);
    m_localShortId = value;
    m_peerShortId = senderShortId;
    manager->AddConnection(m_id, shared_from_this());
    Connect(m_peerAddress, m_peerPort, senderShortId);
}

void CVorlanVirtualConn::OnAcceptAck()
{
    if (Status() == VIR_CONN_STATUS_CONNECTED || Status() >= VIR_CONN_STATUS_CONN_MY_FIN)
        return;
    m_nConnectStatus = VIR_CONN_STATUS_CONNECTED;
    Raise(VIR_CONN_EVENT_ACCEPTED, 0);
}

void CVorlanVirtualConn::ProcessVirUdpFin()
{
    if (Status() >= VIR_CONN_STATUS_CONN_MY_FIN)
        return;
    m_nConnectStatus = VIR_CONN_STATUS_PEER_FIN;
    Trace("对方关闭了虚连接,", "::ProcessVirUdpFin(),m_nConnectStatus=VIR_CONN_STATUS_PEER_FIN");
    Raise(VIR_CONN_EVENT_CLOSED, 0);
}

void CVorlanVirtualConn::OnData(const unsigned char* bytes, int length)
{
    const int dataLength = length - m_headerLength;
    if (dataLength < 1 || dataLength > VIR_CONN_MAX_DATA) {
        PeerTrace(PEER_TRACE_FAILURE, "virtual data packet with %d data bytes dropped", dataLength);
        return;
    }
    if (Status() >= VIR_CONN_STATUS_CONN_MY_FIN)
        return;
    // The acknowledgement can be lost or overtaken, so the first data packet completes the
    // handshake in its place. The owner hears ACCEPTED before the data, and closing from inside
    // that event drops the packet.
    if (Status() != VIR_CONN_STATUS_CONNECTED) {
        m_nConnectStatus = VIR_CONN_STATUS_CONNECTED;
        Raise(VIR_CONN_EVENT_ACCEPTED, 0);
        if (m_closed)
            return;
    }
    const std::uint32_t now = ReceiveBatchTickCount();
    m_lastHeard = now;
    m_lastData = now;
    m_bytesSinceReport += static_cast<std::uint64_t>(dataLength);
    m_reportInterval = VIR_CONN_REPORT_BUSY_MS;
    if (m_dataHandler) {
        m_dataHandler(m_id, reinterpret_cast<const char*>(bytes) + m_headerLength, dataLength);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_receiveLock);
        if (m_receiveRing.empty())
            return;
        // A full ring loses its oldest packet; the rest stay in order.
        if (m_waiting == m_receiveSlotCount) {
            // In a full ring both indexes are equal. With 4 slots and both at 1, the reader moves
            // on to 2 and the new packet takes slot 1; without this step the reader would take the
            // newest packet first.
            m_readIndex = (m_readIndex + 1) % m_receiveSlotCount;
            --m_waiting;
        }
        ReceiveSlot& slot = m_receiveRing[static_cast<std::size_t>(m_writeIndex)];
        slot.arrival = now;
        slot.filled = true;
        slot.length = length;
        std::memcpy(slot.data.data(), bytes + m_headerLength, static_cast<std::size_t>(dataLength));
        m_writeIndex = (m_writeIndex + 1) % m_receiveSlotCount;
        ++m_waiting;
    }
    // Raised after the lock is released, because the owner may call Receive from inside the event
    // and the mutex is not recursive.
    Raise(VIR_CONN_EVENT_DATA, 0);
}

void CVorlanVirtualConn::OnRateReport(int type, unsigned char value)
{
    // Even a report of rate 0 shows that the peer is there, so the time is noted before the zero
    // is left out of the average.
    m_lastHeard = GetTickCount();
    const std::uint32_t rate = DecodeRateReport(type, value);
    if (rate == 0)
        return;
    std::lock_guard<std::mutex> lock(m_statsLock);
    m_reportedHalves += rate / 2;
    ++m_reportsSinceSmoothing;
}

int CVorlanVirtualConn::GetPeerInfo(VirConnPeerInfo& info) const
{
    if (m_closed)
        return 0;
    info = VirConnPeerInfo{};
    info.address = m_peerAddress;
    info.port = static_cast<std::uint16_t>(m_peerPort);
    info.localShortId = m_localShortId;
    info.peerShortId = m_peerShortId;
    return 1;
}

int CVorlanVirtualConn::GetRates(std::uint32_t& sentRate, std::uint32_t& reportedRate)
{
    if (m_closed)
        return 0;
    // Called before locking, since SmoothStatistics takes the same mutex. Asking for the rates
    // therefore also folds in what has gathered and restarts the smoothing interval.
    SmoothStatistics(GetTickCount());
    std::lock_guard<std::mutex> lock(m_statsLock);
    sentRate = m_smoothedSent;
    reportedRate = m_smoothedReported;
    return 1;
}

void CVorlanVirtualConn::ProcessElapseTmout()
{
    if (m_listening) {
        StopTimer();
        return;
    }
    if (m_mode != VIR_CONN_MODE_ACTIVE)
        return;
    const int status = Status();
    if (status == VIR_CONN_STATUS_CONN_MY_FIN || status == VIR_CONN_STATUS_PEER_FIN) {
        StopTimer();
        return;
    }
    // The owner may close this connection from inside an event.
    const std::shared_ptr<CVorlanVirtualConn> keep = shared_from_this();
    const std::uint32_t now = GetTickCount();
    if (status == VIR_CONN_STATUS_CONNECTED)
        TickConnected(now);
    else
        TickConnecting(now);
}

void CVorlanVirtualConn::TickConnecting(std::uint32_t now)
{
    bool resend = false;
    bool failed = false;
    std::uint32_t address = 0;
    int port = 0;
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        if (m_sendRing.empty())
            return;
        SendSlot& slot = m_sendRing[0];
        if (!slot.inUse || !Elapsed(now, slot.lastSend, slot.retransmitMs))
            return;
        // Counts expired waits, including the one that gives up. With a limit of 3, requests go
        // out from Connect and at the first two expiries, and the third expiry fails the
        // connection.
        ++slot.tries;
        slot.lastSend = now;
        address = slot.address;
        port = slot.port;
        if (slot.tries < VIR_CONN_CONNECT_SENDS) {
            resend = true;
        } else {
            slot.inUse = false;
            failed = true;
        }
    }
    if (resend) {
        SendControl(VIR_PKT_CONNECT, 1, address, port);
        return;
    }
    if (failed) {
        StopTimer();
        // With this status a later close sends no FIN to a peer that did not answer, and raises no
        // second event.
        m_nConnectStatus = VIR_CONN_STATUS_CONN_MY_FIN;
        Raise(VIR_CONN_EVENT_FAILED, VIR_CONN_FAILED_NO_ANSWER);
    }
}

void CVorlanVirtualConn::TickConnected(std::uint32_t now)
{
    bool waiting = false;
    {
        std::lock_guard<std::mutex> lock(m_receiveLock);
        waiting = m_waiting > 0;
    }
    // Repeats the data event while packets stay unread, so an owner that left some behind is
    // reminded.
    if (waiting) {
        Raise(VIR_CONN_EVENT_DATA, 0);
        if (m_closed)
            return;
    }
    // Data and rate reports refresh the time last heard. No FIN goes out here; the owner's later
    // close sends it, as the status is the peer's end state.
    if (Elapsed(now, m_lastHeard, VIR_CONN_SILENCE_MS)) {
        StopTimer();
        m_nConnectStatus = VIR_CONN_STATUS_PEER_FIN;
        Trace("网络超时,对方很久都没有给我心跳包,还在吗?我要关闭这个连接了,",
              "::ProcessElapseTmout(),m_nConnectStatus=VIR_CONN_STATUS_PEER_FIN");
        Raise(VIR_CONN_EVENT_CLOSED, 0);
        return;
    }
    if (Elapsed(now, m_lastReport, m_reportInterval)) {
        SendRateReport(now);
        // Returns to the ordinary interval once no data has come for a full busy interval; OnData
        // sets the busy one.
        if (m_reportInterval == VIR_CONN_REPORT_BUSY_MS && Elapsed(now, m_lastData, VIR_CONN_REPORT_BUSY_MS))
            m_reportInterval = VIR_CONN_REPORT_MS;
    }
    SampleSendRate(now);
    std::uint32_t lastSmoothing = 0;
    {
        std::lock_guard<std::mutex> lock(m_statsLock);
        lastSmoothing = m_lastSmoothing;
    }
    if (Elapsed(now, lastSmoothing, VIR_CONN_SMOOTHING_MS))
        SmoothStatistics(now);
}

void CVorlanVirtualConn::SampleSendRate(std::uint32_t now)
{
    std::lock_guard<std::mutex> lock(m_statsLock);
    if (!Elapsed(now, m_lastSample, VIR_CONN_SAMPLE_MS))
        return;
    const std::uint64_t rate = RatePerSecond(m_bytesSinceSample, now - m_lastSample);
    m_bytesSinceSample = 0;
    m_lastSample = now;
    // Kept in the steps the peer's reports use, so the two compare.
    const VirConnRateReport step = EncodeRateReport(rate);
    // Rounds down to the steps of a report: 3050 bytes per second become type 19 with value 30,
    // hence 3000. The average below takes only samples above 0, so idle time does not lower it.
    m_sendRate = rate > 0 ? DecodeRateReport(step.type, step.value) : 0;
    if (m_sendRate == 0)
        return;
    m_sendRateSum += m_sendRate;
    ++m_sendRateCount;
    m_sendRateAverage = static_cast<std::uint32_t>(m_sendRateSum / m_sendRateCount);
}

std::uint32_t CVorlanVirtualConn::SendRate()
{
    std::lock_guard<std::mutex> lock(m_statsLock);
    return m_sendRate;
}

std::uint32_t CVorlanVirtualConn::SendRateAverage()
{
    std::lock_guard<std::mutex> lock(m_statsLock);
    return m_sendRateAverage;
}

void CVorlanVirtualConn::SendRateReport(std::uint32_t now)
{
    // Goes out even when nothing was received, as type 18 with value 0, which keeps the peer's
    // silence check from ending the connection.
    const VirConnRateReport report = EncodeRateReport(RatePerSecond(m_bytesSinceReport, now - m_lastReport));
    m_bytesSinceReport = 0;
    m_lastReport = now;
    SendControl(report.type, report.value, m_peerAddress, m_peerPort);
}

void CVorlanVirtualConn::SmoothStatistics(std::uint32_t now)
{
    std::lock_guard<std::mutex> lock(m_statsLock);
    m_lastSmoothing = now;
    // Without reports there is nothing to divide by; the sent bytes keep adding up for the next
    // round.
    if (m_reportsSinceSmoothing == 0)
        return;
    // Averages bytes per report with the previous value: starting from 0, 6000 bytes over 2
    // reports give (3000 + 0) / 2 = 1500. Reports of 2000 and 4000 were added as 1000 and 2000, so
    // the reported side gives (1500 + 0) / 2 = 750.
    m_smoothedSent = static_cast<std::uint32_t>((m_bytesSinceSmoothing / m_reportsSinceSmoothing + m_smoothedSent) / 2);
    m_smoothedReported =
        static_cast<std::uint32_t>((m_reportedHalves / m_reportsSinceSmoothing + m_smoothedReported) / 2);
    m_bytesSinceSmoothing = 0;
    m_reportedHalves = 0;
    m_reportsSinceSmoothing = 0;
}
