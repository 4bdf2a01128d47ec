#include "CommandMessage.h"
#include "LoginRequests.h"
#include "MessageRequests.h"
#include "RelayedRequests.h"
#include "ServerConnection.h"
#include "ServerEvents.h"
#include "ServerLoopback.h"
#include "ServerOwner.h"
#include "ServerSocket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using loopback::ServerLog;

constexpr std::uint32_t OWN = 10001;
constexpr std::uint32_t PEER = 10002;

// The time a message was built at, which no table can know, becomes T.
std::string WithoutTime(std::string msg)
{
    const std::string key = "-timenow '";
    const std::size_t at = msg.find(key);
    if (at == std::string::npos)
        return msg;
    const std::size_t from = at + key.size();
    const std::size_t digits = msg.find_first_not_of("0123456789", from);
    if (digits == from + 14 && msg[digits] == '\'')
        msg.replace(from, 14, "T");
    return msg;
}

// A main connection to the scripted server with OWN signed in (no login exchange: the server relays
// plain messages from any client it knows).
class RelayedRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.started());
        SetServerOwnerWindow(owner.hwnd());
        SetProtocolLoginUid(OWN);
        ConnectServer("127.0.0.1", server.port(), owner.hwnd(), nullptr);
        ASSERT_TRUE(owner.WaitCode(SRVMSG_CONNECTED));
        ASSERT_FALSE(log.WaitLine("CONNECT").isEmpty());
    }
    void TearDown() override
    {
        CloseServerSocket();
        SetServerOwnerWindow(0);
        SetProtocolLoginUid(0);
    }

    // The next message the server received, without its final line feed.
    std::string Received() { return WithoutTime(ServerLog::Message(log.WaitLine("RECV 1 plain"))); }

    loopback::EventOwner owner; // first: it makes the application object that the fixture's process needs
    vortest::Fixture server{"main_server.py"};
    loopback::ServerLog log{server};
    char buffer[TEXT_MESSAGE_BUFFER_SIZE] = {};
};

struct SendCase {
    const char* name;
    std::function<int(char* buffer)> send;
    const char* wire;
};

GroupFileRecord SampleGroupFile()
{
    GroupFileRecord file;
    file.src = OWN;
    file.dst = PEER;
    std::strcpy(file.username, "al");
    std::strcpy(file.showname, "Al");
    std::strcpy(file.filename, "f.txt");
    file.length = 10;
    std::strcpy(file.mode, "tcp");
    file.filesn = 3;
    file.offset = 5;
    std::strcpy(file.result, "ok");
    std::strcpy(file.subcmd, "stop");
    return file;
}

