#pragma once

#include "VirtualConn.h"

#include <netinet/in.h>
#include <sys/uio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CPeerUdpSocket;

// Kind of every datagram the manager hands to its raw callback (one that reached no connection).
constexpr int UDP_RAW_DATAGRAM_KIND = 7;
// The first local short id the manager gives out; ids run from 10 to 254.
constexpr int VIR_SHORT_ID_FIRST = 10;
constexpr int VIR_SHORT_ID_LAST = 254;

// (reserved 0, kind 7, length, bytes followed by a zero byte, sender). Called on the receiving thread.
using UdpRawCallback = std::function<void(int reserved, int kind, int length, const char* bytes, const sockaddr_in& from)>;

// The process's UDP channel: one socket, the virtual connections grouped by local short id, and the
// routing of every received datagram to a connection (by the two short ids and the sender) or to the
// raw callback. User-interface thread, except SendRaw.
class CPeerUdpManager : public std::enable_shared_from_this<CPeerUdpManager> {
public:
    CPeerUdpManager();
    ~CPeerUdpManager();
    CPeerUdpManager(const CPeerUdpManager&) = delete;
    CPeerUdpManager& operator=(const CPeerUdpManager&) = delete;

    // Binds the socket (see CPeerUdpSocket::Create); 1/0.
    int Start(int* port, UdpRawCallback callback, std::uint32_t bindAddress);
    // Closes every connection without telling its owner (each still sends its FIN), forgets them and
    // closes the socket.
    void Stop();

    // A new connection of kind 1 or 2 in the id map (in no group yet); its id, or 0.
    std::uint32_t CreateConnection(VirConnCallback callback, int kind);
    // Puts the connection into the group of its local short id, unless one with the same short ids and
    // peer is there already; (re)enters it in the id map.
    void AddConnection(std::uint32_t id, const std::shared_ptr<CVorlanVirtualConn>& conn);
    // Takes the connection out of its group and the id map.
    void RemoveConnection(const CVorlanVirtualConn& conn);
    // Takes the connection out of its group only.
    void Ungroup(const CVorlanVirtualConn& conn);
    // The connection with exactly these short ids and peer; else, with takeUnbound, the listener of the
    // local short id; else none.
    std::shared_ptr<CVorlanVirtualConn> FindConnection(int localShortId, int peerShortId, std::uint32_t peerAddress,
                                                       int peerPort, bool takeUnbound) const;
    bool HasListener(int localShortId) const;
    // A local short id free for this peer, or 0 when all 245 are taken.
    int AllocShortId(int peerShortId, std::uint32_t peerAddress, int peerPort);

    // Address in network byte order, port in host byte order; 1 when the socket sent something. Any thread.
    int SendRaw(const char* bytes, int length, std::uint32_t address, int port);
    // count datagrams to one address, each made of partsEach consecutive parts; how many the socket sent
    // (it stops at the first it could not). Any thread.
    int SendRawParts(const iovec* parts, int partsEach, int count, std::uint32_t address, int port);
    // A received datagram (followed by a zero byte) and its sender. The caller keeps the manager alive until
    // the call returns, whatever a handler closes.
    void OnDatagram(const char* bytes, int length, const sockaddr_in& from);

    bool IsStarted() const { return m_started; }
    int LocalPort() const { return m_localPort; }
    std::size_t ConnectionCount() const;

private:
    struct Group {
        int localShortId = 0;
        std::vector<std::shared_ptr<CVorlanVirtualConn>> conns;
    };

    const std::shared_ptr<CVorlanVirtualConn>* Lookup(int localShortId, int peerShortId, std::uint32_t peerAddress,
                                                      int peerPort, bool takeUnbound) const;
    // Keeps a connection taken out of its group while a datagram is being handed to a connection.
    void Retire(std::shared_ptr<CVorlanVirtualConn> conn);

    std::unique_ptr<CPeerUdpSocket> m_socket;
    UdpRawCallback m_rawCallback;
    std::vector<Group> m_groups;
    int m_dispatching = 0;
    std::vector<std::shared_ptr<CVorlanVirtualConn>> m_retired;
    int m_localPort = 0;
    int m_nextShortId = VIR_SHORT_ID_FIRST;
    bool m_started = false;
    bool m_stopping = false;
};
