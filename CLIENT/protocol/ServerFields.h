#pragma once

#include <cstdint>

// The protocol layer's view of the session in use: which server the main connection goes to and what
// the server told about this login. Start-up fills the server fields from the settings; the login and
// the reconnection change them. User-interface thread only.

constexpr int SERVER_IP_TEXT_SIZE = 64;
constexpr int SERVER_TIME_TEXT_SIZE = 21;

// The main server's address text in use, its numeric form (network order) and its ports.
extern char g_strSrvIp[SERVER_IP_TEXT_SIZE];
extern std::uint32_t g_dwSrvAddr;
extern std::uint16_t g_wSrvPort;
extern std::uint16_t g_wSrvUdpPort;

// "timenow" of the accepted login and the outer address the server saw ("exip").
extern char g_szServerTime[SERVER_TIME_TEXT_SIZE];
extern char g_szExternalIp[SERVER_TIME_TEXT_SIZE];

// The conference server's host text and the short-message serial, beside the main server's fields.
extern char g_szMcuServerHost[SERVER_IP_TEXT_SIZE];
extern std::uint32_t g_dwSmsSerial;

// Copies text into g_strSrvIp (cut to fit).
void SetServerIpText(const char* text);

// The client's version text that start-up hands over ("c1.00.011057"), cut to 31 bytes.
void SetLocalIpText(const char* text);
const char* GetLocalIpText();
