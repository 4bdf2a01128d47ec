/*
 * Pins down what the manager sends for a request and what it keeps afterwards. A fixture starts it
 * as user 10001 with one listed group, 7/5. The tests call the Send methods and compare the text
 * collected by the host window with the expected fields. The request's tid then leads to the
 * pending record, which holds the command, the condition or content and the sending tick. Group
 * messages are also checked in the group's own list of sent messages, and refused ones must leave
 * no trace there.
 */
#include "GroupTestSupport.h"

using namespace grouptest;

namespace {

constexpr std::uint32_t kOwn = 10001;
constexpr std::uint32_t kOther = 20002;

class RequestTextTest : public ManagerTest {
protected:
    void SetUp() override
    {
        Start(kOwn);
        // Group messages need a listed group: SendGroupMessage answers 0 for 8/5 further down,
        // where nothing was added.
        manager.AddCluster(Group(7, 5, kOwn));
    }
};

TEST_F(RequestTextTest, EveryRequestCarriesItsFieldsInOrderAndWaitsForItsAnswer)
{
    const HWND asking = host.hwnd();
    struct Case {
        // Wrapped in a lambda so that the call runs inside the loop, one request per case; plain
        // calls here would send all of them while the table is being built.
        std::function<int()> send;
        std::string text; // after "tid"
        // The command alone, without condition or subcommand: all three "qry" rows share one
        // value, and so do appoint, depose and list.
        const char* pendingCmd;
    } cases[] = {
        {[&] { return manager.SendCreate("T", "N", "B", 50, 1, 0, "pw"); },
         "-cmd 'create' -title 'T' -note 'N' -bulletin 'B' -max '50' -security '1' -power '0' -passwd 'pw'\n",
         "create"},
        {[&] { return manager.SendModify(7, 5, "T", "N", "B", 60, 2, 0, ""); },
         "-cmd 'modify' -majorid '7' -minorid '5' -title 'T' -note 'N' -bulletin 'B' -max '60' -security '2' "
         "-power '0' -passwd ''\n",
         "modify"},
        {[&] { return manager.SendDestroy(7, 5); }, "-cmd 'destroy' -majorid '7' -minorid '5'\n", "destroy"},
        {[&] { return manager.SendQueryGroup(7, 5, asking, nullptr); },
         "-cmd 'qry' -cond 'cltid' -majorid '7' -minorid '5'\n", "qry"},
        {[&] { return manager.SendKeywordQuery("garment", asking, nullptr); },
         "-cmd 'qry' -cond 'keyword' -keyword 'garment'\n", "qry"},
        {[&] { return manager.SendGroupsOfUserQuery(kOther, asking, nullptr); },
         "-cmd 'qry' -cond 'cltofuid' -cltuid '20002'\n", "qry"},
        {[&] { return manager.SendInvite(7, 5, kOther, "come", nullptr, asking); },
         "-cmd 'invite' -majorid '7' -minorid '5' -dst '20002' -content 'come'\n", "invite"},
        {[&] { return manager.SendAccess(7, 5, asking); },
         "-cmd 'access' -src '10001' -majorid '7' -minorid '5' -request 'go'\n", "access"},
        {[&] { return manager.SendApply(7, 5, 1, "let me in"); },
         "-cmd 'apply' -src '10001' -majorid '7' -minorid '5' -type 'html' -content 'let me in' -request 'go'\n",
         "apply"},
        {[&] { return manager.SendAccept(7, 5, kOther, "yes", asking, nullptr); },
         "-cmd 'accept' -majorid '7' -minorid '5' -uid '20002' -result 'yes'\n", "accept"},
        {[&] { return manager.SendJoin(7, 5, asking); }, "-cmd 'join' -src '10001' -majorid '7' -minorid '5'\n",
         "join"},
        {[&] { return manager.SendQuit(7, 5, kOwn); }, "-cmd 'quit' -src '10001' -majorid '7' -minorid '5'\n", "quit"},
        {[&] { return manager.SendDelete(7, 5, kOther); }, "-cmd 'delete' -uid '20002' -majorid '7' -minorid '5'\n",
         "delete"},
        {[&] { return manager.SendMemberQuery(7, 5); }, "-cmd 'member' -majorid '7' -minorid '5'\n", "member"},
        {[&] { return manager.SendOnlineQuery(7, 5); }, "-cmd 'online' -majorid '7' -minorid '5'\n", "online"},
        {[&] { return manager.SendAppoint(7, 5, kOther); },
         "-cmd 'vicemanager' -subcmd 'appoint' -majorid '7' -minorid '5' -uid '20002'\n", "vicemanager"},
        {[&] { return manager.SendDepose(7, 5, kOther); },
         "-cmd 'vicemanager' -subcmd 'depose' -majorid '7' -minorid '5' -uid '20002'\n", "vicemanager"},
        {[&] { return manager.SendViceManagerList(7, 5); },
         "-cmd 'vicemanager' -subcmd 'list' -majorid '7' -minorid '5'\n", "vicemanager"},
        {[&] { return manager.SendInfoRequest(7, 5, kOther, asking); }, "INF", "info"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // With earlier events gone, the request at index 0 below is the one this case sent.
        host.events.clear();
        // Moves the tick on between cases, so that a sentTick left from an earlier request would
        // not pass the comparison at the end of the loop.
        clock.Advance(10);
        ASSERT_EQ(c.send(), 1);
        const std::string tid = LastTid();
        const std::string sent = host.Sent().at(0);
        // "INF" is a marker and not an expected text: the details request starts with INF where
        // the others start with CLT, and carries no "-cmd". Its pending record still gets a
        // command, "info".
        if (c.text == "INF")
            EXPECT_EQ(sent, "INF -tid '" + tid + "' -uid '20002'\n") << "only tid and uid";
        else
            EXPECT_EQ(sent, "CLT -tid '" + tid + "' " + c.text);
        const ClusterPacket* pending = manager.FindPendingRequest(tid.c_str());
        ASSERT_NE(pending, nullptr);
        EXPECT_STREQ(pending->cmd, c.pendingCmd);
        EXPECT_EQ(pending->sentTick, GetTickCount()) << "every request ages from its sending";
    }
    // No answer has arrived, so the last request is still pending after the loop.
    EXPECT_STREQ(manager.FindPendingRequest(LastTid().c_str())->cmd, "info");
}

TEST_F(RequestTextTest, TheTidBufferGetsTheTidBeforeTheHostSeesTheRequest)
{
    // Starts zeroed: if the tid were written only after the host had been told, the handler below
    // would copy an empty string and the comparison would fail.
    char tid[21] = {};
    std::string seen;
    // Runs while SendKeywordQuery is still at work, so it catches what the buffer holds at that
    // very moment.
    host.onEvent = [&](const HostWindow::Event&) { seen = tid; };
    ASSERT_EQ(manager.SendKeywordQuery("x", 0, tid), 1);
    EXPECT_EQ(seen, LastTid());
    EXPECT_STREQ(manager.FindPendingRequest(tid)->cond, "x") << "the record keeps the words as its condition";
}

TEST_F(RequestTextTest, GroupMessagesNameTheirPicturesAndTheServerOnlyWhenThereIsOne)
{
    const char* names[12] = {"p1.gif", "p2.gif", "p3.gif", "p4.gif", "p5.gif", "p6.gif",
                             "p7.gif", "p8.gif", "p9.gif", "p10.gif", "p11.gif", "p12.gif"};
    // Positions count from 0 but the field names from 1: the twelfth picture travels as "-img12
    // 'p12.gif' -img12pos '11'".
    const int positions[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // With a picture count of 0 the name and position arrays may be null, and the server address
    // stays out of the text although one is given.
    ASSERT_EQ(manager.SendGroupMessage(7, 5, 0, "2026-12-14 18:00:00", "hi", 0, "127.0.0.1", 4000, nullptr, nullptr,
                                       "hi"),
              1);
    EXPECT_EQ(host.Sent().back(), "CLT -tid '" + LastTid()
                                      + "' -cmd 'msg' -src '10001' -majorid '7' -minorid '5' -type 'txt' "
                                        "-timenow '2026-12-14 18:00:00' -content 'hi'\n");
    // The short address drops only the server fields; both pictures are still named, the second
    // one closing the line.
    ASSERT_EQ(manager.SendGroupMessage(7, 5, 1, "t", "x", 2, "1.2", 4000, names, positions, "x"), 1);
    EXPECT_EQ(host.Sent().back().find("imgip"), std::string::npos) << "an address of 3 characters is no server";
    EXPECT_NE(host.Sent().back().find("-img2 'p2.gif' -img2pos '1'\n"), std::string::npos);

    ASSERT_EQ(manager.SendGroupMessage(7, 5, 1, "t", "x", 12, "127.0.0.1", 4000, names, positions, "x"), 1);
    const std::string text = host.Sent().back();
    std::string expected = "-imgip '127.0.0.1' -imgport '4000'";
    for (int i = 1; i <= 12; ++i)
        expected += " -img" + std::to_string(i) + " 'p" + std::to_string(i) + ".gif' -img" + std::to_string(i)
            + "pos '" + std::to_string(i - 1) + "'";
    EXPECT_NE(text.find("-content 'x' " + expected + "\n"), std::string::npos) << text;

    const ClusterRecord* group = manager.FindCluster(7, 5);
    // One record for each of the three messages sent so far, in sending order, so back() is the
    // one with twelve pictures.
    ASSERT_EQ(group->sentMessages.size(), 3u);
    const ClusterMessageRecord* last = group->sentMessages.back();
    EXPECT_EQ(last->pictureCount, 12);
    EXPECT_STREQ(last->pictures[11].fileName, "p12.gif");
    // The record keeps the complete request line, closing newline included, and not just the
    // content.
    EXPECT_EQ(last->messageText, text);
    EXPECT_EQ(last->sender, kOwn);
    EXPECT_EQ(last->picturesRequested, 0);
    EXPECT_STREQ(last->tid, LastTid().c_str());
    EXPECT_EQ(manager.SendGroupMessage(8, 5, 0, "t", "x", 0, "", 0, nullptr, nullptr, "x"), 0)
        << "a group that is not listed";
}

TEST_F(RequestTextTest, AContentOfAnyLengthTheWindowSendsTravelsWholeAndALongerOneIsNotSent)
{
    // 639 characters is the longest content accepted; one more is refused as a whole and not cut.
    // The accepted one must come out unshortened in three places: the sent line, the pending
    // record and the group's message record.
    const std::string longest(639, 'w');
    ASSERT_EQ(manager.SendGroupMessage(7, 5, 0, "t", longest.c_str(), 0, "", 0, nullptr, nullptr, "w"), 1);
    EXPECT_EQ(FieldOf(host.Sent().back(), "content"), longest);
    EXPECT_EQ(manager.FindPendingRequest(LastTid().c_str())->content, longest);
    EXPECT_EQ(manager.FindCluster(7, 5)->sentMessages.back()->content, longest);
    // Counted before the refused call, which must neither reach the host nor add a second record
    // to the group.
    const std::size_t sent = host.Sent().size();
    const std::string tooLong(640, 'w');
    EXPECT_EQ(manager.SendGroupMessage(7, 5, 0, "t", tooLong.c_str(), 0, "", 0, nullptr, nullptr, "w"), 0);
    EXPECT_EQ(host.Sent().size(), sent);
    EXPECT_EQ(manager.FindCluster(7, 5)->sentMessages.size(), 1u);
}

} // namespace
