/*
 * Owns the socket, keeps the virtual connections in groups by local short id and routes received
 * datagrams to them. A connection starts in the id map alone; AddConnection() puts it into a
 * group, where OnDatagram() can find it, and RemoveConnection() or Stop() takes it out. Since a
 * handler may remove the very connection that is running, removed ones are parked in m_retired
 * until the outermost datagram is through. After Stop() the manager takes no new connections,
 * because m_stopping stays set.
 */
#include "PeerUdpManager.h"

#include "PeerTrace.h"
#include "PeerUdpSocket.h"
#include "VirConnMap.h"
#include "VirtualConnKinds.h"

#include <arpa/inet.h>

#include <algorithm>

namespace {

// The smallest packet a connection is offered.
constexpr int kMinVirtualPacket = 4;

// Counts up and wraps: 10 gives 11, 254 gives 10.
int NextShortId(int id)
{
    return id >= VIR_SHORT_ID_LAST ? VIR_SHORT_ID_FIRST : id + 1;
}

} // namespace

CPeerUdpManager::CPeerUdpManager() = default;

CPeerUdpManager::~CPeerUdpManager()
{
    Stop();
}

int CPeerUdpManager::Start(int* port, UdpRawCallback callback, std::uint32_t bindAddress)
{
    // Nothing is stored until the bind has succeeded, so a failed start leaves the members as they
    // were.
    auto socket = std::make_unique<CPeerUdpSocket>();
    if (!socket->Create(this, port, bindAddress))
        return 0;
    m_socket = std::move(socket);
    m_started = true;
    m_localPort = *port;
    m_rawCallback = std::move(callback);
    return 1;
}

void CPeerUdpManager::Stop()
{
    m_stopping = true;
    std::vector<Group> groups;
    // The groups move to a local list first: a connection that calls Ungroup() while it closes
    // then finds nothing in m_groups and cannot disturb this loop.
    groups.swap(m_groups);
    for (Group& group : groups) {
        for (std::shared_ptr<CVorlanVirtualConn>& conn : group.conns) {
            conn->CloseMyConnect(0, false);
            VirConnMapRemove(conn->Id());
            Retire(std::move(conn));
        }
    }
    // Connections that were created but never added are in no group, so the loop above did not
    // meet them.
    VirConnMapRemoveManager(*this);
    // Closed after the connections, which still send while closing. The object itself is kept,
    // because Stop() may run inside a handler this socket called.
    if (m_socket)
        m_socket->Close();
    m_started = false;
}

std::uint32_t CPeerUdpManager::CreateConnection(VirConnCallback callback, int kind)
{
    std::shared_ptr<CVorlanVirtualConn> conn;
    if (kind == VIR_CONN_KIND_UDP)
        conn = std::make_shared<CVorlanVirtualUdp>();
    else if (kind == VIR_CONN_KIND_TCP)
        conn = std::make_shared<CVorlanVirtualTcp>();
    // An unknown kind leaves conn null and ends here as well. No id is used up on failure.
    if (!conn || m_stopping || !conn->AllocateWindows())
        return 0;
    const std::uint32_t id = NextConnId();
    conn->Attach(shared_from_this(), id, std::move(callback));
    VirConnMapAdd(id, conn);
    return id;
}

void CPeerUdpManager::AddConnection(std::uint32_t id, const std::shared_ptr<CVorlanVirtualConn>& conn)
{
    if (!conn || m_stopping)
        return;
    // Without takeUnbound, a listener found only as the fallback for this local short id does not
    // count as a duplicate.
    if (FindConnection(conn->LocalShortId(), conn->PeerShortId(), conn->PeerAddress(), conn->PeerPort(), false))
        return;
    auto group = std::find_if(m_groups.begin(), m_groups.end(),
                              [&](const Group& g) { return g.localShortId == conn->LocalShortId(); });
    if (group == m_groups.end()) {
        m_groups.push_back(Group{conn->LocalShortId(), {}});
        group = std::prev(m_groups.end());
    }
    group->conns.push_back(conn);
    VirConnMapAdd(id, conn);
}

void CPeerUdpManager::Ungroup(const CVorlanVirtualConn& conn)
{
    for (auto group = m_groups.begin(); group != m_groups.end(); ++group) {
        auto& conns = group->conns;
        const auto it = std::find_if(conns.begin(), conns.end(), [&](const auto& c) { return c.get() == &conn; });
        if (it == conns.end())
            continue;
        // Retired before the erase, which could otherwise drop the last reference to a connection
        // whose own method is still running.
        Retire(std::move(*it));
        conns.erase(it);
        if (conns.empty())
            m_groups.erase(group);
        // The loop must end here: erasing the group has invalidated its iterator.
        return;
    }
}

void CPeerUdpManager::RemoveConnection(const CVorlanVirtualConn& conn)
{
    // Read first, since the calls below may drop the last reference to conn.
    const std::uint32_t id = conn.Id();
    Ungroup(conn);
    VirConnMapRemove(id);
}

