/*
 * Turns connection ids into calls on connection objects. Creation goes through the manager behind
 * the holder; the other functions look the id up in the process-wide map and forward to the object
 * found. The shared pointer each of them holds keeps that object alive through the call, even when
 * the call itself drops the map entry, as closing does.
 */
#include "VirConnApi.h"

#include "VirConnMap.h"

std::uint32_t VirConnCreate(PeerUdpHolder* holder, VirConnCallback callback, int kind)
{
    const std::shared_ptr<CPeerUdpManager> manager = UdpManagerOf(holder);
    return manager ? manager->CreateConnection(std::move(callback), kind) : 0;
}

int VirConnBind(std::uint32_t id, int localShortId)
{
    const std::shared_ptr<CVorlanVirtualConn> conn = VirConnFind(id);
    return conn ? conn->Bind(localShortId) : 0;
}

int VirConnListen(std::uint32_t id, int value)
{
    const std::shared_ptr<CVorlanVirtualConn> conn = VirConnFind(id);
    // Listen gives the same -3 for a connection without a local short id, so the value does not
    // tell the two cases apart.
    return conn ? conn->Listen(value) : -3;
}

int VirConnSetPeer(std::uint32_t id, std::uint32_t peerAddress, int peerPort, int peerShortId)
{
    const std::shared_ptr<CVorlanVirtualConn> conn = VirConnFind(id);
    return conn ? conn->Connect(peerAddress, peerPort, peerShortId) : 0;
}

int VirConnReceive(std::uint32_t id, char* buffer, int bufferLength)
{
    const std::shared_ptr<CVorlanVirtualConn> conn = VirConnFind(id);
    return conn ? conn->Receive(buffer, bufferLength) : -1;
}

int VirConnSend(std::uint32_t id, const char* bytes, int length)
{
    const std::shared_ptr<CVorlanVirtualConn> conn = VirConnFind(id);
    return conn ? conn->Send(bytes, length) : -1;
}

int VirConnSetDataHandler(std::uint32_t id, VirConnDataHandler handler)
{
    const std::shared_ptr<CVorlanVirtualConn> conn = VirConnFind(id);
    if (!conn)
        return 0;
    conn->SetDataHandler(std::move(handler));
    return 1;
}

int VirConnClose(std::uint32_t id, int ignored)
{
    const std::shared_ptr<CVorlanVirtualConn> conn = VirConnFind(id);
    return conn ? conn->CloseMyConnect(ignored, true) : -1;
}

int VirConnGetPeerInfo(std::uint32_t id, VirConnPeerInfo& info)
{
    const std::shared_ptr<CVorlanVirtualConn> conn = VirConnFind(id);
    return conn ? conn->GetPeerInfo(info) : 0;
}
