/*
 * Decides whether a datagram from a peer link is delivered, dropped or closes the link, and fills
 * in whose it is. It checks size first, then sends greetings down their own path, then tests the
 * type, the state of the link and the claimed uid in that order. The link's entry is only read
 * here; acting on the verdict is left to the caller.
 */
#include "PeerLinkDatagram.h"

#include "BinaryDatagram.h"
#include "PeerConnList.h"
#include "PeerTrace.h"

namespace {

constexpr int kHelloLength = BINARY_HEADER_LEN + 4;

bool IsForwarded(int type)
{
    return type == PEER_DGRAM_FORWARD_AUDIO || type == PEER_DGRAM_FORWARD_VIDEO || type == PEER_DGRAM_FORWARD_SCREEN;
}

bool IsMedia(int type)
{
    return type == PEER_DGRAM_AUDIO || type == PEER_DGRAM_VIDEO || type == PEER_DGRAM_SCREEN;
}

PeerLinkVerdict Dropped(const char* why, int type, std::uint32_t claimed)
{
    PeerTrace(PEER_TRACE_FAILURE, "link datagram type %d (uid %u) dropped: %s", type, claimed, why);
    return PeerLinkVerdict::Drop;
}

PeerLinkVerdict ReadHello(const PeerConnEntry& entry, int type, std::uint32_t claimed, const char* bytes, int length,
                          PeerLinkDatagram& out)
{
    // The value read below needs 4 bytes after the header; without this check a bare header would
    // be read past its end.
    if (length < kHelloLength)
        return Dropped("hello too short", type, claimed);
    // A link without a uid accepts whatever uid is claimed here, and the caller must check it.
    // Once the uid is set, a different claim ends the link.
    if (entry.uid != 0 && claimed != entry.uid) {
        PeerTrace(PEER_TRACE_FAILURE, "hello naming %u on the link of %u: the link closes", claimed, entry.uid);
        return PeerLinkVerdict::Close;
    }
    out.uid = claimed;
    out.value = ReadLittleEndian32(bytes + BINARY_HEADER_LEN);
    return PeerLinkVerdict::Deliver;
}

} // namespace

PeerLinkVerdict ReadPeerLinkDatagram(const PeerConnEntry& entry, const char* bytes, int length, PeerLinkDatagram& out)
{
    out = PeerLinkDatagram{};
    if (!bytes || length < BINARY_HEADER_LEN) {
        PeerTrace(PEER_TRACE_FAILURE, "link datagram of %d bytes dropped", length);
        return PeerLinkVerdict::Drop;
    }
    // The cast keeps the type within 0 to 255 where char is signed; callers use a delivered type
    // as an array index.
    const int type = static_cast<unsigned char>(bytes[0]);
    // The uid takes bytes 2 to 5, lowest first: 01 02 00 00 reads as 513.
    const std::uint32_t claimed = ReadLittleEndian32(bytes + 2);
    out.type = type;
    out.payload = bytes + BINARY_HEADER_LEN;
    out.length = length - BINARY_HEADER_LEN;
    // Greetings are handled before the test for a greeted link, because they are what makes a link
    // greeted.
    if (type == PEER_DGRAM_HELLO || type == PEER_DGRAM_HELLO_REPLY)
        return ReadHello(entry, type, claimed, bytes, length, out);
    if (type == 0 || type > PEER_DGRAM_LAST || (!IsMedia(type) && !IsForwarded(type) && type != PEER_DGRAM_TRANSFER))
        return Dropped("unknown type", type, claimed);
    // The conference entry has no uid of its own, so only its connected flag is asked for; a peer
    // link needs both.
    if (!entry.connected || (entry.uid == 0 && !entry.conferenceLink))
        return Dropped("link not greeted yet", type, claimed);
    if (entry.conferenceLink) {
        if (type == PEER_DGRAM_TRANSFER)
            return Dropped("no transfers on the conference link", type, claimed);
        // One conference link carries the media of many members, so the header's uid is the only
        // thing that tells them apart.
        out.uid = claimed;
        return PeerLinkVerdict::Deliver;
    }
    if (IsForwarded(type))
        return Dropped("forwarded media only on the conference link", type, claimed);
    if (claimed != entry.uid)
        return Dropped("names another uid than its link's", type, claimed);
    out.uid = entry.uid;
    return PeerLinkVerdict::Deliver;
}
