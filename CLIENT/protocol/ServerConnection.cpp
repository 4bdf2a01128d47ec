/*
 * Owns the main server connection and the conference connection as two process-wide sockets, with
 * the address and port last stored for each. ConnectServer runs the whole main sequence: close the
 * old socket, resolve the name, create a socket, set its owner, start the connect.
 * ConnectMcuServer and CloseMcuServer do the same for the conference side, whose connected flag is
 * set from outside. The rest picks a local address and limits redirects to known hosts. The shared
 * state has no lock.
 */
#include "ServerConnection.h"

#include "PeerAddressChoice.h"
#include "ServerOwner.h"
#include "ServerSocket.h"
#include "GbkText.h"
#include "HostLookup.h"
#include "ServerTrace.h"

#include <QtEndian>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

std::unique_ptr<CServerSocket> g_main;
std::unique_ptr<CServerSocket> g_mcu;
char g_serverAddress[SERVER_ADDRESS_TEXT_LEN + 1] = {};
std::uint32_t g_serverNumber = 0;
int g_serverPort = 0;
char g_mcuAddress[MCU_ADDRESS_TEXT_LEN + 1] = {};
int g_mcuPort = 0;
int g_mcuStarted = 0;
int g_mcuConnected = 0;
std::set<std::string> g_knownHosts;

constexpr int LOCAL_ADDRESS_LIMIT = 20;
constexpr int HOST_NAME_LIMIT = 200;

void FormatDotted(std::uint32_t v, char* out, int outSize)
{
    std::snprintf(out, static_cast<std::size_t>(outSize), "%s", FormatIpv4(v).c_str());
}

} // namespace

CServerSocket* GetMainServerSocket()
{
    return g_main.get();
}

CServerSocket* GetMcuServerSocket()
{
    return g_mcu.get();
}

int CreateServerSocket(const char* address, int port)
{
    std::snprintf(g_serverAddress, sizeof g_serverAddress, "%s", address ? address : "");
    std::uint32_t number = 0;
    g_serverNumber = ParseIpv4(g_serverAddress, number) ? qToBigEndian(number) : 0;
    g_serverPort = port;
    SetServerAddressText(g_serverAddress);
    g_main = std::make_unique<CServerSocket>(0);
    g_main->Create();
    return 1;
}

int SetServerSocketOwner(HWND owner)
{
    return g_main ? g_main->SetOwner(owner) : 0;
}

int ConnectServerSocket(const char* address, int port)
{
    if (!g_main)
        return 0;
    if (ServerTraceEnabled()) {
        // Trace lines are GBK, as the messages around them.
        const std::string line = Utf8ToGbk("连接服务器IP=[") + (address ? address : "") + "],port=["
                                 + std::to_string(port) + Utf8ToGbk("]。");
        ServerTraceText(SERVER_TRACE_RECEIVED, line.c_str());
    }
    const int result = g_main->Connect(address, port);
    return result < 0 ? 0 : result;
}

int ConnectServer(const char* serverName, int port, HWND owner, const char* fallbackName)
{
    CloseServerSocket();
    char text[256];
    std::snprintf(text, sizeof text, "%s", serverName ? serverName : "");
    std::uint32_t dotted = 0;
    // A dotted address skips the lookup. When neither name resolves, text keeps the copy of
    // serverName, because ResolveHostName leaves its output alone on failure, and the connect is
    // still tried with it.
    if (!ParseIpv4(text, dotted) && !ResolveHostName(serverName, text, sizeof text))
        ResolveHostName(fallbackName, text, sizeof text);
    CreateServerSocket(text, port);
    // The owner must be set before the connect starts, since the outcome is delivered to that
    // window as an event.
    SetServerSocketOwner(owner);
    return ConnectServerSocket(g_serverAddress, g_serverPort);
}

int CloseServerSocket()
{
    if (g_main)
        g_main->Shutdown();
    g_main.reset();
    return 1;
}

int SetServerProxy(int mode, const char* host, int port, const char* user, const char* password)
{
    (void)mode;
    (void)host;
    (void)port;
    (void)user;
    (void)password;
    return 1;
}

int SendToServer(const char* bytes, int count)
{
    return g_main && g_main->Send(bytes, count) > 0 ? 1 : 0;
}

const char* GetServerAddressText()
{
    return g_serverAddress;
}

std::uint32_t GetServerAddressNumber()
{
    return g_serverNumber;
}

int GetServerPort()
{
    return g_serverPort;
}

void ResetServerConnections()
{
    CloseServerSocket();
    CloseMcuServer();
    // CloseMcuServer leaves this flag alone, so it is cleared here.
    g_mcuStarted = 0;
}

