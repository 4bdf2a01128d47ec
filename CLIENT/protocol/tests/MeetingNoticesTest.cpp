/*
 * Feeds "VMT" messages to the handler found in the dispatch table and checks the event record each
 * one produces. The -cmd value decides which record type arrives, and for some commands a
 * sub-command decides which fields are filled. Two pieces of shared connection state matter: the
 * main server address, which replaces loopback conference addresses, and the signed-in uid, which
 * filters messages meant for someone else. Meeting expects exactly one event and returns its
 * record, while ExpectDropped expects a return of 0 and no event.
 */
#include "MeetingNotices.h"
#include "ServerConnection.h"
#include "ServerDispatch.h"
#include "ServerEventCopies.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The messages below spell this uid out as '10001', so the two have to be changed together.
constexpr std::uint32_t kOwnUid = 10001;

// Sets up the connection state the handlers consult and takes it down again, so that no test
// inherits a server address or a uid.
class MeetingNotices : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears what an earlier test may have left before the server and the uid are set.
        ResetServerConnections();
        CreateServerSocket("10.9.8.7", 8000); // the main server that loopback conference addresses stand for
        SetProtocolLoginUid(kOwnUid);
    }
    void TearDown() override
    {
        ResetServerConnections();
        SetProtocolLoginUid(0);
    }

    // Hands the message to the handler that the dispatch table names for "VMT".
    int Dispatch(const std::string& msg) { return FindServerCommand("VMT")->handler(msg.c_str()); }

    // Dispatches and expects one event 44; returns its record.
    template <typename Record>
    const Record& Meeting(const std::string& msg)
    {
        // Emptied first, so that codes describes this message alone. The tests finish reading one
        // record before they dispatch the next message.
        events.Clear();
        EXPECT_EQ(1, Dispatch(msg)) << msg;
        EXPECT_EQ(std::vector<UINT>{SRVMSG_MEETING}, events.codes) << msg;
        // A failed EXPECT lets the test go on, so the exception keeps it from asking for a record
        // that never arrived.
        if (events.codes.empty())
            throw std::runtime_error("no event");
        return events.Last<Record>(SRVMSG_MEETING);
    }

    // A dropped message is one for which the handler returns 0 and no event of any code is raised.
    void ExpectDropped(const std::string& msg)
    {
        events.Clear();
        EXPECT_EQ(0, Dispatch(msg)) << msg;
        EXPECT_TRUE(events.codes.empty()) << msg;
    }

    ServerEventCopies events;
};

// The id tells an answer to the user's own query from a pushed entry: '_qy_all' gives kind 0 and
// 'srv_1' gives kind 1.
TEST_F(MeetingNotices, ListAnswerKindAndLoopbackConferenceServer)
{
    const auto& own = Meeting<MeetingListRecord>("VMT -tid '_qy_all' -cmd 'qry' -title 'Weekly' -note 'n' -mtid '5' "
                                                 "-mcuip 'localhost' -mcuport '9000' -vport '9001'\n");
    EXPECT_STREQ("qry", own.head.cmd);
    EXPECT_EQ(5u, own.head.mtid);
    EXPECT_EQ(0, own.kind);
    EXPECT_STREQ("Weekly", own.title);
    EXPECT_STREQ("n", own.note);
    EXPECT_STREQ("10.9.8.7", own.mcuip);
    EXPECT_EQ(9000, own.mcuport);
    EXPECT_EQ(9001, own.vport);
    // The message has no -max or -current. A missing count is reported as -1, which keeps it apart
    // from a real 0.
    EXPECT_EQ(-1, own.max);
    EXPECT_EQ(-1, own.current);

    const auto& pushed = Meeting<MeetingListRecord>("VMT -tid 'srv_1' -cmd 'qry' -title 't' -note 'n' -mtid '6' "
                                                    "-mcuip '127.0.0.1' -max '20' -current '3'\n");
    EXPECT_EQ(1, pushed.kind);
    EXPECT_STREQ("10.9.8.7", pushed.mcuip);
    EXPECT_EQ(20, pushed.max);
    EXPECT_EQ(3, pushed.current);

    // An address that is not loopback reaches the record unchanged.
    EXPECT_STREQ("61.1.2.3",
                 (Meeting<MeetingListRecord>("VMT -tid 'x' -cmd 'qry' -title 't' -note 'n' -mtid '6' -mcuip '61.1.2.3'\n")
                      .mcuip));
    // A list entry without a title is dropped, and so is one without an id, which is needed to
    // determine the kind.
    ExpectDropped("VMT -tid '_qy_all' -cmd 'qry' -note 'n' -mtid '5'\n");
    ExpectDropped("VMT -cmd 'qry' -title 't' -note 'n' -mtid '5'\n");
}

