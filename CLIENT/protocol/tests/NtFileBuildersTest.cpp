/*
 * Compares the texts of the file transfer builders with the exact bytes expected, including the
 * order of the fields and the final line feed. The first test runs each "SWH" builder through one
 * table, the second covers the "PUT" and "GET" transfer header and the length prefix that
 * FrameTransferHeader puts before it. The builders write into a buffer of the caller and return 1,
 * or 0 when an argument is not acceptable; framing returns the number of bytes instead.
 */
#include "CommandMessage.h"
#include "NtFileBuilders.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Ends just before the subcmd value, so each expected text goes on with its own step. All cases
// must therefore pass the same tid, sender and receiver.
const std::string kHead = "SWH -tid 'NFT_3' -src '10001' -dst '10002' -cmd 'NTFile' -subcmd ";

} // namespace

TEST(NtFileBuilders, ByteForByte)
{
    // The builders take different parameters; each lambda fixes them and leaves just the output
    // buffer and its size, so one loop can run them all.
    struct Case {
        const char* name;
        std::function<int(char*, std::size_t)> build;
        std::string expected;
    };
    // The argument order is not the field order: launch takes the total before the sendsn but
    // writes it after. The change request writes mode before offset and its answer offset before
    // mode, so the two cannot share one expected text. The total of 3000000000 must not turn
    // negative, whereas the -1 of arrange is written as it is. An empty name leaves out -fname
    // altogether.
    const std::vector<Case> cases = {
        {"launch",
         [](char* o, std::size_t n) {
             return BuildNtFileLaunch("NFT_3", 10001, 10002, "a.txt", 3000000000u, 4, "v0.01", o, n);
         },
         kHead + "'launch' -fname 'a.txt' -sendsn '4' -total '3000000000' -version 'v0.01' -request 'go'\n"},
        {"launch answer",
         [](char* o, std::size_t n) {
             return BuildNtFileLaunchAnswer("NFT_3", 10001, 10002, 5, 4, 100, "v0.01", "ok", o, n);
         },
         kHead + "'launch' -sn '5' -sendsn '4' -offset '100' -version 'v0.01' -result 'ok' -request 'back'\n"},
        {"arrange without name",
         [](char* o, std::size_t n) { return BuildNtFileArrange("NFT_3", 10001, 10002, 5, "", -1, 2, "p2p", o, n); },
         kHead + "'arrange' -sn '5' -total '-1' -type '2' -mode 'p2p' -request 'go'\n"},
        {"arrange answer",
         [](char* o, std::size_t n) {
             return BuildNtFileArrangeAnswer("NFT_3", 10001, 10002, 5, "tcp", 9, 2, o, n);
         },
         kHead + "'arrange' -sn '5' -mode 'tcp' -total '9' -type '2' -request 'back'\n"},
        {"change",
         [](char* o, std::size_t n) { return BuildNtFileChange("NFT_3", 10001, 10002, 5, "swh", 7, "send", o, n); },
         kHead + "'change' -sn '5' -mode 'swh' -offset '7' -status 'send' -request 'go'\n"},
        {"change answer",
         [](char* o, std::size_t n) {
             return BuildNtFileChangeAnswer("NFT_3", 10001, 10002, 5, 7, "swh", "recv", o, n);
         },
         kHead + "'change' -sn '5' -offset '7' -mode 'swh' -status 'recv' -request 'back'\n"},
        {"begin", [](char* o, std::size_t n) { return BuildNtFileBegin("NFT_3", 10001, 10002, 5, "p2p", o, n); },
         kHead + "'begin' -sn '5' -mode 'p2p'\n"},
        {"pOk", [](char* o, std::size_t n) { return BuildNtFileP2pReady("NFT_3", 10001, 10002, 5, o, n); },
         kHead + "'pOk' -sn '5'\n"},
        {"cancel", [](char* o, std::size_t n) { return BuildNtFileCancel("NFT_3", 10001, 10002, 5, "send", o, n); },
         kHead + "'cancel' -sn '5' -status 'send'\n"},
        {"error",
         [](char* o, std::size_t n) { return BuildNtFileError("NFT_3", 10001, 10002, 5, "recv", -3, o, n); },
         kHead + "'error' -sn '5' -status 'recv' -error '-3'\n"},
        {"version answer",
         [](char* o, std::size_t n) { return BuildNtFileVersion("NFT_3", 10001, 10002, "v0.01", 0, o, n); },
         kHead + "'version' -version 'v0.01' -request 'back'\n"},
        {"exist", [](char* o, std::size_t n) { return BuildNtFileExist("NFT_3", 10001, 10002, "a.txt", o, n); },
         kHead + "'exist' -fname 'a.txt'\n"},
    };
    for (const Case& c : cases) {
        char out[CMD_MSG_BUFFER_SIZE];
        ASSERT_EQ(c.build(out, sizeof out), 1) << c.name;
        // As a std::string the comparison covers the whole text, so an extra space or a missing
        // line feed fails.
        EXPECT_EQ(std::string(out), c.expected) << c.name;
    }
    char out[CMD_MSG_BUFFER_SIZE];
    // A null status makes the builder fail instead of writing a message without that field.
    EXPECT_EQ(BuildNtFileCancel("NFT_3", 1, 2, 5, nullptr, out, sizeof out), 0);
}

TEST(TransferHeader, FieldsAndPrefix)
{
    char header[CMD_MSG_BUFFER_SIZE];
    // The empty command is left out. The next two calls show the same for a null name, a null
    // command and a length that is zero or negative, so no field appears with an empty value or a
    // useless length.
    ASSERT_EQ(BuildTransferHeader("PUT", "a.txt", "", "10001", "10002", 4096, "r1", header, sizeof header), 1);
    EXPECT_STREQ(header, "PUT -Name 'a.txt' -Source '10001' -Dest '10002' -Length '4096' -Random 'r1'\n");
    ASSERT_EQ(BuildTransferHeader("GET", nullptr, "x", "1", "2", 0, "r", header, sizeof header), 1);
    EXPECT_STREQ(header, "GET -Command 'x' -Source '1' -Dest '2' -Random 'r'\n");
    ASSERT_EQ(BuildTransferHeader("GET", nullptr, nullptr, "1", "2", -5, "r", header, sizeof header), 1);
    EXPECT_STREQ(header, "GET -Source '1' -Dest '2' -Random 'r'\n");
    // Random and Source are required, unlike name and command, so null makes the build fail. The
    // last of the three fails for its first word, which has four letters instead of three.
    EXPECT_EQ(BuildTransferHeader("PUT", "a", "", "1", "2", 1, nullptr, header, sizeof header), 0);
    EXPECT_EQ(BuildTransferHeader("PUT", "a", "", nullptr, "2", 1, "r", header, sizeof header), 0);
    EXPECT_EQ(BuildTransferHeader("PUTS", "a", "", "1", "2", 1, "r", header, sizeof header), 0);

    char framed[64];
    // The text has 38 bytes and the prefix 4, and the number written counts both: 42. It is padded
    // on the left with spaces to four places, so a receiver can read a prefix of fixed width
    // first.
    ASSERT_EQ(FrameTransferHeader("GET -Source '1' -Dest '2' -Random 'r'\n", framed, sizeof framed), 42);
    EXPECT_STREQ(framed, "  42GET -Source '1' -Dest '2' -Random 'r'\n");
    char small[20];
    // 42 bytes do not fit into 20, so the result is 0 rather than a cut header.
    EXPECT_EQ(FrameTransferHeader("GET -Source '1' -Dest '2' -Random 'r'\n", small, sizeof small), 0);
}
