/*
 * Passes each virtual request on to the free function that sends it, and holds the pointer through
 * which another object can take over. Callers that go through MainRequests() each time reach the
 * object installed at that moment. Only the configuration request is put together here.
 */
#include "MainRequests.h"

#include "ChatRequestBuilders.h"
#include "CommandMessage.h"
#include "ContactRequests.h"
#include "ProfileRequests.h"
#include "ServerConnection.h"
#include "UserSettings.h"

#include <cstdio>
#include <cstring>

namespace {

CMainRequests g_builtIn;
// Not owned: whoever installs an object must keep it alive until it is replaced.
CMainRequests* g_installed = nullptr;

} // namespace

int CMainRequests::SendInfoRequest(std::uint32_t uid, int kind)
{
    // The leading :: matters in these forwarders: without it the name would find the member itself
    // and recurse without end.
    return ::SendInfoRequest(uid, kind);
}

int CMainRequests::SendListRequest()
{
    return ::SendListRequest();
}

int CMainRequests::SendGroupListRequest(std::uint32_t uid)
{
    return ::SendGroupListRequest(uid);
}

int CMainRequests::SendQueryBsm(std::uint32_t uid)
{
    return ::SendQueryBsm(uid);
}

int CMainRequests::SendQuerySta(std::uint32_t uid)
{
    return ::SendQuerySta(uid);
}

int CMainRequests::SendAddContact(std::uint32_t uid, int kind)
{
    return ::SendAddContact(uid, kind);
}

int CMainRequests::SendDeleteContact(std::uint32_t uid, int black)
{
    return ::BuildDeleteContact(uid, black);
}

int CMainRequests::SendBlackListAdd(std::uint32_t uid)
{
    return ::SendBlackListAdd(uid);
}

int CMainRequests::SendStatusChange(const char* status)
{
    return ::SendStatusChange(status);
}

int CMainRequests::SendUpdateRequest(const char* product)
{
    return ::SendUpdateRequest(product);
}

int CMainRequests::SendUfcRecord()
{
    char tid[32];
    // Even a 20-digit number fits: 4 characters, 20 digits and the terminator take 25 of the 32
    // bytes.
    std::snprintf(tid, sizeof tid, "UFC_%lu", static_cast<unsigned long>(g_dwLoginUid));
    char msg[CMD_MSG_BUFFER_SIZE];
    if (!BuildScfRequest(tid, msg, sizeof msg))
        return 0;
    return SendToServer(msg, static_cast<int>(std::strlen(msg)));
}

CMainRequests& MainRequests()
{
    return g_installed ? *g_installed : g_builtIn;
}

CMainRequests* SetMainRequests(CMainRequests* requests)
{
    // Returned so that the caller can put the earlier object back.
    CMainRequests* previous = g_installed;
    g_installed = requests;
    return previous;
}