// Returns 1 when a conference socket already exists, -1 when a new one cannot be created, and 0
// after Connect was called. An existing socket keeps its address and port whatever is passed, so
// moving to another server needs CloseMcuServer first.
int ConnectMcuServer(const char* address, int port)
{
    g_mcuStarted = 0;
    if (g_mcu) {
        g_mcuStarted = 1;
        return 1;
    }
    g_mcuConnected = 0;
    auto socket = std::make_unique<CServerSocket>(0);
    socket->SetKind(SERVER_KIND_MCU);
    // Nothing of the conference connection is ever held.
    socket->SetReady(1);
    if (!socket->Create())
        return -1;
    socket->SetOwner(GetServerOwnerWindow());
    // Stored before Connect, so GetMcuServerSocket already finds the socket while Connect runs.
    g_mcu = std::move(socket);
    g_mcu->Connect(address, port);
    g_mcuStarted = 1;
    std::snprintf(g_mcuAddress, sizeof g_mcuAddress, "%s", address ? address : "");
    g_mcuPort = port;
    return 0;
}

int CloseMcuServer()
{
    // The last requests (the quit of a room) must not be lost to a reset of the connection.
    if (g_mcu)
        g_mcu->CloseInOrder();
    g_mcu.reset();
    g_mcuPort = 0;
    g_mcuConnected = 0;
    return 1;
}

int GetMcuServerAddress(char* address, int addressSize, int* port)
{
    if (!g_mcu || !g_mcuConnected || !address || addressSize <= 0)
        return 0;
    std::snprintf(address, static_cast<std::size_t>(addressSize), "%s", g_mcuAddress);
    if (port)
        *port = g_mcuPort;
    return 1;
}

int McuServerStarted()
{
    return g_mcuStarted;
}

int McuServerConnected()
{
    return g_mcuConnected;
}

void SetMcuServerConnected(int connected)
{
    g_mcuConnected = connected;
}

int ResolveHostName(const char* hostName, char* out, int outSize)
{
    if (!hostName || !*hostName || !out || outSize < 16)
        return 0;
    const std::vector<std::uint32_t> addresses = ResolveIpv4(hostName);
    if (addresses.empty())
        return 0;
    FormatDotted(addresses.front(), out, outSize);
    return 1;
}

bool ChooseLocalAddress(const std::uint32_t* addresses, int count, std::uint32_t& chosen)
{
    if (!addresses || count <= 0)
        return false;
    count = count < LOCAL_ADDRESS_LIMIT ? count : LOCAL_ADDRESS_LIMIT;
    chosen = addresses[0];
    // The first address is only the default and is not tested itself: private, private, public
    // gives the third, public, public gives the second, and a list of private addresses gives its
    // first.
    for (int i = 1; i < count; ++i) {
        if (!IsPrivateIpv4(addresses[i])) {
            chosen = addresses[i];
            break;
        }
    }
    return true;
}

int GetLocalAddress(std::uint32_t* number, char* text, int textSize)
{
    const std::string name = LocalHostName();
    if (name.empty() || name.size() >= HOST_NAME_LIMIT)
        return 0;
    std::vector<std::uint32_t> addresses = ResolveIpv4(name.c_str());
    if (addresses.size() > static_cast<std::size_t>(LOCAL_ADDRESS_LIMIT))
        addresses.resize(LOCAL_ADDRESS_LIMIT);
    std::uint32_t chosen = 0;
    if (!ChooseLocalAddress(addresses.data(), static_cast<int>(addresses.size()), chosen))
        return 0;
    if (number)
        *number = chosen;
    if (text && textSize >= 16)
        FormatDotted(chosen, text, textSize);
    return 1;
}

void AddKnownServerHost(const char* host)
{
    if (host && *host)
        g_knownHosts.insert(host);
}

void ClearKnownServerHosts()
{
    g_knownHosts.clear();
}

bool IsKnownServerHost(const char* host)
{
    // The match is exact and case-sensitive, and an empty host never matches because
    // AddKnownServerHost leaves it out.
    return host && g_knownHosts.count(host) != 0;
}

int FollowServerRedirect(const char* address, int port, HWND owner)
{
    if (!IsKnownServerHost(address) || port <= 0 || port > 0xFFFF) {
        std::fprintf(stderr, "server connection: move to unknown server %s refused\n", address ? address : "");
        return 0;
    }
    // Without a fallback name, a known host that does not resolve cannot lead to a different one.
    // The 1 returned below says that the move was tried, not that the connect succeeded.
    ConnectServer(address, port, owner, nullptr);
    return 1;
}
