/*
 * Keeps the session's server texts and numbers in process-wide storage, where each setter cuts a
 * long text to its buffer and turns null into an empty one.
 */
#include "ServerFields.h"

#include <cstdio>

char g_strSrvIp[SERVER_IP_TEXT_SIZE] = {};
std::uint32_t g_dwSrvAddr = 0;
std::uint16_t g_wSrvPort = 0;
std::uint16_t g_wSrvUdpPort = 0;
char g_szServerTime[SERVER_TIME_TEXT_SIZE] = {};
char g_szExternalIp[SERVER_TIME_TEXT_SIZE] = {};
char g_szMcuServerHost[SERVER_IP_TEXT_SIZE] = {};
std::uint32_t g_dwSmsSerial = 0;

namespace {

char g_szLocalIpText[32] = {};

} // namespace

void SetServerIpText(const char* text)
{
    std::snprintf(g_strSrvIp, sizeof g_strSrvIp, "%s", text ? text : "");
}

void SetLocalIpText(const char* text)
{
    std::snprintf(g_szLocalIpText, sizeof g_szLocalIpText, "%s", text ? text : "");
}

// The pointer stays the same, and a later SetLocalIpText changes the text behind it.
const char* GetLocalIpText() { return g_szLocalIpText; }
