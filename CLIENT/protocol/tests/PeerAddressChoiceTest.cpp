/*
 * Checks which of a peer's addresses get a hole punch and when the server is asked to relay
 * instead or as well. The choice rests on the arguments of SendHolePunch and on state set
 * beforehand: the client's own outer address, the server address and the version text. A sender
 * that writes its calls down as strings takes the place of the network, so one comparison covers
 * target, port, number and order of the calls.
 */
#include "PeerAddressChoice.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

namespace {

class RecordingSender : public IPeerPunchSender {
public:
    void SendPtpRequest(std::uint32_t address, int port, std::uint32_t peerUid, const char* result,
                        const char* version) override
    {
        // INET_ADDRSTRLEN has room for the longest dotted address and its terminator. The address
        // goes into s_addr unconverted, so it is read as being in network byte order.
        char text[INET_ADDRSTRLEN] = {};
        in_addr a{};
        a.s_addr = address;
        inet_ntop(AF_INET, &a, text, sizeof text);
        sent.push_back("punch " + std::string(text) + ":" + std::to_string(port) + " " + std::to_string(peerUid) +
                       " " + result + " " + version);
    }
    void SendPtpGo(std::uint32_t peerUid) override { sent.push_back("relay " + std::to_string(peerUid)); }

    std::vector<std::string> sent;
};

} // namespace

TEST(PeerAddressChoice, PrivateAddresses)
{
    for (const char* a : {"10.0.0.5", "172.16.0.1", "172.31.255.255", "192.168.1.20"})
        EXPECT_TRUE(IsPrivateIpv4Address(a)) << a;
    // 172.15 and 172.32 lie just outside the private block 172.16 to 172.31. "1921681.1" would
    // pass a comparison that ignored the dots.
    for (const char* a : {"172.32.0.1", "172.15.0.1", "192.169.0.1", "61.1.2.3", "1921681.1", "", "x"})
        EXPECT_FALSE(IsPrivateIpv4Address(a)) << a;
    EXPECT_FALSE(IsPrivateIpv4Address(nullptr));
}

// Each row as heard before (no new address) and, where it differs, as heard for the first time. The peer
// drops a punch from an address the server never told it: where the choice only punches, an address new
// to us asks the server to relay as well, which tells the peer ours. A confirmed link asks nothing.
TEST(PeerAddressChoice, DecisionTable)
{
    struct Case {
        const char* ownOuter;
        const char* server;
        int linkKind;
        const char* inner;
        const char* outer;
        bool newAddress;
        // Not a count of what was sent: one row punches the outer address and still expects 0.
        int result;
        std::vector<std::string> sent;
    };
    const std::string privateInner = "punch 192.168.1.20:4000 7 back c1.0";
    const std::string publicInner = "punch 61.1.2.4:4000 7 back c1.0";
    const std::string sameNat = "punch 10.0.0.5:4000 7 back c1.0";
    const std::string local = "punch 127.0.0.1:4000 7 back c1.0";
    const std::vector<Case> cases = {
        {"192.168.1.7", "61.0.0.1", 0, "192.168.1.20", "192.168.1.20", false, 1, {privateInner}},
        {"192.168.1.7", "61.0.0.1", 0, "192.168.1.20", "192.168.1.20", true, 1, {privateInner, "relay 7"}},
        {"192.168.1.7", "61.0.0.1", 1, "192.168.1.20", "192.168.1.20", true, 1, {privateInner}},
        {"61.1.2.3", "61.0.0.1", 0, "192.168.1.20", "192.168.1.20", false, 1, {"relay 7"}},
        {"61.1.2.3", "61.0.0.1", 0, "192.168.1.20", "192.168.1.20", true, 1, {"relay 7"}},
        {"61.1.2.3", "61.0.0.1", 1, "192.168.1.20", "192.168.1.20", false, 0, {}},
        {"61.9.9.9", "61.1.2.4", 1, "61.1.2.4", "61.5.5.5", false, 1, {publicInner, publicInner}},
        {"61.9.9.9", "61.1.2.4", 1, "61.1.2.4", "61.5.5.5", true, 1, {publicInner, publicInner}},
        {"127.0.0.1", "127.0.0.1", 0, "127.0.0.1", "127.0.0.1", true, 1, {local, local, "relay 7"}},
        {"61.9.9.9", "61.0.0.1", 0, "61.1.2.4", "61.1.2.4", false, 1, {publicInner, publicInner}},
        {"61.9.9.9", "61.0.0.1", 0, "61.1.2.4", "61.1.2.4", true, 1, {publicInner, publicInner, "relay 7"}},
        {"61.9.9.9", "61.0.0.1", 1, "61.1.2.4", "61.1.2.4", false, 0, {}},
        {"61.9.9.9", "61.0.0.1", 1, "61.1.2.4", "61.1.2.4", true, 0, {}},
        {"61.1.2.4", "61.0.0.1", 0, "10.0.0.5", "61.1.2.4", false, 1, {sameNat, sameNat}},
        {"61.1.2.4", "61.0.0.1", 0, "10.0.0.5", "61.1.2.4", true, 1, {sameNat, sameNat, "relay 7"}},
        {"61.9.9.9", "61.0.0.1", 0, "10.0.0.5", "61.1.2.4", false, 1, {"punch 61.1.2.4:5000 7 back c1.0", "relay 7"}},
        {"61.9.9.9", "61.0.0.1", 0, "10.0.0.5", "61.1.2.4", true, 1, {"punch 61.1.2.4:5000 7 back c1.0", "relay 7"}},
        {"61.9.9.9", "61.0.0.1", 1, "10.0.0.5", "61.1.2.4", false, 0, {"punch 61.1.2.4:5000 7 back c1.0"}},
        {"61.9.9.9", "61.0.0.1", 0, "10.0.0.5", "not-an-address", false, 1, {"relay 7"}},
    };
    SetClientVersionText("c1.0");
    for (const Case& c : cases) {
        SetOwnOuterAddress(c.ownOuter);
        SetServerAddressText(c.server);
        // A new sender for each row, so that calls of earlier rows do not show up in the
        // comparison.
        RecordingSender sender;
        const std::string row =
            std::string(c.inner) + " " + c.outer + " kind " + std::to_string(c.linkKind) + (c.newAddress ? " new" : "");
        EXPECT_EQ(SendHolePunch(sender, c.linkKind, 7, c.inner, "4000", c.outer, "5000", "go", c.newAddress), c.result)
            << row;
        EXPECT_EQ(sender.sent, c.sent) << row;
    }
    // The setters change state that outlives this test. The checks above are EXPECT, which carry
    // on after a failure, so this reset is still reached.
    SetOwnOuterAddress("");
    SetServerAddressText("");
    SetClientVersionText("");
}
