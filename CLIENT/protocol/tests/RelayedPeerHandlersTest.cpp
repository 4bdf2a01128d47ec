/*
 * Checks how messages relayed by the server on behalf of a peer are sorted by their cmd field and
 * turned into events for the owner window. HandleSwh gets a complete text, and the event code and
 * record that reach the window are then compared with the fields put in. It returns 0 and raises
 * nothing when the message is for another user or lacks something its command needs. File exchange
 * packets are also built here, so building and reading are tested as a pair. Owner window and
 * login uid are shared state, set and cleared around each test.
 */
#include "FileExchangeRelay.h"
#include "RelayedPeerHandlers.h"
#include "ServerEvents.h"
#include "ServerOwner.h"
#include "WindowTable.h"

#include <gtest/gtest.h>

#include <QObject>

#include <memory>
#include <string>
#include <vector>

namespace {

// The owner window: keeps the code and a copy of the record of the last event.
class LastEvent : public IWindowReceiver {
public:
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg != WM_SERVER_MESSAGE)
            return 0;
        // Kept before the record is looked at, so the list holds every event in order of arrival;
        // several tests compare its length to prove that nothing was raised.
        codes.push_back(static_cast<UINT>(wParam));
        const void* p = reinterpret_cast<const void*>(lParam);
        switch (wParam) {
        // Both codes carry the same record type. Each event replaces the copy, so fields of an
        // earlier message cannot linger.
        case SRVMSG_PEER_CONTROL:
        case SRVMSG_MCU_DISTRIBUTE:
            control = std::make_unique<PeerControlRecord>(*static_cast<const PeerControlRecord*>(p));
            break;
        case SRVMSG_DIRECT_TRANSFER:
            direct = *static_cast<const DirectTransferRecord*>(p);
            break;
        case SRVMSG_GROUP_FILE:
            groupFile = *static_cast<const GroupFileRecord*>(p);
            break;
        case SRVMSG_NTFILE:
            ntFile = *static_cast<const NtFileRecord*>(p);
            break;
        // Two codes share this record too, so a test has to look at the code to tell them apart.
        case SRVMSG_NEW_PTP:
        case SRVMSG_VIRTUAL_CONNECTION:
            status = *static_cast<const PeerStatusRecord*>(p);
            break;
        case SRVMSG_FILE_REQUEST:
            fileRequest = *static_cast<const FileRequestRecord*>(p);
            break;
        case SRVMSG_FILE_EXCHANGE: {
            const auto& record = *static_cast<const FileExchangeRecord*>(p);
            exchangeSrc = record.src;
            exchangeAddress = record.peerAddress;
            // The length has to be passed along: a packet may contain zero bytes, at which a plain
            // C string copy would stop.
            exchange.assign(record.packet, static_cast<std::size_t>(record.length));
            break;
        }
        // Any code not listed above is taken to carry terminated text. An event that brings a
        // record needs a case of its own, or its bytes would be read as a string.
        default:
            text = static_cast<const char*>(p);
        }
        return 0;
    }

    std::vector<UINT> codes;
    // Null until the first control event arrives, so tests first assert that the message was
    // handled.
    std::unique_ptr<PeerControlRecord> control;
    DirectTransferRecord direct;
    GroupFileRecord groupFile;
    NtFileRecord ntFile;
    PeerStatusRecord status;
    FileRequestRecord fileRequest;
    std::uint32_t exchangeSrc = 0;
    std::uint32_t exchangeAddress = 0;
    std::string exchange;
    std::string text;
};

// Addressed to 10002, the uid the fixture logs in with, so the messages built on it pass the
// destination check. It has no newline yet; Swh adds that after the remaining fields.
const std::string kHead = "SWH -tid 'swh_1' -src '10001' -dst '10002'";

std::string Swh(const std::string& rest)
{
    return kHead + " " + rest + "\n";
}

class RelayedHandlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetServerOwnerWindow(m_registration.hwnd());
        SetProtocolLoginUid(10002);
    }
    void TearDown() override
    {
        SetServerOwnerWindow(0);
        SetProtocolLoginUid(0);
    }

    LastEvent m_last;
    QObject m_owner;
    // Uses the two members above it and so must be declared after them; it is also the first of
    // the three to be destroyed.
    CWindowRegistration m_registration{m_last, m_owner};
};

} // namespace

TEST_F(RelayedHandlers, ControlCommandsFillTheirField)
{
    struct Case {
        std::string msg;
        std::string text;
        std::string state;
    };
    // Which record field is filled depends on the command: sms puts its result and chkalive its
    // content into text, while typestat puts its status into state. The field not used must stay
    // empty.
    const std::vector<Case> cases = {
        {Swh("-cmd 'sms' -result 'sent'"), "sent", ""},
        {Swh("-cmd 'chkalive' -content 'ping'"), "ping", ""},
        {Swh("-cmd 'typestat' -status 'typing'"), "", "typing"},
    };
    for (const Case& c : cases) {
        // Has to stop the test on failure, since back() on an empty list and a null control record
        // must not be touched.
        ASSERT_EQ(HandleSwh(c.msg.c_str()), 1) << c.msg;
        ASSERT_EQ(m_last.codes.back(), SRVMSG_PEER_CONTROL);
        EXPECT_EQ(m_last.control->src, 10001u);
        EXPECT_STREQ(m_last.control->tid, "swh_1");
        EXPECT_STREQ(m_last.control->text, c.text.c_str());
        EXPECT_STREQ(m_last.control->state, c.state.c_str());
    }
}

TEST_F(RelayedHandlers, PrivateSignAnswerAndRequest)
{
    // This command spreads over three fields: request goes to state, name to text and content to
    // content. Version and getver are not in the message and read as empty and 0.
    ASSERT_EQ(HandleSwh(Swh("-cmd 'pvtsign' -request 'back' -name 'n' -content 'my sign'").c_str()), 1);
    EXPECT_STREQ(m_last.control->state, "back");
    EXPECT_STREQ(m_last.control->text, "n");
    EXPECT_STREQ(m_last.control->content, "my sign");
    EXPECT_STREQ(m_last.control->version, "");
    EXPECT_EQ(m_last.control->getver, 0);

    // Name and content are optional as well: a bare request is accepted.
    ASSERT_EQ(HandleSwh(Swh("-cmd 'pvtsign' -request 'get' -getver '1'").c_str()), 1);
    EXPECT_EQ(m_last.control->getver, 1);
}

TEST_F(RelayedHandlers, NestedCommands)
{
    const std::string nmt = "NMT -tid 'inv_00000001' -cmd 'invite'\n";
    // Inside a quoted value each quote is written twice, which lets a whole message, newline
    // included, travel as the value of subcmd. The handler must hand on the text with single
    // quotes again.
    const std::string swh = kHead + " -cmd 'NMT' -subcmd 'NMT -tid ''inv_00000001'' -cmd ''invite''\n'\n";
    ASSERT_EQ(HandleSwh(swh.c_str()), 1);
    EXPECT_EQ(m_last.codes.back(), SRVMSG_PEER_CONTROL);
    EXPECT_EQ(m_last.control->content, nmt);
    // The inner message has 38 characters, so the expected length is 44: the size as it stood in
    // the relay text, not that of the content after reading.
    EXPECT_EQ(m_last.control->nestedLength, nmt.size() + 6); // four doubled quotes and the enclosing two
    EXPECT_STREQ(m_last.control->cmd, "NMT");

    // A relayed file exchange packet rides in fields of its own, never nested: nothing is raised.
    const std::size_t raised = m_last.codes.size();
    const std::string fex = kHead + " -cmd 'FEX' -subcmd 'FEX -data ''x''\n'\n";
    EXPECT_EQ(HandleSwh(fex.c_str()), 0);
    EXPECT_EQ(m_last.codes.size(), raised);

    const std::string fqr = kHead + " -cmd 'FQR' -subcmd 'FQR -tid ''f'' -src ''10001'' -dst ''10002'' -result ''go''\n'\n";
    // The nested request raises the same event as one that came directly from a peer, with the
    // same default of -1 for a missing filesn.
    ASSERT_EQ(HandleSwh(fqr.c_str()), 1);
    EXPECT_EQ(m_last.codes.back(), SRVMSG_FILE_REQUEST);
    EXPECT_EQ(m_last.fileRequest.filesn, -1);

    const std::size_t before = m_last.codes.size();
    // The outer message is complete here; it is the inner one that lacks its result, and that is
    // enough to raise nothing.
    const std::string fqrNoResult = kHead + " -cmd 'FQR' -subcmd 'FQR -tid ''f'' -src ''10001'' -dst ''10002''\n'\n";
    EXPECT_EQ(HandleSwh(fqrNoResult.c_str()), 0);
    EXPECT_EQ(HandleSwh(Swh("-cmd 'NMT'").c_str()), 0); // no nested message
    EXPECT_EQ(m_last.codes.size(), before);
}

