/*
 * Takes the server's configuration answer and spreads it to the places that use it. The values are
 * first copied into the controller and the client settings, with loopback addresses replaced, and
 * then passed on from there to the group library and the peer services.
 */
#include "ServerConfigController.h"

#include "ClientSettings.h"
#include "NeighbourServices.h"
#include "ServerEvents.h"
#include "ServerFields.h"
#include "UserRecord.h"

#include <cstring>

namespace {

// A server that names itself by a loopback address means the server the client logged in to.
const char* ReachableAddress(const char* address)
{
    for (const char* loopback : {"127.0.0.1", "127.0.0.0", "localhost"}) {
        if (std::strcmp(address, loopback) == 0)
            return g_strSrvIp;
    }
    return address;
}

} // namespace

CServerConfigController::CServerConfigController(IGroupLibrary& groups, IPeerServices& peers)
    : m_groups(groups), m_peers(peers)
{
}

int CServerConfigController::OnServerConfig(const ServerConfigRecord& record)
{
    SetRecordText(m_values.szServerVersion, record.svrver);
    m_values.nP2pPort = record.p2pPort;
    m_values.wP2pPort = static_cast<std::uint16_t>(record.p2pPort);

    SetRecordText(g_ClientSettings.szEndpointAName, record.svrver);
    SetRecordText(g_ClientSettings.szEndpointAHost, ReachableAddress(record.tranIp));
    g_ClientSettings.nEndpointAPort = record.tranPort;
    SetRecordText(g_ClientSettings.szEndpointBHost, ReachableAddress(record.gimgIp));
    g_ClientSettings.nEndpointBPort = record.gimgPort;

    // The calls below read the endpoints from the client settings, so those must be filled before
    // this point.
    if (m_groups.Exists())
        m_groups.SetPictureServer(g_ClientSettings.szEndpointBHost, g_ClientSettings.nEndpointBPort);
    m_peers.SetUdpServerAddress(g_strSrvIp, m_values.wP2pPort);
    m_peers.SetRelayServer(g_ClientSettings.szEndpointAHost, g_ClientSettings.nEndpointAPort);
    return 1;
}