TEST_F(RelayedRequests, EverySenderWritesItsFieldsInOrder)
{
    const std::string longText(TEXT_MESSAGE_MAX_TEXT_LEN, 'x');
    const std::string longMsg = "MSG -tid 'msg_00000001_00001' -type 'txt' -src '10001' -dst '10002' -timenow 'T' "
                                "-content '" + longText + "'";
    const std::string readable = "NMT -x '" + std::string(CMD_MSG_MAX_VALUE_LEN - 10, 'n') + "'\n";
    ASSERT_EQ(static_cast<std::size_t>(CMD_MSG_MAX_VALUE_LEN), readable.size());
    const std::string readableWire = "SWH -tid 'NMTk0001_10002' -cmd 'NMT' -src '10001' -dst '10002' -subcmd 'NMT -x ''" +
                                     std::string(CMD_MSG_MAX_VALUE_LEN - 10, 'n') + "''\n'";
    const std::string bigSubject(700, 's');
    const GroupFileRecord file = SampleGroupFile();
    GroupFileRecord fileWithExtras = file;
    std::strcpy(fileWithExtras.version, "2.1");
    std::strcpy(fileWithExtras.remark, "for you");

    const SendCase cases[] = {
        {"html text, serial 0 takes the peer", [](char* b) { return SendTextMessage(PEER, 1, "<b>hi</b>", 0, b, TEXT_MESSAGE_BUFFER_SIZE, 7); },
         "MSG -tid 'msg_00010002_00007' -type 'html' -src '10001' -dst '10002' -timenow 'T' -content '<b>hi</b>'"},
        {"plain text to a uid above 2^31", [](char* b) { return SendTextMessage(3000000000u, 0, "it's", 42, b, TEXT_MESSAGE_BUFFER_SIZE, 3); },
         "MSG -tid 'msg_00000042_00003' -type 'txt' -src '10001' -dst '3000000000' -timenow 'T' -content 'it''s'"},
        {"text of the longest length", [&](char* b) { return SendTextMessage(PEER, 0, longText.c_str(), 1, b, TEXT_MESSAGE_BUFFER_SIZE, 1); },
         longMsg.c_str()},
        {"memo answer", [](char* b) { return SendCallMemo(PEER, 5, 1, "c9", "subj", "body", b, TEXT_MESSAGE_BUFFER_SIZE); },
         "CAL -tid 'cal_00000005' -type 'html' -src '10001' -dst '10002' -timenow 'T' -request 'back' -callid 'c9' "
         "-subject 'subj' -content 'body'"},
        {"memo whose subject does not go in", [&](char* b) { return SendCallMemo(PEER, 6, 0, "c1", bigSubject.c_str(), "body", b, TEXT_MESSAGE_BUFFER_SIZE); },
         "CAL -tid 'cal_00000006' -type 'html' -src '10001' -dst '10002' -timenow 'T' -request 'go' -callid 'c1' "
         "-content 'body'"},
        {"relay", [](char*) { return SendSwitchCommand(OWN, PEER, "FQR", "FQR -a 'b'\n"); },
         "SWH -tid 'swh_FQR_00010002' -cmd 'FQR' -src '10001' -dst '10002' -subcmd 'FQR -a ''b''\n'"},
        {"discussion envelope", [](char*) { return SendDiscussionCommand(OWN, PEER, "inv", 7, "NMT -x '1'\n"); },
         "SWH -tid 'NMTinv0007_10002' -cmd 'NMT' -src '10001' -dst '10002' -subcmd 'NMT -x ''1''\n'"},
        {"nested message of 639 bytes", [&](char*) { return SendDiscussionCommand(OWN, PEER, "k", 1, readable.c_str()); },
         readableWire.c_str()},
        {"file answer", [](char*) { return BuildFileAnswer(PEER, "refuse"); },
         "SWH -tid 'swh_FQR_00010002' -cmd 'FQR' -src '10001' -dst '10002' -subcmd 'FQR -tid ''fqr_back00010002'' "
         "-src ''10001'' -dst ''10002'' -result ''refuse''\n'"},
        {"liveness check", [](char*) { return SendCheckAlive(3, PEER, "ping"); },
         "SWH -tid 'chk_0000010002' -cmd 'chkalive' -src '10001' -dst '10002' -content 'ping00000003_00010001'"},
        {"file offer, change mode 1", [](char*) { return BuildFileRequest(PEER, "a.txt", "txt", 1234, 5, 2, 1, "1.0"); },
         "SWH -tid 'swh_FQR_00010002' -cmd 'FQR' -src '10001' -dst '10002' -subcmd 'FQR -tid ''fqr_go00010002'' "
         "-src ''10001'' -dst ''10002'' -filename ''a.txt'' -fileext ''txt'' -filesize ''1234'' -filesn ''5'' "
         "-mode ''2'' -result ''go'' -chgmode ''true'' -version ''1.0''\n'"},
        {"file offer, change mode 2", [](char*) { return BuildFileRequest(PEER, "b", "", 3000000000u, -1, -2, 2, ""); },
         "SWH -tid 'swh_FQR_00010002' -cmd 'FQR' -src '10001' -dst '10002' -subcmd 'FQR -tid ''fqr_go00010002'' "
         "-src ''10001'' -dst ''10002'' -filename ''b'' -fileext '''' -filesize ''3000000000'' -filesn ''-1'' "
         "-mode ''-2'' -result ''go'' -chgmode ''false'' -version ''''\n'"},
        {"file answer with offset", [](char*) { return BuildFileAnswerEx(PEER, "ok", 5, 100, 2, 0, "1.0"); },
         "SWH -tid 'swh_FQR_00010002' -cmd 'FQR' -src '10001' -dst '10002' -subcmd 'FQR -tid ''fqr_back00010002'' "
         "-src ''10001'' -dst ''10002'' -filesn ''5'' -offset ''100'' -mode ''2'' -result ''ok'' -chgmode ''false'' "
         "-version ''1.0''\n'"},
        {"typing state", [](char*) { return SendTypingState(12345, "typing"); },
         "SWH -tid 'tps12345' -cmd 'typestat' -src '10001' -dst '12345' -status 'typing'"},
        {"signature request with version", [](char*) { return SendSignatureRequest(PEER, 1); },
         "SWH -tid 'sgn10002' -cmd 'pvtsign' -src '10001' -dst '10002' -getver 'yes' -request 'go'"},
        {"signature request", [](char*) { return SendSignatureRequest(PEER, 0); },
         "SWH -tid 'sgn10002' -cmd 'pvtsign' -src '10001' -dst '10002' -request 'go'"},
        {"signature answer", [](char*) { return SendSignatureAnswer(PEER, "Al", "hello", nullptr); },
         "SWH -tid 'sgn10002' -cmd 'pvtsign' -src '10001' -dst '10002' -request 'back' -name 'Al' -content 'hello'"},
        {"signature answer with version", [](char*) { return SendSignatureAnswer(PEER, "Al", "", "3"); },
         "SWH -tid 'sgn10002' -cmd 'pvtsign' -src '10001' -dst '10002' -request 'back' -name 'Al' -content '' "
         "-version '3'"},
        {"tag list", [](char*) { return SendTagRequest("channel", "tag_1"); },
         "TAG -tid 'tag_1' -cmd 'list' -type 'channel'"},
        {"direct transfer offer", [](char*) { return SendDirectTransferRequest(OWN, PEER, "k9", "f.bin", 4, 4096, 1, "r1", "10.0.0.1", 5000); },
         "SWH -tid 'k9-dts-10002' -src '10001' -dst '10002' -cmd 'dtrans' -subcmd 'PUT' -step 'handshake' "
         "-request 'go' -name 'f.bin' -filesn '4' -length '4096' -type '1' -random 'r1' -ip '10.0.0.1' -port '5000'"},
        {"direct transfer handshake answer", [](char*) { return SendDirectTransferConnect(OWN, PEER, "k9", "ok", 0, "r1"); },
         "SWH -tid 'k9-dts-10002' -src '10001' -dst '10002' -cmd 'dtrans' -subcmd 'GET' -step 'handshake' "
         "-result 'ok' -beginpos '0' -random 'r1'"},
        {"direct transfer put result", [](char*) { return SendDirectTransferPutResult(OWN, PEER, "k9", "ok", "r1"); },
         "SWH -tid 'k9-dts-10002' -src '10001' -dst '10002' -cmd 'dtrans' -subcmd 'PUT' -step 'connect' "
         "-result 'ok' -random 'r1'"},
        {"direct transfer get result", [](char*) { return SendDirectTransferGetResult(OWN, 3000000000u, "k9", "no", "r1"); },
         "SWH -tid 'k9-dts-3000000000' -src '10001' -dst '3000000000' -cmd 'dtrans' -subcmd 'GET' -step 'connect' "
         "-result 'no' -random 'r1'"},
        {"direct transfer report", [](char*) { return SendDirectTransferReport(OWN, PEER, "k9", "done", "r1"); },
         "SWH -tid 'k9-dts-10002' -src '10001' -dst '10002' -cmd 'dtrans' -subcmd 'GET' -step 'result' "
         "-result 'done' -random 'r1'"},
        {"direct transfer cancel", [](char*) { return SendDirectTransferCancel(OWN, PEER, "k9", "r1"); },
         "SWH -tid 'k9-dts-10002' -src '10001' -dst '10002' -cmd 'dtrans' -subcmd 'cancel' -random 'r1'"},
        {"group file offer", [&](char*) { return SendGroupFileRequest(file); },
         "SWH -tid 'dts-10002' -src '10001' -dst '10002' -cmd 'groupfile' -username 'al' -showname 'Al' "
         "-filename 'f.txt' -length '10' -mode 'tcp' -filesn '3' -request 'go'"},
        {"group file offer with version and remark", [&](char*) { return SendGroupFileRequest(fileWithExtras); },
         "SWH -tid 'dts-10002' -src '10001' -dst '10002' -cmd 'groupfile' -username 'al' -showname 'Al' "
         "-filename 'f.txt' -length '10' -mode 'tcp' -filesn '3' -version '2.1' -remark 'for you' -request 'go'"},
        {"group file answer", [&](char*) { return SendGroupFileAnswer(file); },
         "SWH -tid 'dts-10002' -src '10001' -dst '10002' -cmd 'groupfile' -offset '5' -mode 'tcp' -filesn '3' "
         "-result 'ok' -request 'back'"},
        {"group file cancel", [&](char*) { return SendGroupFileCancel(file); },
         "SWH -tid 'dts-10002' -src '10001' -dst '10002' -cmd 'groupfile' -subcmd 'stop' -filesn '3' "
         "-result 'cancel'"},
    };
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(1, c.send(buffer));
        EXPECT_EQ(c.wire, Received());
    }
}