TEST_F(RelayedHandlers, DroppedWhenNotForTheLoginUserOrIncomplete)
{
    // In order: another destination, no tid, no cmd, sms without result, typestat without status,
    // and an mcudistr whose fields are all there but whose subcmd is not 'invite'.
    const char* dropped[] = {
        "SWH -tid 't' -src '10001' -dst '10003' -cmd 'sms' -result 'x'\n",
        "SWH -src '10001' -dst '10002' -cmd 'sms' -result 'x'\n",
        "SWH -tid 't' -src '10001' -dst '10002' -result 'x'\n",
        "SWH -tid 't' -src '10001' -dst '10002' -cmd 'sms'\n",
        "SWH -tid 't' -src '10001' -dst '10002' -cmd 'typestat'\n",
        "SWH -tid 't' -src '10001' -dst '10002' -cmd 'mcudistr' -subcmd 'other' -mcuip 'h' -mcuport '1' "
        "-mtid '2' -request 'go'\n",
    };
    for (const char* msg : dropped)
        EXPECT_EQ(HandleSwh(msg), 0) << msg;
    EXPECT_TRUE(m_last.codes.empty());
}

TEST_F(RelayedHandlers, McuDistribute)
{
    ASSERT_EQ(HandleSwh(Swh("-cmd 'mcudistr' -subcmd 'invite' -mcuip '10.0.0.1' -mcuport '5000' -mtid '77' "
                            "-request 'no'")
                            .c_str()),
              1);
    EXPECT_EQ(m_last.codes.back(), SRVMSG_MCU_DISTRIBUTE);
    EXPECT_STREQ(m_last.control->mcuip, "10.0.0.1");
    EXPECT_EQ(m_last.control->mcuport, 5000);
    // The message has no virport, so the record keeps its default of 21. The second message below
    // shows that a given value, 30, replaces it.
    EXPECT_EQ(m_last.control->virport, 21);
    EXPECT_EQ(m_last.control->mtid, 77);
    // The flag stands for the word 'go'; 'no' here and 'back' in the NTFile message further down
    // both give 0.
    EXPECT_EQ(m_last.control->isGo, 0);

    ASSERT_EQ(HandleSwh(Swh("-cmd 'mcudistr' -subcmd 'invite' -mcuip 'h' -mcuport '1' -virport '30' -mtid '2' "
                            "-request 'go'")
                            .c_str()),
              1);
    EXPECT_EQ(m_last.control->virport, 30);
    EXPECT_EQ(m_last.control->isGo, 1);
}

