/*
 * Runs the life of direct links: opening or accepting them, greeting, passing on data and dropping
 * them. Connection events arrive in OnLinkEvent and data in OnDatagram; both find the link's entry
 * by connection id, and the entry's uid and connected flag decide what is allowed. A link carries
 * data only after a greeting has set connected. Callbacks to the owner may change the list, so ids
 * and uids are copied out of an entry before such calls and the entry is not used after them.
 */
#include "PeerLinks.h"

#include "BinaryDatagram.h"
#include "PeerAddressBook.h"
#include "PeerTrace.h"
#include "VirConnApi.h"

namespace {

constexpr int kHellosPerConnect = 2;

} // namespace

CPeerLinks::CPeerLinks(IPeerLinkOwner& owner) : m_owner(owner) {}

CPeerLinks::~CPeerLinks() = default;

std::uint32_t CPeerLinks::Listen(PeerUdpHolder* holder, int* status)
{
    m_holder = holder;
    m_listenerId = OpenPeerListener(holder, Callback(), PEER_LISTEN_SHORT_ID, status);
    if (m_listenerId != 0)
        VirConnSetDataHandler(m_listenerId, DataHandler());
    return m_listenerId;
}

VirConnCallback CPeerLinks::Callback()
{
    // The callback holds a bare this, as the data handler below does, so this object must outlive
    // the connections that can still call it.
    return [this](std::uint32_t connId, int event, int, int, int) { OnLinkEvent(connId, event); };
}

VirConnDataHandler CPeerLinks::DataHandler()
{
    return [this](std::uint32_t connId, const char* data, int length) { OnDatagram(connId, data, length); };
}

std::uint32_t CPeerLinks::ConnectPeerLink(std::uint32_t uid, std::uint32_t address, int port, int shortId)
{
    // The address must be in the book even when a link to the uid is already listed, so forgetting
    // a peer's addresses also stops its link from being greeted again here.
    if (!IsAnnouncedPeerAddress(uid, address, port)) {
        PeerTrace(PEER_TRACE_FAILURE, "no link to %u: the server announced no such address for it", uid);
        return 0;
    }
    if (PeerConnEntry* entry = m_list.FindByUid(uid, PEER_CONN_KIND_ANY)) {
        // The id is copied because the owner's callback below may remove the entry.
        const std::uint32_t id = entry->connId;
        // A caller that asks for a link already up gets the connected state again, so it can wait
        // for the same notice as with a new link. A link the peer opened and named itself by is
        // found here as well.
        if (entry->connected)
            m_owner.OnPeerLinkState(uid, VIR_CONN_EVENT_CONNECTED);
        VirConnSendControl(id, 1, 0);
        return id;
    }
    PeerConnEntry entry;
    entry.uid = uid;
    return OpenLink(entry, address, port, shortId);
}

std::uint32_t CPeerLinks::OpenConferenceLink(std::uint32_t address, int port, int shortId)
{
    PeerConnEntry entry;
    entry.conferenceLink = 1;
    entry.virtualPort = static_cast<std::uint32_t>(shortId);
    return OpenLink(entry, address, port, shortId);
}

std::uint32_t CPeerLinks::OpenLink(PeerConnEntry entry, std::uint32_t address, int port, int shortId)
{
    const std::uint32_t id = VirConnCreate(m_holder, Callback(), VIR_CONN_KIND_UDP);
    if (id == 0)
        return 0;
    // The handler and the entry are in place before VirConnSetPeer starts the connection, so
    // whatever arrives from then on finds both.
    VirConnSetDataHandler(id, DataHandler());
    entry.connId = id;
    m_list.Add(entry);
    if (VirConnSetPeer(id, address, port, shortId) == 0) {
        // The entry goes before the close, so a close event finds nothing to report: the caller
        // learns of the failure from the 0 alone.
        m_list.RemoveByConnId(id);
        VirConnClose(id, 0);
        return 0;
    }
    return id;
}

void CPeerLinks::CloseAll()
{
    m_list.CloseAll();
}

void CPeerLinks::Forget()
{
    // Closes and data that still arrive for these links find no entry, so the owner is not told of
    // them. The sinks and the holder stay set.
    m_list.RemoveAll();
    m_listenerId = 0;
}

void CPeerLinks::OnLinkEvent(std::uint32_t connId, int event)
{
    switch (event) {
    case VIR_CONN_EVENT_CONNECTED:
        // The conference window logs in on its own link.
        if (const PeerConnEntry* entry = m_list.FindByConnId(connId); entry && entry->conferenceLink) {
            m_owner.OnConferenceLinkEvent(connId, event, 0);
        } else if (entry) {
            // The link is not reported as up yet; that waits for the peer's hello or its answer in
            // OnGreeting.
            for (int i = 0; i < kHellosPerConnect; ++i)
                VirConnSendControl(connId, 1, 0);
        }
        break;
    case VIR_CONN_EVENT_FAILED:
    case VIR_CONN_EVENT_CLOSED:
        DropLink(connId, event);
        break;
    case VIR_CONN_EVENT_ACCEPTED:
        // An accepted link starts with uid 0 and not connected, so its data is dropped until a
        // hello passes MayGreet. An id already listed keeps its entry.
        if (!m_list.FindByConnId(connId)) {
            PeerConnEntry entry;
            entry.connId = connId;
            m_list.Add(entry);
        }
        break;
    default:
        break;
    }
}