std::shared_ptr<CVorlanVirtualConn> CPeerUdpManager::FindConnection(int localShortId, int peerShortId,
                                                                    std::uint32_t peerAddress, int peerPort,
                                                                    bool takeUnbound) const
{
    const std::shared_ptr<CVorlanVirtualConn>* found =
        Lookup(localShortId, peerShortId, peerAddress, peerPort, takeUnbound);
    return found ? *found : nullptr;
}

// The pointer leads into a group's vector and holds only until the groups change; FindConnection()
// copies the reference for callers that keep it.
const std::shared_ptr<CVorlanVirtualConn>* CPeerUdpManager::Lookup(int localShortId, int peerShortId,
                                                                   std::uint32_t peerAddress, int peerPort,
                                                                   bool takeUnbound) const
{
    // An exact match wins even when an unbound connection was seen earlier. If several are unbound
    // on this id, the last one seen is taken.
    const std::shared_ptr<CVorlanVirtualConn>* unbound = nullptr;
    for (const Group& group : m_groups) {
        for (const std::shared_ptr<CVorlanVirtualConn>& conn : group.conns) {
            if (conn->Matches(localShortId, peerShortId, peerAddress, peerPort))
                return &conn;
            if (conn->PeerShortId() == 0 && conn->LocalShortId() == localShortId)
                unbound = &conn;
        }
    }
    return takeUnbound ? unbound : nullptr;
}

void CPeerUdpManager::Retire(std::shared_ptr<CVorlanVirtualConn> conn)
{
    // Outside a dispatch the reference simply ends with this call.
    if (m_dispatching > 0)
        m_retired.push_back(std::move(conn));
}

bool CPeerUdpManager::HasListener(int localShortId) const
{
    for (const Group& group : m_groups) {
        for (const std::shared_ptr<CVorlanVirtualConn>& conn : group.conns) {
            if (conn->IsListening() && conn->LocalShortId() == localShortId)
                return true;
        }
    }
    return false;
}

// An id is free when no connection has it together with this peer, so two peers may share one. The
// search goes on after the id given last and returns 0 after a full circle. Nothing is reserved
// until AddConnection().
int CPeerUdpManager::AllocShortId(int peerShortId, std::uint32_t peerAddress, int peerPort)
{
    const int start = m_nextShortId;
    int candidate = start;
    while (FindConnection(candidate, peerShortId, peerAddress, peerPort, false)) {
        candidate = NextShortId(candidate);
        if (candidate == start)
            return 0;
    }
    m_nextShortId = NextShortId(candidate);
    return candidate;
}

namespace {

sockaddr_in SocketAddress(std::uint32_t address, int port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = address;
    return to;
}

} // namespace

int CPeerUdpManager::SendRaw(const char* bytes, int length, std::uint32_t address, int port)
{
    if (!m_socket || !bytes || length <= 0)
        return 0;
    return m_socket->SendTo(bytes, length, SocketAddress(address, port)) > 0 ? 1 : 0;
}

int CPeerUdpManager::SendRawParts(const iovec* parts, int partsEach, int count, std::uint32_t address, int port)
{
    if (!m_socket)
        return 0;
    return m_socket->SendParts(parts, partsEach, count, SocketAddress(address, port));
}

void CPeerUdpManager::OnDatagram(const char* bytes, int length, const sockaddr_in& from)
{
    // The socket keeps this manager for the whole batch; a connection a handler closes lives until this
    // datagram is through.
    if (m_stopping)
        return;
    const auto* packet = reinterpret_cast<const unsigned char*>(bytes);
    if (length >= kMinVirtualPacket) {
        const std::uint32_t address = from.sin_addr.s_addr;
        const int port = ntohs(from.sin_port);
        // Byte 0 is the sender's short id and byte 1 the one on this side, hence the swapped
        // order. Only a connect packet may fall back to a listener; others need their exact
        // connection.
        const std::shared_ptr<CVorlanVirtualConn>* found =
            Lookup(packet[1], packet[0], address, port, packet[2] == VIR_PKT_CONNECT);
        if (found) {
            // No reference is taken per datagram: a connection a handler drops is retired until the
            // outermost datagram is through.
            CVorlanVirtualConn* conn = found->get();
            // A handler can cause another datagram to be handed on before it returns, so this
            // counts the depth, and only the outermost call frees the retired connections.
            ++m_dispatching;
            conn->OnPacket(packet, length, address, port);
            if (--m_dispatching == 0)
                m_retired.clear();
            return;
        }
    }
    // Text frames get here because no connection matches them: "ACK" is first looked up as peer
    // short id 65 and local short id 67.
    if (m_rawCallback)
        m_rawCallback(0, UDP_RAW_DATAGRAM_KIND, length, bytes, from);
}

std::size_t CPeerUdpManager::ConnectionCount() const
{
    std::size_t count = 0;
    for (const Group& group : m_groups)
        count += group.conns.size();
    return count;
}