TEST_F(RelayedRequests, RefusedRequestsSendNothing)
{
    const std::string tooLongText(TEXT_MESSAGE_MAX_TEXT_LEN + 1, 'x');
    const std::string unreadable = "NMT -x '" + std::string(CMD_MSG_MAX_VALUE_LEN - 9, 'n') + "'\n";
    const std::string tooLongValue(CMD_MSG_MAX_VALUE_LEN + 1, 'v');
    const std::string longCheckText(CMD_MSG_MAX_VALUE_LEN - 16, 'c');

    const std::function<int()> refused[] = {
        [] { return SendTagRequest("", "t"); },
        [] { return SendTagRequest(nullptr, "t"); },
        [&] { return SendSwitchCommand(OWN, PEER, "NMT", unreadable.c_str()); },
        [&] { return SendDiscussionCommand(OWN, PEER, "k", 1, unreadable.c_str()); },
        [] { return SendSwitchCommand(OWN, PEER, "FQR", nullptr); },
        [&] { return BuildFileRequest(PEER, tooLongValue.c_str(), "txt", 1, 1, 0, 1, "1"); },
        [&] { return BuildFileAnswerEx(PEER, tooLongValue.c_str(), 1, 0, 0, 1, "1"); },
        [&] { return BuildFileAnswer(PEER, tooLongValue.c_str()); },
        [&] { return SendTypingState(PEER, tooLongValue.c_str()); },
        [&] { return SendCheckAlive(1, PEER, longCheckText.c_str()); },
        [&] { return SendCallMemo(PEER, 1, 0, "c", "s", tooLongValue.c_str(), buffer, sizeof buffer); },
        [&] { return SendTextMessage(PEER, 0, nullptr, 1, buffer, sizeof buffer, 1); },
    };
    for (std::size_t i = 0; i < std::size(refused); ++i)
        EXPECT_EQ(0, refused[i]()) << "case " << i;

    // A text that is too long stays built in the caller's buffer.
    EXPECT_EQ(0, SendTextMessage(PEER, 0, tooLongText.c_str(), 1, buffer, sizeof buffer, 1));
    EXPECT_EQ(0, std::strncmp(buffer, "MSG -tid 'msg_00000001_00001'", 29));
    EXPECT_NE(nullptr, std::strstr(buffer, tooLongText.c_str()));

    // The first thing the server sees is the message sent after them.
    ASSERT_EQ(1, SendTypingState(PEER, "stop"));
    EXPECT_EQ("SWH -tid 'tps10002' -cmd 'typestat' -src '10001' -dst '10002' -status 'stop'", Received());

    CloseServerSocket();
    EXPECT_EQ(0, SendTypingState(PEER, "typing"));
    EXPECT_EQ(0, SendTagRequest("channel", "t"));
    EXPECT_EQ(0, SendTextMessage(PEER, 0, "hi", 1, buffer, sizeof buffer, 1));
}