void CPeerLinks::DropLink(std::uint32_t connId, int state)
{
    // The entry's fields are copied, the entry is removed, and only then is the owner told, so the
    // owner no longer finds the link in the list and a further close event for the same id reports
    // nothing. An accepted link that never named itself goes silently, as its uid is still 0.
    if (const PeerConnEntry* entry = m_list.FindByConnId(connId)) {
        const std::uint32_t uid = entry->uid;
        const bool conference = entry->conferenceLink != 0;
        m_list.RemoveByConnId(connId);
        if (conference)
            m_owner.OnConferenceLinkEvent(connId, state, 0);
        else if (uid != 0)
            m_owner.OnPeerLinkState(uid, state);
    }
    VirConnClose(connId, 0);
}

void CPeerLinks::OnDatagram(std::uint32_t connId, const char* bytes, int length)
{
    PeerConnEntry* entry = m_list.FindByConnId(connId);
    if (!entry) {
        PeerTrace(PEER_TRACE_FAILURE, "datagram on a link without entry dropped");
        return;
    }
    PeerLinkDatagram datagram;
    switch (ReadPeerLinkDatagram(*entry, bytes, length, datagram)) {
    case PeerLinkVerdict::Close:
        // The entry is destroyed by this call and must not be touched after it.
        DropLink(connId, VIR_CONN_EVENT_CLOSED);
        return;
    case PeerLinkVerdict::Drop:
        return;
    case PeerLinkVerdict::Deliver:
        break;
    }
    // The reader delivers no type above PEER_DGRAM_LAST, so the type fits the sink array, which
    // has one place more than that number. Conference media pass through the same sinks as peer
    // data.
    if (datagram.type == PEER_DGRAM_HELLO || datagram.type == PEER_DGRAM_HELLO_REPLY)
        OnGreeting(*entry, datagram);
    else if (IPeerLinkSink* sink = m_sinks[static_cast<std::size_t>(datagram.type)])
        sink->OnPeerLinkDatagram(connId, datagram);
    else
        m_owner.OnPeerLinkData(connId, datagram);
}

bool CPeerLinks::SetSink(int type, IPeerLinkSink* sink)
{
    if (type <= 0 || type > PEER_DGRAM_LAST || type == PEER_DGRAM_HELLO || type == PEER_DGRAM_HELLO_REPLY)
        return false;
    m_sinks[static_cast<std::size_t>(type)] = sink;
    return true;
}

bool CPeerLinks::MayGreet(std::uint32_t connId, std::uint32_t uid)
{
    // An unknown user's hello leaves the link open and unnamed, so a later hello can still succeed
    // once the owner knows the uid. A wrong address, below, ends the link.
    if (!m_owner.IsKnownPeer(uid)) {
        PeerTrace(PEER_TRACE_FAILURE, "hello from %u, a user nobody knows, ignored", uid);
        return false;
    }
    VirConnPeerInfo peer;
    if (VirConnGetPeerInfo(connId, peer) && IsAnnouncedPeerAddress(uid, peer.address, peer.port))
        return true;
    PeerTrace(PEER_TRACE_FAILURE, "hello naming %u from an address not announced for it: the link closes", uid);
    DropLink(connId, VIR_CONN_EVENT_CLOSED);
    return false;
}

void CPeerLinks::OnGreeting(PeerConnEntry& entry, const PeerLinkDatagram& datagram)
{
    const std::uint32_t connId = entry.connId;
    if (entry.conferenceLink) {
        // Only the server's answer to the login counts; media flow from then on.
        if (datagram.type != PEER_DGRAM_HELLO_REPLY)
            return;
        entry.connected = 1;
        m_owner.OnConferenceLinkEvent(connId, CONFERENCE_LINK_LOGGED_IN, datagram.value);
        return;
    }
    // When MayGreet refuses, it may already have dropped the link and destroyed the entry, hence
    // the return without another look at it. A link that has its uid needs no check here: the
    // reader has already compared the claim with it.
    if (entry.uid == 0 && !MayGreet(connId, datagram.uid))
        return;
    // Each hello is answered but only the first greeting is reported: of the two hellos sent per
    // connect, the second gets its answer and no second state notice.
    const bool wasConnected = entry.connected != 0;
    entry.uid = datagram.uid;
    entry.connected = 1;
    if (datagram.type == PEER_DGRAM_HELLO)
        VirConnSendControl(connId, 0, 0);
    if (!wasConnected)
        m_owner.OnPeerLinkState(datagram.uid, VIR_CONN_EVENT_CONNECTED);
}
