/*
 * Composes the client's requests to the server and sends them on the main connection. Each method
 * writes its fields into a local buffer through a message writer or builder, and the text is sent
 * when that succeeded. Callers reach the methods through MainRequests, which prefers an installed
 * replacement to the built-in object.
 */
#include "MainRequests.h"

#include "ChatRequestBuilders.h"
#include "MessageWriter.h"
#include "ServerConnection.h"
#include "ServerOwner.h"
#include "UserSettings.h"

#include <cstdio>
#include <cstring>

namespace {

CMainRequests g_builtIn;
CMainRequests* g_installed = nullptr;

int Send(const CMessageWriter& writer, const char* msg)
{
    // A message the writer could not complete is not sent, and the caller gets 0.
    return writer.Result() ? SendToServer(msg, static_cast<int>(std::strlen(msg))) : 0;
}

const char* InfoTid(int kind)
{
    // The position in the table is the kind number, so the order must not change.
    static const char* const kTids[] = {"inf_mee", "inf_fre", "inf_new", "inf_see", "inf_init", "inf_msg"};
    return kind >= 0 && kind < 6 ? kTids[kind] : "inf_init";
}

} // namespace

int CMainRequests::SendInfoRequest(std::uint32_t uid, int kind)
{
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter writer(msg, sizeof msg, "INF");
    // The uid goes out as a signed number: one above 2147483647 turns negative, 4294967295
    // becoming -1.
    writer.Text("tid", InfoTid(kind)).Signed("uid", static_cast<std::int32_t>(uid));
    return Send(writer, msg);
}

int CMainRequests::SendListRequest()
{
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter contacts(msg, sizeof msg, "LST");
    contacts.Text("tid", "tid_contact").Text("item", "contact");
    if (!Send(contacts, msg))
        return 0;
    // The buffer can be reused because the contacts request has already been handed to
    // SendToServer.
    CMessageWriter black(msg, sizeof msg, "LST");
    black.Text("tid", "tid_black").Text("item", "black");
    return Send(black, msg);
}

int CMainRequests::SendGroupListRequest(std::uint32_t uid)
{
    // A uid other than the signed-in one gets 0 and nothing is sent.
    if (uid != GetProtocolLoginUid())
        return 0;
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter writer(msg, sizeof msg, "GRP");
    writer.Text("tid", "tid_group").Text("cmd", "list");
    return Send(writer, msg);
}

int CMainRequests::SendQuerySta(std::uint32_t uid)
{
    char tid[24];
    // The tid carries the uid padded to ten places, so 12345 gives "sta_0000012345". Even the
    // longest negative number takes 15 characters and fits.
    std::snprintf(tid, sizeof tid, "sta_%010d", static_cast<int>(uid));
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter writer(msg, sizeof msg, "QRY");
    writer.Text("tid", tid).Text("cond", "uid").Signed("uid", static_cast<std::int32_t>(uid));
    return Send(writer, msg);
}

int CMainRequests::SendUpdateRequest(const char* product)
{
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter writer(msg, sizeof msg, "UDT");
    writer.Text("tid", "udt_012").Text("cmd", "request").Text("product", product ? product : "");
    return Send(writer, msg);
}

int CMainRequests::SendUfcRecord()
{
    char tid[32];
    std::snprintf(tid, sizeof tid, "UFC_%lu", static_cast<unsigned long>(g_dwLoginUid));
    char msg[CMD_MSG_BUFFER_SIZE];
    // This message comes from a builder instead of a writer, so its success is checked here and
    // not in Send.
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
    // Only the pointer is kept: the caller must keep the object alive while installed. A null
    // result means the built-in requests were in use, and passing it back restores them.
    CMainRequests* previous = g_installed;
    g_installed = requests;
    return previous;
}
