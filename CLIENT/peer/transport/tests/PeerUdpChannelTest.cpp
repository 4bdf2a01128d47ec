/*
 * Checks the text datagrams of the UDP channel in both directions, using real loopback sockets
 * that play the UDP server, a peer with an announced address and a stranger. Incoming frames are
 * built by hand, and the events they raise in the owner window are compared as "code:content"
 * lines. Outgoing ones are read back and split into their fields. The channel, login uid and
 * address book are shared by the process, so the fixture sets them up in order and clears them
 * after each test. A separate test covers when the address book calls an address new.
 */
#include "CommandMessage.h"
#include "PeerAddressBook.h"
#include "PeerAddressChoice.h"
#include "PeerUdpChannel.h"
#include "ServerEvents.h"
#include "ServerOwner.h"
#include "TextDatagrams.h"
#include "UdpTestPeer.h"
#include "WindowTable.h"

#include <gtest/gtest.h>

#include <QObject>

#include <cstring>
#include <string>
#include <vector>

using peertest::Loopback;
using peertest::UdpTestPeer;

namespace {

constexpr std::uint32_t OWN = 10001;
constexpr std::uint32_t PEER = 10002;

// A text datagram as the wire has it: command, tid padded to 20 bytes, flag, big-endian length, payload.
std::string Frame(const std::string& command, const std::string& tid, const std::string& payload, int flag = 0,
                  int declaredLength = -1)
{
    std::string frame = command.substr(0, 3);
    std::string tidField = tid;
    // Pads or cuts to 20 bytes: a 15-character tid gets five zeros, while one of 20 characters
    // fills the field and leaves no terminator.
    tidField.resize(20, '\0');
    frame += tidField;
    frame += static_cast<char>(flag);
    // A declared length lets a test contradict the real payload size; without one the two agree.
    const int length = declaredLength < 0 ? static_cast<int>(payload.size()) : declaredLength;
    // High byte first: a length of 400 becomes the bytes 1 and 144.
    frame += static_cast<char>((length >> 8) & 0xFF);
    frame += static_cast<char>(length & 0xFF);
    return frame + payload;
}

std::string Field(const std::string& msg, const char* key)
{
    char value[CMD_MSG_VALUE_BUFFER_SIZE] = {};
    // An absent key gives "<missing>", so it cannot be confused with a field that is there but
    // empty.
    return CommandMessageGetField(msg.c_str(), key, value, sizeof value) ? value : "<missing>";
}

// The channel's owner window: keeps each event code with what it carried.
class ChannelOwner : public IWindowReceiver {
public:
    ChannelOwner() : m_registration(*this, m_object) {}

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg != WM_SERVER_MESSAGE)
            return 0;
        // The code decides what lParam points to, so each case below casts to the record of its
        // own code.
        const auto code = static_cast<UINT>(wParam);
        std::string what;
        switch (code) {
        case SRVMSG_PEER_ACK:
        case SRVMSG_PEER_NAK:
            // For these two codes lParam is the tid as plain text, with no record around it.
            what = reinterpret_cast<const char*>(lParam);
            break;
        case SRVMSG_PEER_VERSION: {
            const auto& r = *reinterpret_cast<const PeerVersionRecord*>(lParam);
            what = std::to_string(r.src) + " " + r.result + " " + std::to_string(r.peerPort);
            break;
        }
        case SRVMSG_PEER_NOTICE:
            what = reinterpret_cast<const PeerNoticeRecord*>(lParam)->text;
            break;
        case SRVMSG_PEER_TEXT:
            what = std::to_string(reinterpret_cast<const NoticeTextRecord*>(lParam)->src);
            break;
        case SRVMSG_FILE_REQUEST:
            what = std::to_string(reinterpret_cast<const FileRequestRecord*>(lParam)->src);
            break;
        case SRVMSG_FILE_EXCHANGE: {
            const auto& r = *reinterpret_cast<const FileExchangeRecord*>(lParam);
            // Built with the length, so zero bytes inside a binary packet are kept and compared
            // too.
            what = std::string(r.packet, static_cast<std::size_t>(r.length));
            break;
        }
        case SRVMSG_UDP_NOTICE: {
            const auto& r = *reinterpret_cast<const UdpPayloadRecord*>(lParam);
            what = std::string(r.payload, static_cast<std::size_t>(r.length));
            break;
        }
        default:
            break;
        }
        // Codes without a case above are still recorded, with nothing after the colon, so an
        // unexpected event makes a comparison fail.
        events.push_back(std::to_string(code) + ":" + what);
        return 0;
    }

    HWND hwnd() const { return m_registration.hwnd(); }

    std::vector<std::string> events;