// Calls the mapping directly and without the fixture, so it sets up and resets the connection
// itself.
TEST(MeetingLoopback, OnlyLoopbackNamesAreReplaced)
{
    ResetServerConnections();
    CreateServerSocket("10.9.8.7", 8000);
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"127.0.0.1", "10.9.8.7"}, {"localhost", "10.9.8.7"}, {"127.0.0.2", "127.0.0.2"},
                 {"LOCALHOST", "LOCALHOST"}, {"", ""}, {"10.0.0.1", "10.0.0.1"}};
    for (const auto& c : cases) {
        char text[21];
        std::snprintf(text, sizeof text, "%s", c.in);
        MapLoopbackToServer(text, sizeof text);
        EXPECT_STREQ(c.out, text) << c.in;
    }
    // A narrow field keeps what fits of the server address.
    char narrow[10] = "localhost";
    MapLoopbackToServer(narrow, 6);
    EXPECT_STREQ("10.9.", narrow);
    ResetServerConnections();
}

// Control messages are accepted only when -dst names the signed-in user. One record type serves
// both directions, and isRequest tells whether text came from -request or from -result.
TEST_F(MeetingNotices, ControlForTheSignedInUser)
{
    const auto& request = Meeting<MeetingControlRecord>(
        "VMT -cmd 'control' -mtid '5' -subcmd 'video' -src '20002' -dst '10001' -object 'cam' -request 'go'\n");
    EXPECT_STREQ("control", request.head.cmd);
    EXPECT_EQ(5u, request.head.mtid);
    EXPECT_STREQ("video", request.subcmd);
    EXPECT_EQ(20002u, request.src);
    EXPECT_EQ(1, request.hasObject);
    EXPECT_STREQ("cam", request.object);
    EXPECT_EQ(1, request.isRequest);
    EXPECT_STREQ("go", request.text);

    const auto& answer = Meeting<MeetingControlRecord>(
        "VMT -cmd 'control' -subcmd 'file' -src '20002' -dst '10001' -result 'yes' -filesn '17'\n");
    // With no -mtid in the message the id is 0, and the control message is still accepted.
    EXPECT_EQ(0u, answer.head.mtid);
    EXPECT_EQ(0, answer.isRequest);
    EXPECT_EQ(1, answer.resultYes);
    EXPECT_STREQ("yes", answer.text);
    // The object field has two sources: hasObject is 1 when it came from -object, and 0 here,
    // where it carries the -filesn value "17".
    EXPECT_EQ(0, answer.hasObject);
    EXPECT_STREQ("17", answer.object);

    EXPECT_EQ(0, Meeting<MeetingControlRecord>("VMT -cmd 'control' -subcmd 's' -src '2' -dst '10001' -result 'no'\n")
                     .resultYes);
    // These fail for different reasons: another user's uid, no -dst at all, and no sub-command.
    ExpectDropped("VMT -cmd 'control' -subcmd 's' -src '2' -dst '10002' -request 'go'\n");
    ExpectDropped("VMT -cmd 'control' -subcmd 's' -src '2' -request 'go'\n");
    ExpectDropped("VMT -cmd 'control' -src '2' -dst '10001' -request 'go'\n");
}

