#pragma once

#include <cstdint>

class IGroupLibrary;
class IPeerServices;
struct ServerConfigRecord;

// What the server's configuration answer told beyond the relay and group picture servers, which
// g_ClientSettings keeps as its endpoints A and B.
struct ServerConfigValues {
    char szServerVersion[67] = {};
    std::int32_t nP2pPort = 0;
    std::uint16_t wP2pPort = 0;
};

// The server's configuration answer: kept here and in the client settings, and handed to the group library and
// the peer services.
class CServerConfigController {
public:
    CServerConfigController(IGroupLibrary& groups, IPeerServices& peers);

    int OnServerConfig(const ServerConfigRecord& record);
    const ServerConfigValues& Values() const { return m_values; }

private:
    IGroupLibrary& m_groups;
    IPeerServices& m_peers;
    ServerConfigValues m_values;
};