// The owner of the second client, which keeps the relayed records it receives.
class PeerOwner : public loopback::EventOwner {
public:
    std::vector<PeerControlRecord> controls;
    std::vector<FileRequestRecord> files;

protected:
    void Keep(UINT code, const void* record) override
    {
        if (code == SRVMSG_PEER_CONTROL)
            controls.push_back(*static_cast<const PeerControlRecord*>(record));
        else if (code == SRVMSG_FILE_REQUEST)
            files.push_back(*static_cast<const FileRequestRecord*>(record));
    }
};

// Two clients signed in to one server: the main connection as OWN (enciphered), a second connection as
// PEER (plain). One process has one signed-in uid, so it is OWN while OWN sends and PEER while PEER's
// connection reads what the server relayed.
TEST(RelayedRequestsLoopback, TypingStateAndFileOfferReachTheOtherClient)
{
    loopback::EventOwner ownerA;
    PeerOwner ownerB;
    vortest::Fixture server("main_server.py");
    ASSERT_TRUE(server.started());
    ServerLog log(server);

    SetServerOwnerWindow(ownerA.hwnd());
    ownerA.reactions[SRVMSG_CONNECTED] = [] { SendProtocolRequest(CIPHER_MODE_TEA, "alice", 1, 0, 0, "127.0.0.1"); };
    ownerA.reactions[SRVMSG_PROTOCOL] = [] { SendLogRequest(OWN, "secret", "online", "Vorlan"); };
    ConnectServer("127.0.0.1", server.port(), ownerA.hwnd(), nullptr);
    ASSERT_TRUE(ownerA.WaitCode(SRVMSG_LOGIN_ACK));

    CServerSocket peer(ownerB.hwnd());
    ASSERT_TRUE(peer.Create());
    peer.Connect("127.0.0.1", server.port());
    ASSERT_TRUE(ownerB.WaitCode(SRVMSG_CONNECTED));
    SetServerOwnerWindow(ownerB.hwnd());
    const char login[] = "LOG -tid 'log_012' -uid '10002' -passwd 'secret'\n";
    ASSERT_GT(peer.Send(login, sizeof login - 1), 0);
    ASSERT_TRUE(ownerB.WaitCode(SRVMSG_LOGIN_ACK));
    peer.SetReady(1);

    ASSERT_EQ(1, SendTypingState(PEER, "typing"));
    ASSERT_EQ(1, BuildFileRequest(PEER, "it's.txt", "txt", 4096, 9, 1, 1, "1.0"));
    SetProtocolLoginUid(PEER);
    EXPECT_EQ("RELAY 1 2", log.WaitLine("RELAY").toStdString());
    ASSERT_TRUE(ownerB.WaitCode(SRVMSG_FILE_REQUEST));

    ASSERT_EQ(1u, ownerB.controls.size());
    EXPECT_EQ(OWN, ownerB.controls[0].src);
    EXPECT_STREQ("typestat", ownerB.controls[0].cmd);
    EXPECT_STREQ("tps10002", ownerB.controls[0].tid);
    EXPECT_STREQ("typing", ownerB.controls[0].state);

    ASSERT_EQ(1u, ownerB.files.size());
    EXPECT_EQ(OWN, ownerB.files[0].src);
    EXPECT_STREQ("go", ownerB.files[0].result);
    EXPECT_STREQ("it's.txt", ownerB.files[0].filename);
    EXPECT_EQ(4096u, ownerB.files[0].filesize);
    EXPECT_EQ(9, ownerB.files[0].filesn);
    EXPECT_EQ(1, ownerB.files[0].chgmode);

    // A relay to a uid nobody signed in with goes nowhere.
    SetProtocolLoginUid(OWN);
    ASSERT_EQ(1, SendTypingState(99999, "typing"));
    EXPECT_FALSE(log.WaitLine("RELAY 1 none").isEmpty());

    peer.Shutdown();
    CloseServerSocket();
    SetServerOwnerWindow(0);
    SetProtocolLoginUid(0);
}

} // namespace