// All of these use -cmd 'swh', and the first -subcmd selects the kind. For whiteboard, video,
// screen and audio a second -subcmd at the end carries the data.
TEST_F(MeetingNotices, ConferenceDataByKind)
{
    // Whiteboard data comes behind the plain sub-command word, as the data request writes it.
    const auto& wbd = Meeting<MeetingDataRecord>("VMT -tid '_ad_' -cmd 'swh' -subcmd 'wbd' -src '20002' -mtid '5' "
                                                 "-dst '10001' -ispri 'true' -offlen '100' -totallen '400' "
                                                 "-subcmd 'WBD -x ''1''\n'\n");
    EXPECT_STREQ("swh", wbd.head.cmd);
    EXPECT_STREQ("wbd", wbd.subcmd);
    EXPECT_EQ(20002u, wbd.src);
    EXPECT_EQ(1, wbd.isPrivate);
    EXPECT_EQ(100, wbd.offlen);
    EXPECT_EQ(400, wbd.totallen);
    EXPECT_STREQ("WBD -x '1'\n", wbd.data);
    // The length counts the value as it was sent, not as decoded. The decoded text has 11
    // characters; two doubled quotes add 2 and the enclosing quotes 2 more, which makes 15.
    EXPECT_EQ(15, wbd.sublen); // the quoted value "'WBD -x ''1''\n'"

    const auto& video = Meeting<MeetingDataRecord>("VMT -cmd 'swh' -subcmd 'video' -src '3' -serial '9' -iskey '1' "
                                                   "-totallen '50' -offlen '10' -subcmd 'F'  \n");
    EXPECT_EQ(9, video.serial);
    EXPECT_EQ(1, video.iskey);
    EXPECT_EQ(50, video.totallen);
    EXPECT_EQ(10, video.offlen);
    EXPECT_STREQ("F", video.data);
    // The count runs from the opening quote up to the final newline: 'F' is 3 characters and the
    // two spaces behind it bring it to 5.
    EXPECT_EQ(5, video.sublen);

    // Text messages bring their data in -content instead of a second -subcmd, yet it ends up in
    // the same data field.
    const auto& text = Meeting<MeetingDataRecord>("VMT -cmd 'swh' -subcmd 'msg' -mtid '5' -src '3' -content 'hi' "
                                                  "-type 'html' -ispri 'false' -targetid '4'\n");
    EXPECT_STREQ("hi", text.data);
    EXPECT_STREQ("html", text.type);
    EXPECT_EQ(0, text.isPrivate);
    EXPECT_EQ(4u, text.targetid);

    const auto& screen = Meeting<MeetingDataRecord>("VMT -cmd 'swh' -subcmd 'scrn' -src '3' -serial '2' -iskey '0' "
                                                    "-offlen '0' -totallen '8' -subcmd 'S'\n");
    EXPECT_EQ(8, screen.totallen);
    EXPECT_STREQ("S", screen.data);
    // Audio is accepted without the serial number and lengths that the video and screen messages
    // carry.
    EXPECT_STREQ("A", Meeting<MeetingDataRecord>("VMT -cmd 'swh' -subcmd 'audio' -src '3' -subcmd 'A'\n").data);

    EXPECT_EQ(0, Meeting<MeetingDataRecord>("VMT -cmd 'swh' -subcmd 'brdall' -src '3' -result 'false'\n").resultTrue);
    EXPECT_EQ(1, Meeting<MeetingDataRecord>("VMT -cmd 'swh' -subcmd 'brdVA' -src '3' -result 'true'\n").resultTrue);

    const auto& present = Meeting<MeetingDataRecord>(
        "VMT -cmd 'swh' -subcmd 'present' -src '3' -player '7' -amount '2' -present 'flowers'\n");
    EXPECT_EQ(7u, present.player);
    EXPECT_EQ(2, present.amount);
    EXPECT_STREQ("flowers", present.present);

    // An unknown sub-command is still passed on, even without -src, whereas an unknown -cmd is
    // dropped, as the last test shows.
    const auto& other = Meeting<MeetingDataRecord>("VMT -cmd 'swh' -subcmd 'ping' -mtid '5'\n");
    EXPECT_STREQ("ping", other.subcmd);
    EXPECT_EQ(5u, other.head.mtid);

    // Each of these lacks a part that the accepted messages above carry, such as the sub-command,
    // the lengths, the content, the sender or the result.
    for (const char* msg : {"VMT -cmd 'swh' -src '3'\n",
                            "VMT -cmd 'swh' -subcmd 'video' -src '3' -serial '9' -iskey '1' -subcmd 'F'\n",
                            "VMT -cmd 'swh' -subcmd 'msg' -src '3'\n", "VMT -cmd 'swh' -subcmd 'msg' -content 'x'\n",
                            "VMT -cmd 'swh' -subcmd 'wbd' -src '3' -offlen '0' -subcmd 'W'\n",
                            "VMT -cmd 'swh' -subcmd 'brdscrn' -src '3'\n", "VMT -cmd 'swh' -subcmd 'present' -src '3'\n"})
        ExpectDropped(msg);
}

