/*
 * Drives the request senders over a loopback main connection and compares the text each one puts
 * on the wire, field by field, with the expected message. One test hands a table of calls and
 * texts to ExpectSent; the other gives arguments that must be turned down to ExpectRefused, then
 * closes the socket and tries valid ones. Both tests build their length cases from the same
 * limits, one at the longest accepted size and the other one byte beyond it, so a changed limit
 * shows on both sides. Text messages and memos are built in a buffer that the caller supplies,
 * here the fixture's.
 */
#include "CommandMessage.h"
#include "MessageRequests.h"
#include "RelayedRequests.h"
#include "ServerConnection.h"
#include "ServerEvents.h"
#include "ServerLoopback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr std::uint32_t OWN = loopback::MainConnectionTest::OWN;
// In padded ids this uid appears as 00010002, elsewhere as plain 10002; the expected texts keep
// the two forms apart.
constexpr std::uint32_t PEER = 10002;

class RelayedRequests : public loopback::MainConnectionTest {
protected:
    // Shared by the text and memo calls of one test, each of which writes over the last. It starts
    // zeroed for each test, because gtest builds a new fixture object every time, and it is read
    // back after a refusal.
    char buffer[TEXT_MESSAGE_BUFFER_SIZE] = {};
};

// Fills the fields that the offer, the answer and the cancel read between them, so one record
// serves all three. Version and remark are not set here: the plain offer must then leave both
// fields out, and the test that wants them sets them on its own copy.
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
    // The longest text that still goes out; the refusal test uses one character more.
    const std::string longText(TEXT_MESSAGE_MAX_TEXT_LEN, 'x');
    const std::string longMsg = "MSG -tid 'msg_00000001_00001' -type 'txt' -src '10001' -dst '10002' -timenow 'T' "
                                "-content '" + longText + "'";
    // The opening is 8 characters and the closing quote and newline are 2, so 8 + (limit - 10) + 2
    // gives exactly the limit. The assertion below guards this sum against a change of the
    // literal.
    const std::string readable = "NMT -x '" + std::string(CMD_MSG_MAX_VALUE_LEN - 10, 'n') + "'\n";
    ASSERT_EQ(static_cast<std::size_t>(CMD_MSG_MAX_VALUE_LEN), readable.size());
    // Each quote inside the nested message is doubled on the wire, which makes the written value
    // two characters longer than the limit. That it is still sent shows that the limit counts the
    // value before doubling.
    const std::string readableWire = "SWH -tid 'NMTk0001_10002' -cmd 'NMT' -src '10001' -dst '10002' -subcmd 'NMT -x ''" +
                                     std::string(CMD_MSG_MAX_VALUE_LEN - 10, 'n') + "''\n'";
    // Too long for the memo's subject. The memo must still go out, without its -subject field,
    // whereas a memo whose content is too long is refused as a whole.
    const std::string bigSubject(700, 's');
    const GroupFileRecord file = SampleGroupFile();
    GroupFileRecord fileWithExtras = file;
    std::strcpy(fileWithExtras.version, "2.1");
    std::strcpy(fileWithExtras.remark, "for you");

    // Ids are zero-padded: serial 42 with 3 gives msg_00000042_00003, and serial 0 with 7 gives
    // msg_00010002_00007, the peer taking the serial's place. The value 3000000000 lies above 2^31
    // = 2147483648, so a uid or file size treated as signed would come out negative. Change mode 1
    // is written 'true', 2 and 0 are written 'false'. A null version leaves -version out of the
    // signature answer, while an empty string is still written as ''. Field order matters, since
    // whole texts are compared.
    ExpectSent({
        {"html text, serial 0 takes the peer", [this] { return SendTextMessage(PEER, 1, "<b>hi</b>", 0, buffer, sizeof buffer, 7); },
         "MSG -tid 'msg_00010002_00007' -type 'html' -src '10001' -dst '10002' -timenow 'T' -content '<b>hi</b>'"},
        {"plain text to a uid above 2^31", [this] { return SendTextMessage(3000000000u, 0, "it's", 42, buffer, sizeof buffer, 3); },
         "MSG -tid 'msg_00000042_00003' -type 'txt' -src '10001' -dst '3000000000' -timenow 'T' -content 'it''s'"},
        {"text of the longest length", [&] { return SendTextMessage(PEER, 0, longText.c_str(), 1, buffer, sizeof buffer, 1); },
         longMsg},
        {"memo answer", [this] { return SendCallMemo(PEER, 5, 1, "c9", "subj", "body", buffer, sizeof buffer); },
         "CAL -tid 'cal_00000005' -type 'html' -src '10001' -dst '10002' -timenow 'T' -request 'back' -callid 'c9' "
         "-subject 'subj' -content 'body'"},
        {"memo whose subject does not go in", [&] { return SendCallMemo(PEER, 6, 0, "c1", bigSubject.c_str(), "body", buffer, sizeof buffer); },
         "CAL -tid 'cal_00000006' -type 'html' -src '10001' -dst '10002' -timenow 'T' -request 'go' -callid 'c1' "
         "-content 'body'"},
        {"relay", [] { return SendSwitchCommand(OWN, PEER, "FQR", "FQR -a 'b'\n"); },
         "SWH -tid 'swh_FQR_00010002' -cmd 'FQR' -src '10001' -dst '10002' -subcmd 'FQR -a ''b''\n'"},
        {"discussion envelope", [] { return SendDiscussionCommand(OWN, PEER, "inv", 7, "NMT -x '1'\n"); },
         "SWH -tid 'NMTinv0007_10002' -cmd 'NMT' -src '10001' -dst '10002' -subcmd 'NMT -x ''1''\n'"},
        {"nested message of 639 bytes", [&] { return SendDiscussionCommand(OWN, PEER, "k", 1, readable.c_str()); },
         readableWire},
        {"file answer", [] { return BuildFileAnswer(PEER, "refuse"); },
         "SWH -tid 'swh_FQR_00010002' -cmd 'FQR' -src '10001' -dst '10002' -subcmd 'FQR -tid ''fqr_back00010002'' "
         "-src ''10001'' -dst ''10002'' -result ''refuse''\n'"},
        {"liveness check", [] { return SendCheckAlive(3, PEER, "ping"); },
         "SWH -tid 'chk_0000010002' -cmd 'chkalive' -src '10001' -dst '10002' -content 'ping00000003_00010001'"},
        {"file offer, change mode 1", [] { return BuildFileRequest(PEER, "a.txt", "txt", 1234, 5, 2, 1, "1.0"); },
         "SWH -tid 'swh_FQR_00010002' -cmd 'FQR' -src '10001' -dst '10002' -subcmd 'FQR -tid ''fqr_go00010002'' "
         "-src ''10001'' -dst ''10002'' -filename ''a.txt'' -fileext ''txt'' -filesize ''1234'' -filesn ''5'' "
         "-mode ''2'' -result ''go'' -chgmode ''true'' -version ''1.0''\n'"},
        {"file offer, change mode 2", [] { return BuildFileRequest(PEER, "b", "", 3000000000u, -1, -2, 2, ""); },
         "SWH -tid 'swh_FQR_00010002' -cmd 'FQR' -src '10001' -dst '10002' -subcmd 'FQR -tid ''fqr_go00010002'' "
         "-src ''10001'' -dst ''10002'' -filename ''b'' -fileext '''' -filesize ''3000000000'' -filesn ''-1'' "
         "-mode ''-2'' -result ''go'' -chgmode ''false'' -version ''''\n'"},
        {"file answer with offset", [] { return BuildFileAnswerEx(PEER, "ok", 5, 100, 2, 0, "1.0"); },
         "SWH -tid 'swh_FQR_00010002' -cmd 'FQR' -src '10001' -dst '10002' -subcmd 'FQR -tid ''fqr_back00010002'' "
         "-src ''10001'' -dst ''10002'' -filesn ''5'' -offset ''100'' -mode ''2'' -result ''ok'' -chgmode ''false'' "
         "-version ''1.0''\n'"},
        {"typing state", [] { return SendTypingState(12345, "typing"); },
         "SWH -tid 'tps12345' -cmd 'typestat' -src '10001' -dst '12345' -status 'typing'"},
        {"signature request with version", [] { return SendSignatureRequest(PEER, 1); },
         "SWH -tid 'sgn10002' -cmd 'pvtsign' -src '10001' -dst '10002' -getver 'yes' -request 'go'"},
        {"signature request", [] { return SendSignatureRequest(PEER, 0); },
         "SWH -tid 'sgn10002' -cmd 'pvtsign' -src '10001' -dst '10002' -request 'go'"},
        {"signature answer", [] { return SendSignatureAnswer(PEER, "Al", "hello", nullptr); },
         "SWH -tid 'sgn10002' -cmd 'pvtsign' -src '10001' -dst '10002' -request 'back' -name 'Al' -content 'hello'"},
        {"signature answer with version", [] { return SendSignatureAnswer(PEER, "Al", "", "3"); },
         "SWH -tid 'sgn10002' -cmd 'pvtsign' -src '10001' -dst '10002' -request 'back' -name 'Al' -content '' "
         "-version '3'"},
        {"tag list", [] { return SendTagRequest("channel", "tag_1"); },
         "TAG -tid 'tag_1' -cmd 'list' -type 'channel'"},
        {"direct transfer offer", [] { return SendDirectTransferRequest(OWN, PEER, "k9", "f.bin", 4, 4096, 1, "r1", "10.0.0.1", 5000); },
         "SWH -tid 'k9-dts-10002' -src '10001' -dst '10002' -cmd 'dtrans' -subcmd 'PUT' -step 'handshake' "
         "-request 'go' -name 'f.bin' -filesn '4' -length '4096' -type '1' -random 'r1' -ip '10.0.0.1' -port '5000'"},
        {"direct transfer handshake answer", [] { return SendDirectTransferConnect(OWN, PEER, "k9", "ok", 0, "r1"); },
         "SWH -tid 'k9-dts-10002' -src '10001' -dst '10002' -cmd 'dtrans' -subcmd 'GET' -step 'handshake' "
         "-result 'ok' -beginpos '0' -random 'r1'"},
        {"direct transfer put result", [] { return SendDirectTransferPutResult(OWN, PEER, "k9", "ok", "r1"); },
         "SWH -tid 'k9-dts-10002' -src '10001' -dst '10002' -cmd 'dtrans' -subcmd 'PUT' -step 'connect' "
         "-result 'ok' -random 'r1'"},
        {"direct transfer get result", [] { return SendDirectTransferGetResult(OWN, 3000000000u, "k9", "no", "r1"); },
         "SWH -tid 'k9-dts-3000000000' -src '10001' -dst '3000000000' -cmd 'dtrans' -subcmd 'GET' -step 'connect' "
         "-result 'no' -random 'r1'"},
        {"direct transfer report", [] { return SendDirectTransferReport(OWN, PEER, "k9", "done", "r1"); },
         "SWH -tid 'k9-dts-10002' -src '10001' -dst '10002' -cmd 'dtrans' -subcmd 'GET' -step 'result' "
         "-result 'done' -random 'r1'"},
        {"direct transfer cancel", [] { return SendDirectTransferCancel(OWN, PEER, "k9", "r1"); },
         "SWH -tid 'k9-dts-10002' -src '10001' -dst '10002' -cmd 'dtrans' -subcmd 'cancel' -random 'r1'"},
        {"group file offer", [&] { return SendGroupFileRequest(file); },
         "SWH -tid 'dts-10002' -src '10001' -dst '10002' -cmd 'groupfile' -username 'al' -showname 'Al' "
         "-filename 'f.txt' -length '10' -mode 'tcp' -filesn '3' -request 'go'"},
        {"group file offer with version and remark", [&] { return SendGroupFileRequest(fileWithExtras); },
         "SWH -tid 'dts-10002' -src '10001' -dst '10002' -cmd 'groupfile' -username 'al' -showname 'Al' "
         "-filename 'f.txt' -length '10' -mode 'tcp' -filesn '3' -version '2.1' -remark 'for you' -request 'go'"},
        {"group file answer", [&] { return SendGroupFileAnswer(file); },
         "SWH -tid 'dts-10002' -src '10001' -dst '10002' -cmd 'groupfile' -offset '5' -mode 'tcp' -filesn '3' "
         "-result 'ok' -request 'back'"},
        {"group file cancel", [&] { return SendGroupFileCancel(file); },
         "SWH -tid 'dts-10002' -src '10001' -dst '10002' -cmd 'groupfile' -subcmd 'stop' -filesn '3' "
         "-result 'cancel'"},
    });
}