TEST_F(RelayedHandlers, DirectTransferGroupFileAndNtFile)
{
    ASSERT_EQ(HandleSwh(Swh("-cmd 'avtcp' -subcmd 'PUT' -step 'connect' -request 'go' -name 'f.bin' -length "
                            "'4096' -ip '10.0.0.2' -port '7000' -filesn '3' -beginpos '10'")
                            .c_str()),
              1);
    EXPECT_EQ(m_last.codes.back(), SRVMSG_DIRECT_TRANSFER);
    EXPECT_STREQ(m_last.direct.cmd, "avtcp");
    EXPECT_STREQ(m_last.direct.subcmd, "PUT");
    EXPECT_EQ(m_last.direct.hasRequest, 1);
    EXPECT_EQ(m_last.direct.length, 4096u);
    EXPECT_EQ(m_last.direct.port, 7000);
    EXPECT_EQ(m_last.direct.beginpos, 10);
    // The destination is not copied into this record, although the message names 10002. The status
    // record of newptp does carry it.
    EXPECT_EQ(m_last.direct.dst, 0u);

    ASSERT_EQ(HandleSwh(Swh("-cmd 'groupfile' -filesn '9' -filename 'g.doc' -request 'go' -length '100'").c_str()),
              1);
    EXPECT_EQ(m_last.codes.back(), SRVMSG_GROUP_FILE);
    EXPECT_STREQ(m_last.groupFile.cmd, "groupfile");
    EXPECT_EQ(m_last.groupFile.filesn, 9);
    EXPECT_EQ(m_last.groupFile.isGo, 1);
    EXPECT_EQ(HandleSwh(Swh("-cmd 'groupfile' -filename 'g.doc'").c_str()), 0); // no filesn

    ASSERT_EQ(HandleSwh(Swh("-cmd 'NTFile' -subcmd 'launch' -fname 'a.txt' -sn '4' -total '1000' -request 'back' "
                            "-error '2'")
                            .c_str()),
              1);
    EXPECT_EQ(m_last.codes.back(), SRVMSG_NTFILE);
    EXPECT_STREQ(m_last.ntFile.cmd, "NTFile");
    EXPECT_EQ(m_last.ntFile.sn, 4);
    EXPECT_EQ(m_last.ntFile.total, 1000u);
    EXPECT_EQ(m_last.ntFile.isGo, 0);
    EXPECT_EQ(m_last.ntFile.error, 2);
}

TEST_F(RelayedHandlers, PeerStatusAndTextEvents)
{
    ASSERT_EQ(HandleSwh(Swh("-cmd 'newptp' -subcmd 'req' -status 'ok'").c_str()), 1);
    EXPECT_EQ(m_last.codes.back(), SRVMSG_NEW_PTP);
    EXPECT_EQ(m_last.status.dst, 10002u);
    ASSERT_EQ(HandleSwh(Swh("-cmd 'virconn' -subcmd 'req' -status 'ok'").c_str()), 1);
    EXPECT_EQ(m_last.codes.back(), SRVMSG_VIRTUAL_CONNECTION);
    // Without a status there is nothing to report, so the message is refused.
    EXPECT_EQ(HandleSwh(Swh("-cmd 'virconn' -subcmd 'req'").c_str()), 0);

    // These commands have no record: the event carries the relay message itself, unparsed and with
    // its newline, and needs no field beyond the common head and cmd.
    for (const auto& [cmd, code] : {std::pair{"present", SRVMSG_PRESENT}, std::pair{"portrait", SRVMSG_PORTRAIT},
                                    std::pair{"charge", SRVMSG_CHARGE}}) {
        const std::string msg = Swh(std::string("-cmd '") + cmd + "'");
        ASSERT_EQ(HandleSwh(msg.c_str()), 1) << cmd;
        EXPECT_EQ(m_last.codes.back(), code);
        EXPECT_EQ(m_last.text, msg);
    }
}

TEST_F(RelayedHandlers, TextEventsNeedAnOwner)
{
    SetServerOwnerWindow(0);
    // As with direct datagrams, 1 means the message was understood, whether or not there is a
    // window to receive the event.
    EXPECT_EQ(HandleSwh(Swh("-cmd 'charge'").c_str()), 1);
    EXPECT_EQ(HandleSwh(Swh("-cmd 'portrait'").c_str()), 1);
    EXPECT_TRUE(m_last.codes.empty());
}

