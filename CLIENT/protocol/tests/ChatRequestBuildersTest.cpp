/*
 * Compares the request lines of the chat, backup, web message and configuration builders with
 * their exact text, because field order, quoting and the closing line feed are all part of what is
 * sent. The first test runs a table of calls that must return 1; the second holds inputs that must
 * be refused with 0.
 */
#include "ChatRequestBuilders.h"
#include "CommandMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

TEST(ChatRequestBuilders, ByteForByte)
{
    const char* names[] = {"a.gif", "b c.jpg"};
    const std::int32_t positions[] = {3, 10};
    // The builders take different arguments, so each call is wrapped in a function that needs only
    // the output and its size.
    struct Case {
        const char* name;
        std::function<int(char*, std::size_t)> build;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"msg tid from receiver",
         [](char* o, std::size_t n) {
             // With no tid given and 0 as the seventh argument, the tid is made from the receiver:
             // 12345 padded to 8 digits, then 7 padded to 5.
             return BuildChatMessage(nullptr, 10001, 12345, 0, "hi", "20260101120000", 0, 7, nullptr, 0, nullptr,
                                     nullptr, 0, o, n);
         },
         "MSG -tid 'msg_00012345_00007' -type 'txt' -src '10001' -dst '12345' -timenow '20260101120000' "
         "-content 'hi'\n"},
        {"msg with pictures and a short address",
         [&](char* o, std::size_t n) {
             // Here 55 takes the receiver's place in the tid, the quote in x'y is doubled, and the
             // address a.b yields no -imgip or -imgport. Picture fields are numbered from 1.
             return BuildChatMessage("", 10001, 12345, 1, "x'y", "t", 55, 8, "a.b", 80, names, positions, 2, o, n);
         },
         "MSG -tid 'msg_00000055_00008' -type 'html' -src '10001' -dst '12345' -timenow 't' -content 'x''y' "
         "-img1 'a.gif' -img1pos '3' -img2 'b c.jpg' -img2pos '10'\n"},
        {"msg with picture server",
         [](char* o, std::size_t n) {
             // Eight digits are a minimum width: the ten of 3000000000 are kept whole.
             return BuildChatMessage("", 1, 3000000000u, 1, "c", "t", 0, 1, "10.1.1.1", 8080, nullptr, nullptr, 0,
                                     o, n);
         },
         "MSG -tid 'msg_3000000000_00001' -type 'html' -src '1' -dst '3000000000' -timenow 't' -content 'c' "
         "-imgip '10.1.1.1' -imgport '8080'\n"},
        {"bup mod bare",
         [](char* o, std::size_t n) {
             // Null fields are left out entirely, not sent as empty values.
             return BuildBackupModify("BUP_mod_5", 5, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, 0, o, n);
         },
         "BUP -tid 'BUP_mod_5' -cmd 'mod' -uid '5'\n"},
        {"bup mod full",
         [](char* o, std::size_t n) {
             return BuildBackupModify("BUP_mod_3000000000", 3000000000u, nullptr, "N", "P", "M", "A", "Z", "E", "O",
                                      0, o, n);
         },
         "BUP -tid 'BUP_mod_3000000000' -cmd 'mod' -uid '3000000000' -name 'N' -phone 'P' -mobile 'M' -addr 'A' "
         "-zip 'Z' -email 'E' -other 'O'\n"},
        {"bup qry uid", [](char* o, std::size_t n) { return BuildBackupQueryUid("BUP_uid_9", 9, o, n); },
         "BUP -tid 'BUP_uid_9' -cmd 'qry' -cond 'uid' -uid '9'\n"},
        {"bup qry all", [](char* o, std::size_t n) { return BuildBackupQueryAll("BUP_all_1", o, n); },
         "BUP -tid 'BUP_all_1' -cmd 'qry' -cond 'all'\n"},
        {"webmsg", [](char* o, std::size_t n) { return BuildWebMessageQuery("webmsg_1", "me", o, n); },
         "QRY -tid 'webmsg_1' -cond 'webmsg' -nick 'me' -request 'go'\n"},
        {"scf", [](char* o, std::size_t n) { return BuildScfRequest("UFC_1", o, n); }, "SCF -tid 'UFC_1'\n"},
    };
    for (const Case& c : cases) {
        char out[CMD_MSG_BUFFER_SIZE];
        // Stops at a refused call, so out is compared only after a builder has reported success.
        ASSERT_EQ(c.build(out, sizeof out), 1) << c.name;
        EXPECT_STREQ(out, c.expected) << c.name;
    }
}

TEST(ChatRequestBuilders, RefusedWhenAFieldDoesNotGoIn)
{
    char out[CMD_MSG_BUFFER_SIZE];
    // Content of 640 characters must be refused, not cut short.
    const std::string tooLong(640, 'c');
    EXPECT_EQ(BuildChatMessage("", 1, 2, 0, tooLong.c_str(), "t", 0, 1, nullptr, 0, nullptr, nullptr, 0, out,
                               sizeof out),
              0);
    // Two pictures are announced, but there are no names or positions to read.
    EXPECT_EQ(BuildChatMessage("", 1, 2, 0, "c", "t", 0, 1, nullptr, 0, nullptr, nullptr, 2, out, sizeof out), 0);
    EXPECT_EQ(BuildWebMessageQuery("t", nullptr, out, sizeof out), 0);
    // The SCF line has 17 characters and a closing zero, so 10 bytes cannot hold it.
    char small[10];
    EXPECT_EQ(BuildScfRequest("UFC_1", small, sizeof small), 0);
}
