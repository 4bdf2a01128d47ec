#pragma once

#include "BinaryDatagram.h"
#include "PeerConnList.h"
#include "PeerLinkDatagram.h"
#include "PeerLinkSink.h"
#include "PeerUdpChannel.h"

#include <array>
#include <cstdint>

// What a holder of peer links learns and asks. User-interface thread.
class IPeerLinkOwner {
public:
    virtual ~IPeerLinkOwner() = default;

    // Whether the uid is a user the owner knows; a hello from anyone else is ignored.
    virtual bool IsKnownPeer(std::uint32_t uid) = 0;
    // The link to the peer came up (1), failed (2) or closed (5).
    virtual void OnPeerLinkState(std::uint32_t uid, int state) = 0;
    // Media or transfer data that arrived on a greeted link, attributed to the link's peer; the types
    // with a sink of their own (CPeerLinks::SetSink) go there instead.
    virtual void OnPeerLinkData(std::uint32_t connId, const PeerLinkDatagram& datagram) = 0;
    // The link to a conference server came up (1), failed (2), closed (5) or its server answered the
    // UDP login (20, with the value of its answer).
    virtual void OnConferenceLinkEvent(std::uint32_t connId, int event, std::uint32_t value)
    {
        (void)connId;
        (void)event;
        (void)value;
    }
};

constexpr int CONFERENCE_LINK_LOGGED_IN = 20;

// The direct links of one holder over the channel: the listener on short id 6 that peers connect to,
// the links this client opens, the entry list of both, the greetings (hellos) that name a link's peer,
// and the reading of the datagrams that arrive on them.
//
// A link this client opens goes to an address the server announced for its peer and belongs to that
// peer from the start; a link a peer opened belongs to nobody until its hello names a known user for
// whom the server announced the link's address. A hello naming someone else closes the link.
class CPeerLinks {
public:
    explicit CPeerLinks(IPeerLinkOwner& owner);
    ~CPeerLinks();
    CPeerLinks(const CPeerLinks&) = delete;
    CPeerLinks& operator=(const CPeerLinks&) = delete;

    // Opens the listener on the channel of holder; the listener's id, or 0 (status as OpenPeerListener).
    std::uint32_t Listen(PeerUdpHolder* holder, int* status);
    // Opens (or greets again) the link to the peer's short id at the address; the link's id, or 0 when
    // the server announced no such address for the uid or no connection could be made.
    std::uint32_t ConnectPeerLink(std::uint32_t uid, std::uint32_t address, int port, int shortId);
    // Opens a link to a conference server's short id at the address (network byte order); its id, or 0.
    // Its events go to OnConferenceLinkEvent; the server's media for the room arrive as link data.
    std::uint32_t OpenConferenceLink(std::uint32_t address, int port, int shortId);
    // Closes every link; the entries go as the close events come.
    void CloseAll();
    // Forgets every entry and the listener without closing anything (the channel stops).
    void Forget();

    // The event callback of every link of this holder, and where their data packets go as they arrive.
    VirConnCallback Callback();
    VirConnDataHandler DataHandler();
    void OnLinkEvent(std::uint32_t connId, int event);

    // The datagrams of the type (not a greeting) go to the sink from now on instead of the owner; null
    // gives them back to the owner. The sink stays until it is taken away; false for a type no sink takes.
    bool SetSink(int type, IPeerLinkSink* sink);

    CPeerConnList& List() { return m_list; }
    std::uint32_t ListenerId() const { return m_listenerId; }

private:
    // A new link with the entry's fields, listed and connecting; its id, or 0.
    std::uint32_t OpenLink(PeerConnEntry entry, std::uint32_t address, int port, int shortId);
    void OnDatagram(std::uint32_t connId, const char* bytes, int length);
    void OnGreeting(PeerConnEntry& entry, const PeerLinkDatagram& datagram);
    bool MayGreet(std::uint32_t connId, std::uint32_t uid);
    void DropLink(std::uint32_t connId, int state);

    IPeerLinkOwner& m_owner;
    PeerUdpHolder* m_holder = nullptr;
    CPeerConnList m_list;
    std::uint32_t m_listenerId = 0;
    std::array<IPeerLinkSink*, PEER_DGRAM_LAST + 1> m_sinks{};
};
