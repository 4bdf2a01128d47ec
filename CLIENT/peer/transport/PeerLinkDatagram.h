#pragma once

#include <cstdint>

struct PeerConnEntry;

// Reading one binary datagram that arrived on a peer link, and whose it is. A datagram belongs to the
// uid of its link's entry, never to the uid its header claims: the entry's uid is the peer the link
// was opened to (at an address the server announced for it) or the one whose hello the owner checked.
// Only the conference-server link passes on other members' media (types 31, 32, 34, and 11, 12, 14
// naming another uid).

enum class PeerLinkVerdict {
    Drop,    // malformed, not yet allowed, or naming someone else: dropped with a trace line
    Deliver, // out holds the datagram
    Close,   // a hello naming another uid than the link's: the link must close
};

struct PeerLinkDatagram {
    int type = 0;
    // Whose data it is. For a hello or its answer on a link without a uid yet: the uid the peer
    // claims, which the owner checks before taking it.
    std::uint32_t uid = 0;
    // The 32-bit value of a hello; for other types the payload after the 6-byte header.
    std::uint32_t value = 0;
    const char* payload = nullptr;
    int length = 0;
};

PeerLinkVerdict ReadPeerLinkDatagram(const PeerConnEntry& entry, const char* bytes, int length, PeerLinkDatagram& out);