// Every refusal here shows as a return of 0 or goes through ExpectRefused. The closed-socket part
// has to stay last, because it ends the connection that the earlier cases need.
TEST_F(RelayedRequests, RefusedRequestsSendNothing)
{
    const std::string tooLongText(TEXT_MESSAGE_MAX_TEXT_LEN + 1, 'x');
    // One byte over the limit for a nested message: 8 + (limit - 9) + 2 = limit + 1.
    const std::string unreadable = "NMT -x '" + std::string(CMD_MSG_MAX_VALUE_LEN - 9, 'n') + "'\n";
    const std::string tooLongValue(CMD_MSG_MAX_VALUE_LEN + 1, 'v');
    // The liveness check appends the number and the sender to its text, as in
    // ping00000003_00010001: 8 digits, an underscore and 8 digits, 17 characters. So (limit - 16)
    // + 17 = limit + 1, and a text that fits by itself becomes too long once completed.
    const std::string longCheckText(CMD_MSG_MAX_VALUE_LEN - 16, 'c');

    // A text that is too long stays built in the caller's buffer.
    EXPECT_EQ(0, SendTextMessage(PEER, 0, tooLongText.c_str(), 1, buffer, sizeof buffer, 1));
    // The compared prefix is 29 characters long: 10 up to and including the opening quote, 18 for
    // the id and 1 for the closing quote.
    EXPECT_EQ(0, std::strncmp(buffer, "MSG -tid 'msg_00000001_00001'", 29));
    // Finding the whole text shows that the buffer has room for more than the longest text and
    // that nothing was cut off before the refusal.
    EXPECT_NE(nullptr, std::strstr(buffer, tooLongText.c_str()));

    // Each call has one bad argument among good ones: an empty or null tag type, a null nested
    // message or text, a nested message one byte too long, or a single value over the limit. The
    // relay and the discussion envelope get the same oversized message, as both wrap it in one
    // -subcmd value. The last check text is short enough by itself and fails by what is added to
    // it.
    ExpectRefused({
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
    });

    // The arguments below would be accepted on an open connection, so the 0 each call returns
    // comes from the missing socket alone.
    CloseServerSocket();
    EXPECT_EQ(0, SendTypingState(PEER, "typing"));
    EXPECT_EQ(0, SendTagRequest("channel", "t"));
    EXPECT_EQ(0, SendTextMessage(PEER, 0, "hi", 1, buffer, sizeof buffer, 1));
}

} // namespace