private:
    QObject m_object;
    CWindowRegistration m_registration;
};

class PeerUdpChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to precede the start. Port 0 leaves the choice to the system, and the start below
        // writes the chosen port to port.
        SetUdpChannelBinding(Loopback(), 0);
        SetServerOwnerWindow(owner.hwnd());
        SetProtocolLoginUid(OWN);
        ASSERT_EQ(UdpChannelStart(PeerChannelHolder(), &port, owner.hwnd(), OWN), 1);
        // From here on the server socket counts as the UDP server, because the channel is told its
        // address and port.
        SetUdpServerAddress(PeerChannelHolder(), Loopback(), static_cast<std::uint16_t>(server.port()));
        // Only this socket's address is tied to the peer's uid. The stranger stays unannounced,
        // although it sends from the same host and differs just by its port.
        AnnouncePeerAddress(PEER, Loopback(), peer.port());
    }
    void TearDown() override
    {
        UdpChannelStop(PeerChannelHolder());
        SetServerOwnerWindow(0);
        SetProtocolLoginUid(0);
    }

    // The events that one datagram raised: a sentinel from the server follows it and ends the wait.
    std::vector<std::string> EventsOf(const UdpTestPeer& from, const std::string& datagram)
    {
        owner.events.clear();
        from.SendTo(port, datagram);
        // Sent after the datagram under test and raising a known event, so a dropped datagram is
        // seen as "nothing before the sentinel" without waiting for a timeout.
        server.SendTo(port, Frame("ACK", "sentinel", ""));
        const std::string sentinel = std::to_string(SRVMSG_PEER_ACK) + ":sentinel";
        EXPECT_TRUE(vortest::WaitFor([&] { return !owner.events.empty() && owner.events.back() == sentinel; }));
        // Takes the sentinel off, leaving what the datagram itself raised.
        owner.events.pop_back();
        return owner.events;
    }

    ChannelOwner owner;
    UdpTestPeer server;
    UdpTestPeer peer;
    UdpTestPeer stranger;
    int port = 0;
};

// Builds the same "code:content" form as the owner window writes, so the expected events can be
// compared as text.
std::string Code(UINT code, const std::string& what)
{
    return std::to_string(code) + ":" + what;
}

