#include "ServerFields.h"

#include <cstdio>

char g_strSrvIp[SERVER_IP_TEXT_SIZE] = {};
std::uint32_t g_dwSrvAddr = 0;
std::uint16_t g_wSrvPort = 0;
std::uint16_t g_wSrvUdpPort = 0;
char g_szServerTime[SERVER_TIME_TEXT_SIZE] = {};
char g_szExternalIp[SERVER_TIME_TEXT_SIZE] = {};

void SetServerIpText(const char* text)
{
    std::snprintf(g_strSrvIp, sizeof g_strSrvIp, "%s", text ? text : "");
}