// A packet of every byte value, with the zeros of its header, goes through the relay text unchanged.
TEST_F(RelayedHandlers, FileExchangePacketsComeWholeWithTheirSender)
{
    // Both ends of the permitted range and a length between them.
    for (const int length : {FEX_RELAY_PACKET_MIN, 100, FEX_RELAY_PACKET_MAX}) {
        std::string packet(static_cast<std::size_t>(length), '\0');
        for (int i = 0; i < length; ++i)
            packet[static_cast<std::size_t>(i)] = static_cast<char>(i * 7 % 256);
        char msg[CMD_MSG_BUFFER_SIZE];
        ASSERT_EQ(BuildFileExchangeRelay(msg, sizeof msg, 10001, 10002, packet.data(), length), 1) << length;
        // rfind with position 0 can match at the start and nowhere else, so this checks the
        // prefix. The tid ends in the destination uid, padded to eight digits: 10002 becomes
        // 00010002.
        EXPECT_EQ(std::string(msg).rfind("SWH -tid 'swh_FEX_00010002' -cmd 'FEX' -src '10001' -dst '10002' -p0 '", 0),
                  0u)
            << msg;
        ASSERT_EQ(HandleSwh(msg), 1) << length;
        EXPECT_EQ(m_last.codes.back(), SRVMSG_FILE_EXCHANGE);
        EXPECT_EQ(m_last.exchangeSrc, 10001u);
        // A relayed packet has no peer address of its own, so 0 is reported and the sender is
        // known by its uid alone.
        EXPECT_EQ(m_last.exchangeAddress, 0u);
        EXPECT_EQ(m_last.exchange, packet);
    }
    // Reads the peer's uid back out of such a tid. Another prefix, no digits, or a character after
    // the digits gives 0.
    EXPECT_EQ(FileExchangeRelayAnswerPeer("swh_FEX_00010002"), 10002u);
    EXPECT_EQ(FileExchangeRelayAnswerPeer("swh_NMT_00010002"), 0u);
    EXPECT_EQ(FileExchangeRelayAnswerPeer("swh_FEX_"), 0u);
    EXPECT_EQ(FileExchangeRelayAnswerPeer("swh_FEX_12x"), 0u);
}

TEST_F(RelayedHandlers, UnreadableFileExchangePacketsAreDropped)
{
    char msg[CMD_MSG_BUFFER_SIZE];
    // One byte below the minimum and one above the maximum: the builder refuses both instead of
    // padding or cutting.
    const std::string shortPacket(FEX_RELAY_PACKET_MIN - 1, 'x');
    const std::string longPacket(FEX_RELAY_PACKET_MAX + 1, 'x');
    EXPECT_EQ(BuildFileExchangeRelay(msg, sizeof msg, 1, 2, shortPacket.data(), FEX_RELAY_PACKET_MIN - 1), 0);
    EXPECT_EQ(BuildFileExchangeRelay(msg, sizeof msg, 1, 2, longPacket.data(), FEX_RELAY_PACKET_MAX + 1), 0);

    // Four base64 characters hold three bytes, so these 32 stand for 24 bytes, each an 'x'.
    const std::string base64Of24 = "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4";
    // In order: no packet field, text that is not base64, 3 bytes, 21 bytes (28 characters), and a
    // packet of valid size for another user.
    const std::string dropped[] = {
        Swh("-cmd 'FEX'"),
        Swh("-cmd 'FEX' -p0 'not base64!'"),
        Swh("-cmd 'FEX' -p0 'eHh4'"),
        Swh("-cmd 'FEX' -p0 '" + base64Of24.substr(0, 28) + "'"),
        "SWH -tid 't' -src '10001' -dst '10003' -cmd 'FEX' -p0 '" + base64Of24 + "'\n",
    };
    for (const std::string& msgText : dropped)
        EXPECT_EQ(HandleSwh(msgText.c_str()), 0) << msgText;
    EXPECT_TRUE(m_last.codes.empty());
    // Twenty-four bytes are the least packet.
    ASSERT_EQ(HandleSwh(Swh("-cmd 'FEX' -p0 '" + base64Of24 + "'").c_str()), 1);
    EXPECT_EQ(m_last.exchange, std::string(24, 'x'));
}
