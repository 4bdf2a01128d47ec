#include "ClusterManager.h"

#include "ClusterEvents.h"
#include "GbkText.h"
#include "MessageWriter.h"
#include "TimerSource.h"

#include <QLoggingCategory>

#include <cstdio>
#include <cstring>

Q_LOGGING_CATEGORY(lcClusterRequests, "vorlan.groups.requests")

namespace {

std::unique_ptr<ClusterPacket> NewRequest(const char* command, std::uint32_t majorid = 0, std::uint32_t minorid = 0)
{
    auto request = std::make_unique<ClusterPacket>();
    GbkSafeCopy(request->cmd, sizeof request->cmd, command);
    request->majorid = majorid;
    request->minorid = minorid;
    return request;
}

void GroupIds(CMessageWriter& text, const ClusterPacket& request)
{
    text.Unsigned("majorid", request.majorid).Signed("minorid", static_cast<std::int32_t>(request.minorid));
}

} // namespace

int ClusterManager::SendRequest(std::unique_ptr<ClusterPacket> request,
                                const std::function<void(CMessageWriter&)>& fields, char* tidOut, const char* command)
{
    std::snprintf(request->tid, sizeof request->tid, "CLT_%d", static_cast<int>(NextSequence()));
    if (tidOut)
        std::memcpy(tidOut, request->tid, sizeof request->tid);
    char text[CMD_MSG_BUFFER_SIZE];
    CMessageWriter writer(text, sizeof text, command);
    writer.Text("tid", request->tid);
    if (std::strcmp(command, "CLT") == 0)
        writer.Text("cmd", request->cmd);
    fields(writer);
    if (writer.Result() != 1) {
        qCWarning(lcClusterRequests) << "group request" << request->cmd << "does not fit in one message; not sent";
        return 0;
    }
    request->sentTick = GetTickCount();
    // Pending before the host sees it: the host may hand the answer back within this very call.
    AddPendingRequest(std::move(request));
    NotifyHost(CLUSTER_EVT_SEND_PACKET, text);
    return 1;
}

int ClusterManager::SendGroupCommand(const char* command, std::uint32_t majorid, std::uint32_t minorid)
{
    auto request = NewRequest(command, majorid, minorid);
    const ClusterPacket& fields = *request;
    return SendRequest(std::move(request), [&fields](CMessageWriter& text) { GroupIds(text, fields); });
}

int ClusterManager::SendQueryList()
{
    auto request = NewRequest("qry");
    GbkSafeCopy(request->cond, sizeof request->cond, "list");
    return SendRequest(std::move(request), [](CMessageWriter& text) { text.Text("cond", "list"); });
}

int ClusterManager::SendQueryGroup(std::uint32_t majorid, std::uint32_t minorid, HWND askingWindow, char* tidOut)
{
    auto request = NewRequest("qry", majorid, minorid);
    GbkSafeCopy(request->cond, sizeof request->cond, "cltid");
    request->askingWindow = askingWindow;
    const ClusterPacket& fields = *request;
    return SendRequest(
        std::move(request),
        [&fields](CMessageWriter& text) {
            text.Text("cond", "cltid");
            GroupIds(text, fields);
        },
        tidOut);
}

int ClusterManager::SendAccess(std::uint32_t majorid, std::uint32_t minorid, HWND askingWindow)
{
    auto request = NewRequest("access", majorid, minorid);
    request->src = m_ownUid;
    request->askingWindow = askingWindow;
    const ClusterPacket& fields = *request;
    return SendRequest(std::move(request), [&fields](CMessageWriter& text) {
        text.Signed("src", static_cast<std::int32_t>(fields.src));
        GroupIds(text, fields);
        text.Text("request", "go");
    });
}

int ClusterManager::SendInvite(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, const char* content,
                               char* tidOut, HWND askingWindow)
{
    auto request = NewRequest("invite", majorid, minorid);
    request->dst = uid;
    GbkSafeCopy(request->content, sizeof request->content, content ? content : "");
    request->askingWindow = askingWindow;
    const ClusterPacket& fields = *request;
    const char* text = content ? content : "";
    return SendRequest(
        std::move(request),
        [&fields, text](CMessageWriter& writer) {
            GroupIds(writer, fields);
            writer.Signed("dst", static_cast<std::int32_t>(fields.dst)).Text("content", text);
        },
        tidOut);
}

int ClusterManager::SendDestroy(std::uint32_t majorid, std::uint32_t minorid)
{
    return SendGroupCommand("destroy", majorid, minorid);
}

int ClusterManager::SendQuit(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid)
{
    auto request = NewRequest("quit", majorid, minorid);
    request->src = uid;
    const ClusterPacket& fields = *request;
    return SendRequest(std::move(request), [&fields](CMessageWriter& text) {
        text.Signed("src", static_cast<std::int32_t>(fields.src));
        GroupIds(text, fields);
    });
}

int ClusterManager::SendDelete(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid)
{
    auto request = NewRequest("delete", majorid, minorid);
    request->dst = uid;
    const ClusterPacket& fields = *request;
    return SendRequest(std::move(request), [&fields](CMessageWriter& text) {
        text.Signed("uid", static_cast<std::int32_t>(fields.dst));
        GroupIds(text, fields);
    });
}

int ClusterManager::SendMemberQuery(std::uint32_t majorid, std::uint32_t minorid)
{
    return SendGroupCommand("member", majorid, minorid);
}

int ClusterManager::SendOnlineQuery(std::uint32_t majorid, std::uint32_t minorid)
{
    return SendGroupCommand("online", majorid, minorid);
}

int ClusterManager::RequestClusterList()
{
    return SendQueryList();
}

int ClusterManager::QueryCluster(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t, HWND askingWindow)
{
    return SendQueryGroup(majorid, minorid, askingWindow, nullptr);
}

int ClusterManager::RequestAccess(std::uint32_t majorid, std::uint32_t minorid)
{
    return SendAccess(majorid, minorid, 0);
}

int ClusterManager::RequestMembers(std::uint32_t majorid, std::uint32_t minorid)
{
    return FindClusterUnlocked(majorid, minorid) ? SendMemberQuery(majorid, minorid) : 0;
}
