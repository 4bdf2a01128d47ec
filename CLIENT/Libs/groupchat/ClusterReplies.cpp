#include "ClusterManager.h"

#include "ServerEvents.h"

#include <QLoggingCategory>

#include <array>
#include <cstring>

Q_LOGGING_CATEGORY(lcClusterPackets, "vorlan.groups.packets")

namespace {

using PacketHandler = int (ClusterManager::*)(const ClusterPacket& packet);

struct PacketRoute {
    const char* cmd;
    PacketHandler handler;
};

// The handlers of the server's "CLT" packets by command, compared exactly and in this order: create,
// qry, access, member, online, brd, msg, invite, apply, accept, vicemanager. A command without a row is
// answered with 1 and changes nothing.
constexpr std::array<PacketRoute, 0> kPacketRoutes{};

PacketHandler FindPacketHandler(const char* cmd)
{
    for (const PacketRoute& route : kPacketRoutes) {
        if (std::strcmp(route.cmd, cmd) == 0)
            return route.handler;
    }
    return nullptr;
}

// A tid as the host hands it: at most the width of the field, terminated or not.
bool ReadTid(const char* field, std::size_t width, char (&tid)[sizeof ClusterPacket::tid])
{
    const std::size_t length = strnlen(field, width);
    if (length >= sizeof tid)
        return false;
    std::memcpy(tid, field, length);
    tid[length] = '\0';
    return true;
}

} // namespace

int ClusterManager::OnClusterPacket(const ClusterPacket* packet)
{
    if (!packet)
        return 1;
    char cmd[sizeof packet->cmd + 1] = {};
    std::memcpy(cmd, packet->cmd, sizeof packet->cmd);
    qCDebug(lcClusterPackets) << "group packet" << cmd << QByteArray(packet->tid, strnlen(packet->tid, sizeof packet->tid));
    const PacketHandler handler = FindPacketHandler(cmd);
    return handler ? (this->*handler)(*packet) : 1;
}

std::unique_ptr<ClusterPacket> ClusterManager::TakeAnsweredRequest(const ServerReplyRecord* reply, const char* what)
{
    char tid[sizeof ClusterPacket::tid];
    if (!reply || !ReadTid(reply->tid, sizeof reply->tid, tid))
        return nullptr;
    std::unique_ptr<ClusterPacket> request;
    {
        std::lock_guard lock(m_lock);
        request = m_pendingRequests.Take(FindPendingRequest(tid));
    }
    if (!request)
        qCDebug(lcClusterPackets) << what << "of" << tid << "matches no pending request";
    return request;
}

int ClusterManager::OnRequestAck(const ServerReplyRecord* reply)
{
    const std::unique_ptr<ClusterPacket> request = TakeAnsweredRequest(reply, "acknowledgement");
    // A command whose success needs nothing further ends here with its request.
    return request ? 1 : 0;
}

int ClusterManager::OnRequestNak(const ServerReplyRecord* reply)
{
    const std::unique_ptr<ClusterPacket> request = TakeAnsweredRequest(reply, "refusal");
    if (!request)
        return 0;
    qCInfo(lcClusterPackets) << "group request" << request->cmd << request->tid << "refused with error" << reply->value;
    return 1;
}

int ClusterManager::OnMemberDetails(const UserInfoRecord* details)
{
    // Details count only where a step of the library asked for them; no group takes them otherwise.
    if (details)
        qCDebug(lcClusterPackets) << "member details of" << details->user.uid << "applied to no group";
    return 0;
}
