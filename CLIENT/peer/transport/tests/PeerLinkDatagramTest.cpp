/*
 * Checks how a datagram is judged against the entry of the link it arrived on: delivered, dropped,
 * or a reason to close the link. A table pairs entries with datagrams and expected verdicts, and a
 * second test reads the fields filled in on delivery. On a peer link the uid in the datagram has
 * to agree with the entry's, while on the conference link it tells which member the data came
 * from.
 */
#include "BinaryDatagram.h"
#include "PeerConnList.h"
#include "PeerLinkDatagram.h"
#include "UdpTestPeer.h"

#include <gtest/gtest.h>

#include <string>

using peertest::LinkDatagram;

namespace {

constexpr std::uint32_t PEER = 10002;
constexpr std::uint32_t OTHER = 10003;

PeerConnEntry Entry(std::uint32_t uid, std::uint32_t connected, std::uint32_t conferenceLink = 0)
{
    PeerConnEntry entry;
    // The id is the same in all cases, so verdicts differ only through the other three fields and
    // the bytes.
    entry.connId = 7;
    entry.uid = uid;
    entry.connected = connected;
    entry.conferenceLink = conferenceLink;
    return entry;
}

struct LinkCase {
    const char* what;
    PeerConnEntry entry;
    std::string bytes;
    PeerLinkVerdict verdict;
    std::uint32_t uid; // attributed uid when delivered
};

TEST(PeerLinkDatagram, DatagramsBelongToTheirLinkNeverToTheUidTheyClaim)
{
    const std::string hello = LinkDatagram(PEER_DGRAM_HELLO, PEER, std::string(4, '\0'));
    // A hello or its answer with the wrong uid closes the link, whereas other data with the wrong
    // uid is only dropped. Data on a peer link needs both a known uid and connected set:
    // Entry(PEER, 0) still drops video. The conference link has uid 0 and yet delivers OTHER's
    // audio and forwarded video, but no transfer. The 5-byte case gives its length explicitly
    // because a plain literal would end at its first zero byte.
    const LinkCase cases[] = {
        {"hello on a link without a uid names its peer", Entry(0, 0), hello, PeerLinkVerdict::Deliver, PEER},
        {"hello of the link's peer", Entry(PEER, 0), hello, PeerLinkVerdict::Deliver, PEER},
        {"hello naming another uid closes the link", Entry(OTHER, 1), hello, PeerLinkVerdict::Close, 0},
        {"answer naming another uid closes the link", Entry(OTHER, 0),
         LinkDatagram(PEER_DGRAM_HELLO_REPLY, PEER, std::string(4, '\0')), PeerLinkVerdict::Close, 0},
        {"hello without its value", Entry(0, 0), LinkDatagram(PEER_DGRAM_HELLO, PEER, "ab"), PeerLinkVerdict::Drop, 0},
        {"audio of the link's peer", Entry(PEER, 1), LinkDatagram(PEER_DGRAM_AUDIO, PEER, "pcm"), PeerLinkVerdict::Deliver,
         PEER},
        {"transfer of the link's peer", Entry(PEER, 1), LinkDatagram(PEER_DGRAM_TRANSFER, PEER, "x"),
         PeerLinkVerdict::Deliver, PEER},
        {"audio claiming a contact's uid", Entry(PEER, 1), LinkDatagram(PEER_DGRAM_AUDIO, OTHER, "pcm"),
         PeerLinkVerdict::Drop, 0},
        {"transfer claiming a contact's uid", Entry(PEER, 1), LinkDatagram(PEER_DGRAM_TRANSFER, OTHER, "x"),
         PeerLinkVerdict::Drop, 0},
        {"data before the hello", Entry(0, 0), LinkDatagram(PEER_DGRAM_VIDEO, PEER, "abcd"), PeerLinkVerdict::Drop, 0},
        {"data on an opened link not yet answered", Entry(PEER, 0), LinkDatagram(PEER_DGRAM_VIDEO, PEER, "abcd"),
         PeerLinkVerdict::Drop, 0},
        {"forwarded audio on a peer link", Entry(PEER, 1), LinkDatagram(PEER_DGRAM_FORWARD_AUDIO, PEER, "pcm"),
         PeerLinkVerdict::Drop, 0},
        {"forwarded video on the conference link", Entry(0, 1, 1), LinkDatagram(PEER_DGRAM_FORWARD_VIDEO, OTHER, "abcd"),
         PeerLinkVerdict::Deliver, OTHER},
        {"a member's audio passed on by the conference link", Entry(0, 1, 1),
         LinkDatagram(PEER_DGRAM_AUDIO, OTHER, "pcm"), PeerLinkVerdict::Deliver, OTHER},
        {"transfer on the conference link", Entry(0, 1, 1), LinkDatagram(PEER_DGRAM_TRANSFER, OTHER, "x"),
         PeerLinkVerdict::Drop, 0},
        {"under 6 bytes", Entry(PEER, 1), std::string("\x0b\0\x12\x27\0", 5), PeerLinkVerdict::Drop, 0},
        {"type 0", Entry(PEER, 1), LinkDatagram(0, PEER, "x"), PeerLinkVerdict::Drop, 0},
        {"type 52", Entry(PEER, 1), LinkDatagram(52, PEER, "x"), PeerLinkVerdict::Drop, 0},
        {"unknown type 20", Entry(PEER, 1), LinkDatagram(20, PEER, "x"), PeerLinkVerdict::Drop, 0},
    };
    for (const LinkCase& c : cases) {
        PeerLinkDatagram out;
        const PeerLinkVerdict verdict =
            ReadPeerLinkDatagram(c.entry, c.bytes.data(), static_cast<int>(c.bytes.size()), out);
        EXPECT_EQ(verdict, c.verdict) << c.what;
        // The uid is compared only on delivery; the 0 in the other rows is a filler and says
        // nothing about what out holds then.
        if (verdict == PeerLinkVerdict::Deliver) {
            EXPECT_EQ(out.uid, c.uid) << c.what;
        }
    }
}

TEST(PeerLinkDatagram, PayloadFollowsTheHeaderAndAHelloCarriesItsValue)
{
    const std::string audio = LinkDatagram(PEER_DGRAM_AUDIO, PEER, "pcm!");
    PeerLinkDatagram out;
    // The assertion stops the test on any other verdict, before the payload pointer is read.
    ASSERT_EQ(ReadPeerLinkDatagram(Entry(PEER, 1), audio.data(), static_cast<int>(audio.size()), out),
              PeerLinkVerdict::Deliver);
    EXPECT_EQ(out.type, PEER_DGRAM_AUDIO);
    // The payload is bounded by out.length, which counts the 4 data bytes without the header.
    EXPECT_EQ(std::string(out.payload, static_cast<std::size_t>(out.length)), "pcm!");

    const std::string hello = LinkDatagram(PEER_DGRAM_HELLO, PEER, std::string("\x2a\0\0\x01", 4));
    ASSERT_EQ(ReadPeerLinkDatagram(Entry(0, 0), hello.data(), static_cast<int>(hello.size()), out),
              PeerLinkVerdict::Deliver);
    // The value is read with its lowest byte first: 2a 00 00 01 gives 0x2A plus 0x01 shifted left
    // by 24 bits, which is 0x0100002A.
    EXPECT_EQ(out.value, 0x0100002Au);
}

} // namespace
