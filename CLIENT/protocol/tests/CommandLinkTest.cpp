/*
 * Checks how a command link such as "or:cmd=msg?uid=5" is split and read. CmdLinkParse cuts off
 * the three-character prefix and stores the command and the remaining text in a record; the
 * getters then look up '?'-separated key=value pairs in such a text. Rest joins the two steps, so
 * getter cases can start from a whole link. Several cases also fix what a getter leaves in its
 * record when it fails.
 */
#include "CommandLink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Returns a copy, so the text outlives the local record. A link that does not parse is reported
// but does not stop the caller.
std::string Rest(const char* link)
{
    CommandLineRecord record;
    EXPECT_TRUE(CmdLinkParse(link, &record)) << link;
    return record.text;
}

} // namespace

TEST(CommandLink, Parse)
{
    struct Case {
        std::string link;
        bool parsed;
        const char* cmd;
        // Expected text; nullptr stands for everything behind the three-character prefix.
        const char* rest;
    };
    // Both "or:" and "xy:" pass, and cmd may follow other pairs or be empty. A command holds 20
    // characters at most. The text holds 252: "cmd=msg?x=" is 10, so 242 more fit and 243 do not.
    const std::vector<Case> cases = {
        {"or:cmd=msg", true, "msg", "cmd=msg"},
        {"xy:cmd=msg?uid=5", true, "msg", "cmd=msg?uid=5"},
        {"or:uid=5?cmd=", true, "", "uid=5?cmd="},
        {"or:cmd=MSG?uid=10002", true, "MSG", "cmd=MSG?uid=10002"},
        {"or:cm", false, "", ""},
        {"or:c=1", false, "", ""},
        {"or:uid=12345", false, "", ""},
        {"or:xcmd=msg", false, "", ""},
        {"or:cmd", false, "", ""},
        {"or:cmd=" + std::string(20, 'c'), true, "cccccccccccccccccccc", "cmd=cccccccccccccccccccc"},
        {"or:cmd=" + std::string(21, 'c'), false, "", ""},
        {"or:cmd=msg?x=" + std::string(242, 'x'), true, "msg", nullptr},
        {"or:cmd=msg?x=" + std::string(243, 'x'), false, "", ""},
    };
    for (const Case& c : cases) {
        CommandLineRecord record;
        // With 'z' everywhere, a string the parser fails to terminate runs into the filler and the
        // comparisons below fail.
        std::memset(&record, 'z', sizeof record);
        ASSERT_EQ(CmdLinkParse(c.link.c_str(), &record), c.parsed) << c.link;
        if (!c.parsed)
            continue;
        EXPECT_STREQ(record.cmd, c.cmd) << c.link;
        EXPECT_EQ(std::string(record.text), c.rest ? std::string(c.rest) : c.link.substr(3)) << c.link;
    }
}

TEST(CommandLink, ValuesOnlyAtPairStarts)
{
    char out[16] = "untouched";
    // A key counts only at the start of the text or right after '?', so "xuid" does not answer for
    // "uid", and a miss leaves the buffer as it was.
    EXPECT_FALSE(CmdLinkGetValue("cmd=msg?xuid=5", "uid", out, sizeof out));
    EXPECT_STREQ(out, "untouched");
    EXPECT_TRUE(CmdLinkGetValue("cmd=msg?xuid=5?uid=7", "uid", out, sizeof out));
    EXPECT_STREQ(out, "7");
    EXPECT_TRUE(CmdLinkGetValue("uid=?cmd=msg", "uid", out, sizeof out));
    EXPECT_STREQ(out, "");
    EXPECT_TRUE(CmdLinkGetValue("cmd=a=b", "cmd", out, sizeof out));
    EXPECT_STREQ(out, "a=b");
    EXPECT_FALSE(CmdLinkGetValue("uid", "uid", out, sizeof out)) << "a pair without '='";
    EXPECT_FALSE(CmdLinkGetValue("", "uid", out, sizeof out));
    // The 16 digits would need a 17th byte for the terminator.
    EXPECT_FALSE(CmdLinkGetValue("uid=1234567890123456", "uid", out, sizeof out)) << "does not fit";

    UidLinkRecord uid;
    EXPECT_FALSE(CmdLinkGetUid(Rest("or:cmd=msg?xuid=5").c_str(), &uid));
    EXPECT_TRUE(CmdLinkGetUid(Rest("or:cmd=msg?uid=10002").c_str(), &uid));
    EXPECT_EQ(uid.uid, 10002u);
    // The whole value must be a number that fits 32 bits; 4294967296 is one too many.
    for (const char* bad : {"or:cmd=msg?uid=abc", "or:cmd=msg?uid=12a", "or:cmd=msg?uid=", "or:cmd=msg?uid=-5",
                            "or:cmd=msg?uid=4294967296"})
        EXPECT_FALSE(CmdLinkGetUid(Rest(bad).c_str(), &uid)) << bad;
}