// Covers the member list and the notices that someone joined or left, which use two different
// record types.
TEST_F(MeetingNotices, MembersAndJoins)
{
    const auto& member = Meeting<MeetingMemberRecord>("VMT -cmd 'list' -mtid '5' -uid '20002' -iscmpere 'yes' "
                                                      "-inip '192.168.1.2' -disport '4000'\n");
    EXPECT_STREQ("list", member.head.cmd);
    EXPECT_EQ(20002u, member.uid);
    EXPECT_EQ(1, member.isCompere);
    // Only -inip was sent, so the missing outer address is filled in as "0" and not left empty.
    EXPECT_STREQ("0", member.exip);
    EXPECT_STREQ("192.168.1.2", member.inip);
    EXPECT_EQ(4000u, member.disport);
    ExpectDropped("VMT -cmd 'list' -mtid '5' -uid '20002'\n");

    const auto& join = Meeting<MeetingJoinRecord>("VMT -cmd 'brd' -mtid '5' -uid '20002' -subcmd 'join' "
                                                  "-iscmpere 'no' -inip '10.0.0.2'\n");
    EXPECT_STREQ("brd", join.head.cmd);
    EXPECT_STREQ("join", join.subcmd);
    EXPECT_EQ(0, join.isCompere);
    EXPECT_STREQ("0", join.exip);
    EXPECT_STREQ("10.0.0.2", join.inip);

    const auto& quit = Meeting<MeetingJoinRecord>("VMT -cmd 'brd' -mtid '5' -uid '20002' -subcmd 'quit' "
                                                  "-iscmpere 'yes' -exip '1.2.3.4'\n");
    EXPECT_STREQ("quit", quit.subcmd);
    // For a quit only the member matters: the -iscmpere 'yes' and -exip in the message are
    // ignored, so these fields stay 0 and empty.
    EXPECT_EQ(0, quit.isCompere);
    EXPECT_STREQ("", quit.exip);
    // A join needs more than the uid, while a quit gets by without addresses but not without the
    // uid.
    ExpectDropped("VMT -cmd 'brd' -mtid '5' -uid '20002' -subcmd 'join'\n");
    ExpectDropped("VMT -cmd 'brd' -mtid '5' -subcmd 'quit'\n");
}

// One record type covers an application and its answer. The uid is always the applicant's or
// addressee's as sent: it comes from -src in a request and from -dst in an answer.
TEST_F(MeetingNotices, ApplicationsInBothDirections)
{
    const auto& request = Meeting<MeetingApplyRecord>("VMT -cmd 'apply' -mtid '5' -src '20002' -request 'go' "
                                                      "-mcuip '1.2.3.4' -mcuport '9000' -vport '9001'\n");
    EXPECT_STREQ("apply", request.head.cmd);
    EXPECT_EQ(20002u, request.uid);
    EXPECT_EQ(1, request.isRequest);
    EXPECT_EQ(0, request.resultOk);
    EXPECT_STREQ("1.2.3.4", request.mcuip);
    EXPECT_EQ(9000, request.mcuport);
    EXPECT_EQ(9001, request.vport);

    const auto& answer = Meeting<MeetingApplyRecord>("VMT -cmd 'apply' -mtid '5' -dst '10001' -result 'ok'\n");
    EXPECT_EQ(10001u, answer.uid);
    EXPECT_EQ(0, answer.isRequest);
    EXPECT_EQ(1, answer.resultOk);
    EXPECT_EQ(0, Meeting<MeetingApplyRecord>("VMT -cmd 'apply' -mtid '5' -dst '1' -result 'no'\n").resultOk);

    // Of the request words tried here only 'go' is accepted. A message also needs its sender,
    // either a request or a result, and the conference id.
    ExpectDropped("VMT -cmd 'apply' -mtid '5' -src '20002' -request 'stop'\n");
    ExpectDropped("VMT -cmd 'apply' -mtid '5' -request 'go'\n");
    ExpectDropped("VMT -cmd 'apply' -mtid '5' -src '20002'\n");
    ExpectDropped("VMT -cmd 'apply' -src '20002' -request 'go'\n");
}