// Sends the same frames from sockets that may and may not send them. Acknowledgements and server
// notices count from the UDP server alone, and messages naming a peer count from that peer's
// announced address. A file exchange frame raises its event even from the stranger, so the sender
// has to be judged by whoever handles that event.
TEST_F(PeerUdpChannelTest, EachTextDatagramCountsOnlyFromWhereItMayCome)
{
    const std::string ptp = "PTP -tid 'ptp_back' -src '10002' -dst '10001' -result 'back' -version 'c1.0'\n";
    const std::string msg = "MSG -tid 'msg_1' -src '10002' -dst '10001' -timenow '20260101000000' -type 'text' "
                            "-content 'hi'\n";
    const std::string fqr = "FQR -tid 'fqr_go1' -src '10002' -dst '10001' -result 'go'\n";
    // The explicit length keeps the zero bytes inside the payload; a plain literal would end at
    // the first one.
    const std::string fex("\x01\0\0\0\x12\x27\0\0data\0tail", 14);
    struct Case {
        const char* what;
        const UdpTestPeer& from;
        std::string datagram;
        std::vector<std::string> events;
    };
    // The 20-character tid is accepted in a notice because the flag byte after it is zero and ends
    // the string. In the file exchange frame the flag is 1, so a tid of the same length has no end
    // and the frame is dropped. The last row declares 400 bytes, more than were sent, and is
    // dropped too.
    const Case cases[] = {
        {"ACK from the UDP server", server, Frame("ACK", "msg_00010002_00001", ""),
         {Code(SRVMSG_PEER_ACK, "msg_00010002_00001")}},
        {"forged ACK", peer, Frame("ACK", "msg_00010002_00001", ""), {}},
        {"NAK from the UDP server", server, Frame("NAK", "msg_00010002_00002", ""),
         {Code(SRVMSG_PEER_NAK, "msg_00010002_00002")}},
        {"forged NAK", stranger, Frame("NAK", "msg_00010002_00002", ""), {}},
        {"NSF from the UDP server", server, Frame("NSF", "nsf", "notice"), {Code(SRVMSG_UDP_NOTICE, "notice")}},
        {"forged NSF", peer, Frame("NSF", "nsf", "notice"), {}},
        {"PTP from the peer's announced address", peer, Frame("PTP", "ptp_back", ptp),
         {Code(SRVMSG_PEER_VERSION, "10002 back " + std::to_string(peer.port()))}},
        {"PTP naming the peer from elsewhere", stranger, Frame("PTP", "ptp_back", ptp), {}},
        {"PTP for another user", peer,
         Frame("PTP", "ptp_back", "PTP -tid 'ptp_back' -src '10002' -dst '10009' -result 'back'\n"), {}},
        {"PTP without src", peer, Frame("PTP", "ptp_back", "PTP -tid 'ptp_back' -dst '10001' -result 'back'\n"), {}},
        {"MSG from the peer", peer, Frame("MSG", "msg_1", msg), {Code(SRVMSG_PEER_TEXT, "10002")}},
        {"MSG naming the peer from elsewhere", stranger, Frame("MSG", "msg_1", msg), {}},
        {"FQR from the peer", peer, Frame("FQR", "fqr_go1", fqr), {Code(SRVMSG_FILE_REQUEST, "10002")}},
        {"FQR naming the peer from elsewhere", stranger, Frame("FQR", "fqr_go1", fqr), {}},
        {"VAC with a 20-character tid", peer, Frame("VAC", "VGo00000007_00010002", ""),
         {Code(SRVMSG_PEER_NOTICE, "VGo00000007_00010002")}},
        {"VAC naming the peer from elsewhere", stranger, Frame("VAC", "VGo00000007_00010002", ""), {}},
        {"VAC without its sender", peer, Frame("VAC", "VGo00000007", ""), {}},
        {"FEX with binary payload", stranger, Frame("FEX", "FEX_snd00000005", fex, 1),
         {Code(SRVMSG_FILE_EXCHANGE, fex)}},
        {"KEP", peer, Frame("KEP", "ptp_keep", "PTP -tid 'ptp_keep' -src '10002' -dst '1000'\n"), {}},
        {"unknown command", peer, Frame("XYZ", "x", ""), {}},
        {"4 bytes", server, "ACK", {}},
        {"shorter than the header", server, Frame("ACK", "a", "").substr(0, 20), {}},
        {"tid without terminator", stranger, Frame("FEX", "FEX_snd0000000512345", "ab", 1), {}},
        {"length field past the datagram", peer, Frame("PTP", "ptp_back", ptp, 0, 400), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EventsOf(c.from, c.datagram), c.events) << c.what;
}

TEST_F(PeerUdpChannelTest, APayloadShorterThanTheDatagramIsTakenAsDeclared)
{
    const std::string ptp = "PTP -tid 'ptp_ok' -src '10002' -dst '10001' -result 'ok'\n";
    // The declared length covers the first command only, so the extra "-result 'xx'" behind it
    // must not be read and the result stays "ok".
    EXPECT_EQ(EventsOf(peer, Frame("PTP", "ptp_ok", ptp + "-result 'xx'", 0, static_cast<int>(ptp.size()))),
              std::vector<std::string>{Code(SRVMSG_PEER_VERSION, "10002 ok " + std::to_string(peer.port()))});
}

TEST_F(PeerUdpChannelTest, AStoppedChannelHearsNothingAndForgetsTheAnnouncedAddresses)
{
    EXPECT_TRUE(UdpChannelStarted());
    // A second start succeeds without opening anything new and leaves the port argument untouched,
    // so the caller's 1234 is still there.
    int again = 1234;
    EXPECT_EQ(UdpChannelStart(PeerChannelHolder(), &again, owner.hwnd(), OWN), 1);
    EXPECT_EQ(again, 1234);
    // The fixture stops the channel again in TearDown, so a stop with no channel running has to do
    // no harm.
    UdpChannelStop(PeerChannelHolder());
    EXPECT_FALSE(UdpChannelStarted());
    EXPECT_FALSE(IsAnnouncedPeerAddress(PEER, Loopback(), peer.port()));
    EXPECT_EQ(UdpManagerOf(PeerChannelHolder()), nullptr);
    // Sending through the stopped channel reports 0 and does not fail in any harder way.
    EXPECT_EQ(SendPtpRequestEx(0, PEER, Loopback(), peer.port(), "ok"), 0);
}

// Whether an announcement brought an address the book did not hold: what decides whether the server is
// asked to tell the peer ours.
TEST(PeerAddressBook, TellsWhetherAnAnnouncementBroughtANewAddress)
{
    // A uid of its own, since the address book is shared with the other tests in the process.
    constexpr std::uint32_t kUid = 10077;
    PeerAddressRecord record{};
    record.src = kUid;
    std::strcpy(record.inip, "127.0.0.1");
    std::strcpy(record.inport, "9001");
    std::strcpy(record.exip, "127.0.0.1");
    std::strcpy(record.exPort, "9001");
    // Inner and outer address are the same here, and one new address is enough for a true answer.
    EXPECT_TRUE(AnnouncePeerAddresses(record));
    EXPECT_FALSE(AnnouncePeerAddresses(record));
    // The inner address is already known; the changed outer port alone makes the announcement new.
    std::strcpy(record.exPort, "9002");
    EXPECT_TRUE(AnnouncePeerAddresses(record));
    // The single-address call works on the same book, so the port learned from the record above is
    // no longer new to it.
    EXPECT_FALSE(AnnouncePeerAddress(kUid, Loopback(), 9002));
    std::strcpy(record.inip, "not an address");
    std::strcpy(record.exip, "");
    // Neither text can be read as an address, so nothing is added and nothing counts as new.
    EXPECT_FALSE(AnnouncePeerAddresses(record));
    ForgetPeerAddresses(kUid);
    // After forgetting, the same address is new again.
    EXPECT_TRUE(AnnouncePeerAddress(kUid, Loopback(), 9002));
    ForgetPeerAddresses(kUid);
}

// The datagrams this client sends, read by the scripted side.
struct SentFrame {
    std::string command;
    std::string tid;
    // A flag read from the wire lies between 0 and 255, so -1 shows that no frame was read.
    int flag = -1;
    std::string payload;
};

SentFrame Read(const UdpTestPeer& at)
{
    const std::string datagram = at.Receive();
    SentFrame frame;
    if (datagram.size() < 26)
        return frame;
    frame.command = datagram.substr(0, 3);
    // Stops at the first zero or after 20 bytes, so a tid that fills its field does not run on
    // into the flag.
    frame.tid = std::string(datagram.c_str() + 3, strnlen(datagram.c_str() + 3, 20));
    frame.flag = static_cast<unsigned char>(datagram[23]);
    // The casts keep bytes above 127 from being sign-extended: 1 and 144 give 256 + 144 = 400.
    const std::size_t length = (static_cast<unsigned char>(datagram[24]) << 8) | static_cast<unsigned char>(datagram[25]);
    EXPECT_EQ(length + 26, datagram.size());
    frame.payload = datagram.substr(26);
    return frame;
}

TEST_F(PeerUdpChannelTest, HolePunchingDatagrams)
{
    SetClientVersionText("c1.00.011057");
    SendPtpGoEx(0, PEER);
    // The request to punch goes to the UDP server and not to the peer; its tid ends in the peer's
    // uid, padded to eight digits.
    SentFrame go = Read(server);
    EXPECT_EQ(go.command, "PTP");
    EXPECT_EQ(go.tid, "ptp_go_00010002");
    EXPECT_EQ(go.flag, 0);
    EXPECT_EQ(Field(go.payload, "tid"), "ptp_go_00010002");
    EXPECT_EQ(Field(go.payload, "src"), "10001");
    EXPECT_EQ(Field(go.payload, "dst"), "10002");
    // The inner port is the one the channel was bound to, which the system chose in SetUp.
    EXPECT_EQ(Field(go.payload, "inport"), std::to_string(port));
    EXPECT_NE(Field(go.payload, "inip"), "<missing>");
    EXPECT_EQ(Field(go.payload, "result"), "go");

    ChannelPunchSender().SendPtpRequest(Loopback(), peer.port(), PEER, "back", GetClientVersionText());
    SentFrame request = Read(peer);
    EXPECT_EQ(request.command, "PTP");
    EXPECT_EQ(request.tid, "ptp_back");
    // Compares the start of the payload only, so fields after the version are left open.
    EXPECT_EQ(request.payload.rfind("PTP -tid 'ptp_back' -src '10001' -dst '10002' -result 'back' -version "
                                    "'c1.00.011057'",
                                    0),
              0u);

    SendPtpKeepEx(Loopback(), peer.port());
    SentFrame keep = Read(peer);
    EXPECT_EQ(keep.command, "KEP");
    EXPECT_EQ(keep.tid, "ptp_keep");
    EXPECT_EQ(Field(keep.payload, "dst"), "1000");
    EXPECT_EQ(Field(keep.payload, "result"), "go");
    // The result here is 0 although the datagram does arrive, as the next line reads it. The last
    // argument of 0 gives "back", where the call above gave "go".
    EXPECT_EQ(SendPtpKeep(PeerChannelHolder(), Loopback(), peer.port(), PEER, 0), 0);
    EXPECT_EQ(Field(Read(peer).payload, "result"), "back");

    // A result word that makes the tid longer than 20 characters cannot be framed.
    EXPECT_EQ(SendPtpRequestEx(0, PEER, Loopback(), peer.port(), "abcdefghijklmnopq"), 0);
}

TEST_F(PeerUdpChannelTest, NoticeAndFileExchangeDatagrams)
{
    EXPECT_EQ(SendPtpDataEx("VGo", 7, Loopback(), peer.port()), 1);
    const std::string notice = peer.Receive();
    // Just the header, with no payload: what the notice says is carried by its tid.
    ASSERT_EQ(notice.size(), 26u);
    // A tid of exactly 20 characters ends at the flag byte.
    EXPECT_EQ(notice.substr(3, 20), "VGo00000007_00010001");
    EXPECT_EQ(notice[23], '\0');

    // Begins with a zero byte and holds another inside, so a sender that measured it as a string
    // would lose the data.
    const std::string block("\0\x01\x02zero\0inside", 14);
    // The direction shows in the tid alone; the flag and the payload are the same for all three.
    const struct {
        int direction;
        const char* tid;
    } directions[] = {{FEX_DIRECTION_SEND, "FEX_snd00000009"}, {FEX_DIRECTION_RECEIVE, "FEX_rcv00000009"},
                      {FEX_DIRECTION_STOP, "FEX_stp00000009"}};
    for (const auto& d : directions) {
        EXPECT_EQ(SendFexDatagram(PeerChannelHolder(), Loopback(), peer.port(), 9, d.direction, block.data(),
                                  static_cast<int>(block.size())),
                  1);
        SentFrame fex = Read(peer);
        EXPECT_EQ(fex.command, "FEX");
        EXPECT_EQ(fex.tid, d.tid);
        // Flag 1 goes with the binary payload, whereas the text commands above are sent with 0.
        EXPECT_EQ(fex.flag, 1);
        EXPECT_EQ(fex.payload, block);
    }
}

} // namespace
