/*
 * Compares the complete text of each relay control message with a literal, then checks the cases
 * in which building must fail. Every builder takes its values followed by an output buffer and its
 * size, and returns 1 for a finished message or 0 when something does not go in. Because whole
 * lines are compared, field order, quoting and the closing newline are all pinned down, and a
 * change to any of them breaks a test. The last test works on the message writer directly.
 */
#include "MessageWriter.h"
#include "RelayControlBuilders.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    // Binds the values of one builder call and leaves the buffer and its size open, so that
    // builders with different parameters can share one loop.
    std::function<int(char*, std::size_t)> build;
    const char* expected;
};

} // namespace

TEST(RelayControlBuilders, ByteForByte)
{
    // Numbers are always written, even -1 as in the imgno of "portrait get", while an optional
    // text that is null or empty leaves out its whole field. The uid 3000000000 is above the
    // signed 32-bit range and must appear without a minus sign.
    const std::vector<Case> cases = {
        {"newptp", [](char* o, std::size_t n) { return BuildNewPtpStatus("17", 10001, 3000000000u, "ok", o, n); },
         "SWH -tid '17' -src '10001' -dst '3000000000' -cmd 'newptp' -subcmd 'status' -status 'ok'\n"},
        {"avtcp with address",
         [](char* o, std::size_t n) {
             return BuildAvTcpCommand("10001_10002", 10001, 10002, "req", "ok", "r1", "1.2.3.4", 7000, o, n);
         },
         "SWH -tid '10001_10002' -src '10001' -dst '10002' -cmd 'avtcp' -subcmd 'req' -result 'ok' -random 'r1' "
         "-ip '1.2.3.4' -port '7000'\n"},
        {"avtcp short address",
         [](char* o, std::size_t n) {
             // With "a.b" as the address both -ip and -port disappear, although the port is valid;
             // the message itself is still built.
             return BuildAvTcpCommand("t", 1, 2, "req", "ok", "r1", "a.b", 7000, o, n);
         },
         "SWH -tid 't' -src '1' -dst '2' -cmd 'avtcp' -subcmd 'req' -result 'ok' -random 'r1'\n"},
        {"portrait get",
         [](char* o, std::size_t n) { return BuildPortraitGet("p1", 1, 2, "20260101", 512, "", -1, o, n); },
         "SWH -tid 'p1' -src '1' -dst '2' -cmd 'portrait' -subcmd 'GET' -imgdate '20260101' -fsize '512' "
         "-imgno '-1' -request 'go'\n"},
        {"portrait put back bare",
         [](char* o, std::size_t n) {
             // The flag 0 is written as 'no'. The null file name and the empty random text leave
             // no field behind.
             return BuildPortraitPutBack("portr_2", 2, 1, 0, 512, "gif", 3, "20260101", nullptr, "", o, n);
         },
         "SWH -tid 'portr_2' -src '2' -dst '1' -cmd 'portrait' -subcmd 'PUT' -istrans 'no' -fsize '512' "
         "-imgtype 'gif' -imgno '3' -imgdate '20260101' -request 'back'\n"},
        {"portrait put back full",
         [](char* o, std::size_t n) {
             return BuildPortraitPutBack("portr_2", 2, 1, 1, 512, "", 3, "d", "head.gif", "rr", o, n);
         },
         "SWH -tid 'portr_2' -src '2' -dst '1' -cmd 'portrait' -subcmd 'PUT' -istrans 'yes' -fsize '512' "
         "-imgno '3' -imgdate 'd' -filename 'head.gif' -random 'rr' -request 'back'\n"},
        {"dtrans offer",
         [](char* o, std::size_t n) {
             // The tid is put together from the key, "-dts-" and the destination: "k9" and "10002"
             // give 'k9-dts-10002'. The answers below travel the other way, so theirs ends in
             // 10001.
             return BuildDirectTransferOffer("k9", "10001", "10002", "a b.txt", 4, 4096, 1, "rnd", "10.0.0.1", 6000,
                                             o, n);
         },
         "SWH -tid 'k9-dts-10002' -src '10001' -dst '10002' -cmd 'dtrans' -subcmd 'PUT' -step 'handshake' "
         "-request 'go' -name 'a b.txt' -filesn '4' -length '4096' -type '1' -random 'rnd' -ip '10.0.0.1' "
         "-port '6000'\n"},
        {"dtrans handshake",
         [](char* o, std::size_t n) {
             return BuildDirectTransferHandshake("k9", "10002", "10001", "ok", 100, "rnd", o, n);
         },
         "SWH -tid 'k9-dts-10001' -src '10002' -dst '10001' -cmd 'dtrans' -subcmd 'GET' -step 'handshake' "
         "-result 'ok' -beginpos '100' -random 'rnd'\n"},
        {"dtrans connect receiving side",
         [](char* o, std::size_t n) {
             // The 0 selects the receiving side, which appears as subcmd 'GET'.
             return BuildDirectTransferConnect("k9", "10002", "10001", 0, "fail", "rnd", o, n);
         },
         "SWH -tid 'k9-dts-10001' -src '10002' -dst '10001' -cmd 'dtrans' -subcmd 'GET' -step 'connect' "
         "-result 'fail' -random 'rnd'\n"},
        {"dtrans result",
         [](char* o, std::size_t n) { return BuildDirectTransferResult("k", "1", "2", "ok", "r", o, n); },
         "SWH -tid 'k-dts-2' -src '1' -dst '2' -cmd 'dtrans' -subcmd 'GET' -step 'result' -result 'ok' "
         "-random 'r'\n"},
        {"dtrans cancel", [](char* o, std::size_t n) { return BuildDirectTransferCancel("k", "1", "2", "r", o, n); },
         "SWH -tid 'k-dts-2' -src '1' -dst '2' -cmd 'dtrans' -subcmd 'cancel' -random 'r'\n"},
        {"groupfile offer bare",
         [](char* o, std::size_t n) {
             // Group file messages have no key, so the tid is just "dts-" and the destination. The
             // last two values are optional and absent here.
             return BuildGroupFileOffer(1, 2, "u", "show", "f.doc", 99, "tcp", 5, nullptr, "", o, n);
         },
         "SWH -tid 'dts-2' -src '1' -dst '2' -cmd 'groupfile' -username 'u' -showname 'show' -filename 'f.doc' "
         "-length '99' -mode 'tcp' -filesn '5' -request 'go'\n"},
        {"groupfile answer",
         [](char* o, std::size_t n) { return BuildGroupFileAnswer(2, 1, 10, "tcp", 5, "ok", "v2", o, n); },
         "SWH -tid 'dts-1' -src '2' -dst '1' -cmd 'groupfile' -offset '10' -mode 'tcp' -filesn '5' -result 'ok' "
         "-version 'v2' -request 'back'\n"},
        {"groupfile cancel",
         [](char* o, std::size_t n) { return BuildGroupFileCancel(1, 2, "stop", 5, o, n); },
         "SWH -tid 'dts-2' -src '1' -dst '2' -cmd 'groupfile' -subcmd 'stop' -filesn '5' -result 'cancel'\n"},
    };
    for (const Case& c : cases) {
        char out[CMD_MSG_BUFFER_SIZE];
        // ASSERT, not EXPECT: after a failed build the buffer, which starts uninitialised, may
        // hold no terminated text for the comparison below.
        ASSERT_EQ(c.build(out, sizeof out), 1) << c.name;
        EXPECT_STREQ(out, c.expected) << c.name;
    }
}