TEST_F(MeetingNotices, LeaveAndInviteOnlyForTheSignedInUser)
{
    // The -uid names the person concerned, so a removal is reported only when it is the signed-in
    // user's.
    EXPECT_EQ(5u, Meeting<MeetingLeaveRecord>("VMT -cmd 'dele' -mtid '5' -uid '10001'\n").head.mtid);
    ExpectDropped("VMT -cmd 'dele' -mtid '5' -uid '20002'\n");

    const auto& invite = Meeting<MeetingInviteRecord>(
        "VMT -cmd 'invite' -mtid '5' -uid '10001' -title 'Weekly' -compere '20002' -request 'go' -note 'come' "
        "-mcuip '1.2.3.4' -mcuport '9000' -vport '9001'\n");
    EXPECT_STREQ("invite", invite.head.cmd);
    EXPECT_EQ(20002u, invite.compere);
    EXPECT_STREQ("Weekly", invite.title);
    EXPECT_STREQ("come", invite.note);
    EXPECT_STREQ("1.2.3.4", invite.mcuip);
    EXPECT_EQ(9000, invite.mcuport);
    EXPECT_EQ(9001, invite.vport);
    // Invitations follow the same rule for -uid, and the second message shows that one without
    // -request is dropped even for the right user.
    ExpectDropped("VMT -cmd 'invite' -mtid '5' -uid '20002' -title 't' -compere '2' -request 'go' -note 'n'\n");
    ExpectDropped("VMT -cmd 'invite' -mtid '5' -uid '10001' -title 't' -compere '2' -note 'n'\n");
}

TEST_F(MeetingNotices, BulletinExtendAndUnknown)
{
    const auto& bulletin = Meeting<MeetingBulletinRecord>(
        "VMT -cmd 'bulletin' -mtid '5' -subcmd 'brd' -type 'txt' -content 'agenda'\n");
    EXPECT_STREQ("bulletin", bulletin.head.cmd);
    EXPECT_STREQ("brd", bulletin.subcmd);
    EXPECT_STREQ("txt", bulletin.type);
    EXPECT_STREQ("agenda", bulletin.content);
    ExpectDropped("VMT -cmd 'bulletin' -mtid '5' -subcmd 'brd' -type 'txt'\n");

    // Builds a message longer than the record keeps. The start has 47 characters, each of the four
    // paddings adds 409, and the newline makes 1684, while only the first 1024 are kept in
    // message.
    std::string longMsg = "VMT -cmd 'extend' -mtid '5' -adsweb1 'http://a'";
    for (int i = 0; i < 4; ++i)
        longMsg += " -pad" + std::to_string(i) + " '" + std::string(400, 'p') + "'";
    longMsg += "\n";
    const auto& extend = Meeting<MeetingExtendRecord>(longMsg);
    EXPECT_STREQ("extend", extend.head.cmd);
    EXPECT_EQ(longMsg.substr(0, 1024), extend.message);
    EXPECT_STREQ("http://a", extend.adsweb1);
    // An address that was not sent is empty, and the extend notice still arrives.
    EXPECT_STREQ("", extend.adsweb2);
    ExpectDropped("VMT -cmd 'extend' -adsweb1 'a'\n");

    // An unknown command and a missing one are both dropped without an event.
    ExpectDropped("VMT -cmd 'echo' -tid 'echo'\n");
    ExpectDropped("VMT -mtid '5'\n");
    // Without a conference connection a cipher answer changes nothing.
    ExpectDropped("VMT -tid 't' -cmd 'pro' -subcmd 'trspt' -enc 'tea' -random 'r'\n");
}

} // namespace
