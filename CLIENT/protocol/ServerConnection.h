#pragma once

#include "WinTypes.h"

#include <cstdint>

class CServerSocket;

// The process-wide main connection (kind 0) and conference connection (kind 1). User-interface thread.

constexpr int SERVER_ADDRESS_TEXT_LEN = 23;
constexpr int MCU_ADDRESS_TEXT_LEN = 83;

CServerSocket* GetMainServerSocket();
CServerSocket* GetMcuServerSocket();

// Stores the address and port, makes the main connection without owner and its socket; 1.
int CreateServerSocket(const char* address, int port);
int SetServerSocketOwner(HWND owner);
// Starts the connect of the main connection: 0 while in progress (the outcome arrives as code 32 or 33),
// 0 too without main connection.
int ConnectServerSocket(const char* address, int port);
// Closes any main connection, resolves the name (or the fallback name) and connects anew.
int ConnectServer(const char* serverName, int port, HWND owner, const char* fallbackName);
int CloseServerSocket();
// The connection is always direct; the mode stays 0.
int SetServerProxy(int mode, const char* host, int port, const char* user, const char* password);
int SendToServer(const char* bytes, int count);

// The main server address as stored by CreateServerSocket (text, network-order number) and port.
const char* GetServerAddressText();
std::uint32_t GetServerAddressNumber();
int GetServerPort();

// Closes both connections and forgets that a conference connect was started, as at program start.
void ResetServerConnections();

int ConnectMcuServer(const char* address, int port);
int CloseMcuServer();
int GetMcuServerAddress(char* address, int addressSize, int* port);
int McuServerStarted();
int McuServerConnected();
void SetMcuServerConnected(int connected);

// First IPv4 address of a host name as "%d.%d.%d.%d" into out (at least 16 bytes); 0 when it does not
// resolve (out untouched).
int ResolveHostName(const char* hostName, char* out, int outSize);

// The local address that the conference requests announce: the first address of the host name, unless a
// later one is outside the private networks (IsPrivateIpv4), which is then taken. number is in host order (first
// octet in the top byte), text "%d.%d.%d.%d" (at least 16 bytes). 0 when the host name cannot be read or
// does not resolve (outputs untouched).
int GetLocalAddress(std::uint32_t* number, char* text, int textSize);
// The same choice over a list of host-order addresses (at most the first 20 count); false for none.
bool ChooseLocalAddress(const std::uint32_t* addresses, int count, std::uint32_t& chosen);

// Server hosts that a move to another server may lead to: the hosts the configuration names. A redirect
// to any other host is refused.
void AddKnownServerHost(const char* host);
void ClearKnownServerHosts();
bool IsKnownServerHost(const char* host);
// Connects to the server that a negotiation answer or a login answer named, when its host is known;
// 0 (nothing done) otherwise.
int FollowServerRedirect(const char* address, int port, HWND owner);