TEST(RelayControlBuilders, FailWhenAFieldDoesNotGoIn)
{
    char out[CMD_MSG_BUFFER_SIZE];
    const std::string tooLong(640, 'x');
    // The fields these builders cannot do without: a status that is too long or null, or a null
    // key, makes the whole build fail instead of dropping the field.
    EXPECT_EQ(BuildNewPtpStatus("t", 1, 2, tooLong.c_str(), out, sizeof out), 0);
    EXPECT_EQ(BuildNewPtpStatus("t", 1, 2, nullptr, out, sizeof out), 0);
    EXPECT_EQ(BuildDirectTransferCancel(nullptr, "1", "2", "r", out, sizeof out), 0);
    // Too small for the message: the part up to and including -cmd 'newptp' already takes 44
    // characters.
    char small[40];
    EXPECT_EQ(BuildNewPtpStatus("t", 1, 2, "ok", small, sizeof small), 0);
}

TEST(MessageWriter, NestedMessagesMustStayReadable)
{
    char out[CMD_MSG_BUFFER_SIZE];
    // The frame around the n's takes 10 bytes, 8 before and 2 after, so 629 of them make 639 and
    // 630 make 640. The limit lies between the two.
    const std::string readable = "MSG -t '" + std::string(629, 'n') + "'\n"; // 639 bytes
    const std::string unreadable = "MSG -t '" + std::string(630, 'n') + "'\n";
    EXPECT_EQ(CMessageWriter(out, sizeof out, "SWH").Text("cmd", "NMT").Nested(readable.c_str()).Result(), 1);
    // Nested hands back the writer, so its refusal becomes visible through Result.
    EXPECT_EQ(CMessageWriter(out, sizeof out, "SWH").Text("cmd", "NMT").Nested(unreadable.c_str()).Result(), 0);
}