TEST(CommandLink, Meetings)
{
    struct Case {
        const char* link;
        bool found;
        std::int32_t id;
        const char* address;
        std::uint32_t port;
    };
    // room wins over mid wherever it stands, and mid wins over meet. Port 6228 applies when the
    // address names none, and also for ports 0 and 1. Without an address the call fails but keeps
    // the id it found; without a usable id the id stays -1 and the address empty.
    const Case cases[] = {
        {"or:cmd=meet?room=12?mid=34?ip=127.0.0.1", true, 12, "127.0.0.1", 6228},
        {"or:cmd=meet?mid=34?room=12?ip=127.0.0.1", true, 12, "127.0.0.1", 6228},
        {"or:cmd=meet?meet=9?mid=34?ip=127.0.0.1:7000", true, 34, "127.0.0.1", 7000},
        {"or:cmd=joinroom?meet=9?ip=127.0.0.1:1", true, 9, "127.0.0.1", 6228},
        {"or:cmd=meet?room=12?mid=34", false, 12, "", 6228},
        {"or:cmd=meet?ip=127.0.0.1", false, -1, "", 6228},
        {"or:cmd=meet?room=x?ip=127.0.0.1", false, -1, "", 6228},
        // A short host with port 0 stays as it is; the getter still reports the record.
        {"or:cmd=meet?room=3?ip=abc:0", true, 3, "abc", 6228},
    };
    for (const Case& c : cases) {
        MeetingLinkRecord meeting;
        EXPECT_EQ(CmdLinkGetMeeting(Rest(c.link).c_str(), &meeting), c.found) << c.link;
        EXPECT_EQ(meeting.id, c.id) << c.link;
        EXPECT_STREQ(meeting.address, c.address) << c.link;
        EXPECT_EQ(meeting.port, c.port) << c.link;
        EXPECT_EQ(meeting.port2, meeting.port) << c.link;
    }
    // The text is 19 + 104 = 123 characters, well inside the 252 that CmdLinkParse takes, so the
    // refusal comes from the address limit.
    const std::string longIp = "or:cmd=meet?room=1?ip=" + std::string(104, '1');
    MeetingLinkRecord meeting;
    EXPECT_FALSE(CmdLinkGetMeeting(Rest(longIp.c_str()).c_str(), &meeting)) << "ip over 103 characters";
    EXPECT_STREQ(meeting.address, "");

    char host[32];
    std::uint32_t port = 0;
    // False only says that no port was given; host and default port are filled in all the same.
    EXPECT_FALSE(CmdLinkGetAddress("127.0.0.1", host, sizeof host, &port));
    EXPECT_STREQ(host, "127.0.0.1");
    EXPECT_EQ(port, 6228u);
    EXPECT_TRUE(CmdLinkGetAddress("127.0.0.1:80", host, sizeof host, &port));
    EXPECT_EQ(port, 80u);
}

TEST(CommandLink, Groups)
{
    struct Case {
        const char* link;
        bool found;
        std::uint32_t major;
        std::uint32_t minor;
    };
    // The last two digits of groupid are the minor number: 100507 splits into 1005 and 7, while 10
    // leaves no major part. With separate keys both are needed; a lone major is still stored, a
    // lone minor is not.
    const Case cases[] = {
        {"or:cmd=grp?groupid=100507", true, 1005, 7},
        {"or:cmd=grp?groupid=107", true, 1, 7},
        {"or:cmd=grp?groupid=10", false, 0, 0},
        {"or:cmd=grp?groupmajor=1005?groupminor=7", true, 1005, 7},
        {"or:cmd=grp?groupmajor=1005", false, 1005, 0},
        {"or:cmd=grp?groupminor=7", false, 0, 0},
        {"or:cmd=grp?xgroupid=100507", false, 0, 0},
    };
    for (const Case& c : cases) {
        GroupLinkRecord group;
        EXPECT_EQ(CmdLinkGetGroup(Rest(c.link).c_str(), &group), c.found) << c.link;
        EXPECT_EQ(group.major, c.major) << c.link;
        EXPECT_EQ(group.minor, c.minor) << c.link;
        EXPECT_EQ(group.reserved, 0u);
    }
}

TEST(CommandLink, PasswordsAreTakenOut)
{
    // A login needs the exact command "msg" together with uid and passwd as whole keys.
    EXPECT_TRUE(CmdLinkGetLogin("msg", "cmd=msg?uid=5?passwd=x"));
    EXPECT_FALSE(CmdLinkGetLogin("MSG", "cmd=MSG?uid=5?passwd=x"));
    EXPECT_FALSE(CmdLinkGetLogin("msg", "cmd=msg?passwd=x"));
    EXPECT_FALSE(CmdLinkGetLogin("msg", "cmd=msg?uid=5?xpasswd=x"));
    EXPECT_FALSE(CmdLinkGetLogin("add", "cmd=add?uid=5?passwd=x"));

    CommandLineRecord record;
    ASSERT_TRUE(CmdLinkParse("or:passwd=secret?cmd=add?uid=5?passwd=again", &record));
    // Both passwd pairs go, first and last, along with the '?' that joined them to the rest.
    CmdLinkDropPassword(&record);
    EXPECT_STREQ(record.text, "cmd=add?uid=5");
    // Runs from the terminator to the end of the array, because comparing the shortened text would
    // not show leftovers of the longer one.
    for (std::size_t i = std::strlen(record.text); i < sizeof record.text; ++i)
        ASSERT_EQ(record.text[i], '\0') << "nothing of the password stays behind the text";
}
