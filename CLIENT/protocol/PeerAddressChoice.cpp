/*
 * Picks the peer address that gets the hole punch by comparing the reported addresses with the
 * stored own and server addresses. SendHolePunch tests its cases in order and the first match
 * decides, so their order matters. The setters fill the stored texts, which are empty until then.
 */
#include "PeerAddressChoice.h"

#include "GbkText.h"
#include "HostLookup.h"
#include "MessageFields.h"

#include <arpa/inet.h>

#include <cstring>

namespace {

char g_clientVersion[24] = {};
char g_ownOuterAddress[21] = {};
char g_serverAddress[21] = {};

const char PUNCH_RESULT[] = "back";

bool SameText(const char* a, const char* b)
{
    return a && b && std::strcmp(a, b) == 0;
}

void Punch(IPeerPunchSender& channel, std::uint32_t peerUid, const char* address, const char* port, int times)
{
    std::uint32_t host = 0;
    if (!ParseIpv4(address, host))
        return;
    // ParseIpv4 gives host order, as IsPrivateIpv4 needs it, but SendPtpRequest takes network
    // order.
    const std::uint32_t target = htonl(host);
    for (int i = 0; i < times; ++i)
        channel.SendPtpRequest(target, ParseAtoi(port), peerUid, PUNCH_RESULT, g_clientVersion);
}

} // namespace

bool IsPrivateIpv4(std::uint32_t host)
{
    // Each shift keeps only the network prefix. For 172.16/12 that is (172 << 4) | 1 = 2753, which
    // covers 172.16 to 172.31; 172.32 gives 2754.
    return (host >> 24) == 10 || (host >> 20) == ((172u << 4) | 1u) || (host >> 16) == ((192u << 8) | 168u);
}

bool IsPrivateIpv4Address(const char* dotted)
{
    std::uint32_t host = 0;
    return ParseIpv4(dotted, host) && IsPrivateIpv4(host);
}

void SetClientVersionText(const char* text)
{
    GbkSafeCopy(g_clientVersion, sizeof g_clientVersion, text ? text : "");
}

const char* GetClientVersionText()
{
    return g_clientVersion;
}

void SetOwnOuterAddress(const char* dotted)
{
    GbkSafeCopy(g_ownOuterAddress, sizeof g_ownOuterAddress, dotted ? dotted : "");
}

void SetServerAddressText(const char* dotted)
{
    GbkSafeCopy(g_serverAddress, sizeof g_serverAddress, dotted ? dotted : "");
}

int SendHolePunch(IPeerPunchSender& channel, int linkKind, std::uint32_t peerUid, const char* innerAddress,
                  const char* innerPort, const char* outerAddress, const char* outerPort, const char*, bool newAddress)
{
    const bool confirmed = linkKind == PEER_LINK_CONFIRMED;
    const auto punchOnly = [&](const char* address, const char* port, int times) {
        Punch(channel, peerUid, address, port, times);
        if (newAddress && !confirmed)
            channel.SendPtpGo(peerUid);
        return 1;
    };
    if (IsPrivateIpv4Address(outerAddress)) {
        if (IsPrivateIpv4Address(g_ownOuterAddress))
            return punchOnly(innerAddress, innerPort, 1);
        if (confirmed)
            return 0;
        // With a private outer address for the peer but not for us, no punch is sent, only the
        // relay request.
        channel.SendPtpGo(peerUid);
        return 1;
    }
    if (SameText(innerAddress, g_serverAddress))
        return punchOnly(innerAddress, innerPort, 2);
    // Equal outer addresses usually mean both sides share one NAT, so the inner address is tried.
    if (SameText(innerAddress, outerAddress) || SameText(outerAddress, g_ownOuterAddress)) {
        if (confirmed)
            return 0;
        return punchOnly(innerAddress, innerPort, 2);
    }
    // Sent before the confirmed test, so a confirmed link still gets this punch although the
    // result is 0.
    Punch(channel, peerUid, outerAddress, outerPort, 1);
    if (confirmed)
        return 0;
    channel.SendPtpGo(peerUid);
    return 1;
}
