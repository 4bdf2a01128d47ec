/*
 * Feeds hand-written server messages to the handlers for chat text, call memos, broadcasts,
 * advertisements, peer addresses and group packets, and checks the records they raise. A handler
 * parses the text, fills a record and raises an event; Owner::Keep copies that record into a
 * member, where the test compares it field by field. An accepted message returns 1, a dropped one
 * returns 0 and raises no event. The receiving user is 10002 throughout, so a message with another
 * -dst counts as somebody else's. Because owner keeps its members between calls within one test,
 * loops reset a pointer before they use it as proof that an event came.
 */
#include "ClusterPacket.h"
#include "CommandMessage.h"
#include "MessageReplies.h"
#include "ServerEvents.h"
#include "ServerLoopback.h"
#include "ServerOwner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps a copy of the record of every kind of event these handlers raise.
class Owner : public loopback::EventOwner {
public:
    // Null means that no such event has arrived since the start of the test or the last reset, so
    // the tests assert the pointer before they read through it.
    std::unique_ptr<ChatMessageRecord> chat;
    std::unique_ptr<CallMemoRecord> memo;
    std::unique_ptr<NoticeTextRecord> notice;
    // Held by value, unlike the others: it cannot show whether an event arrived, so the tests rely
    // on the handler's return value instead.
    PeerAddressRecord peer;
    std::unique_ptr<ClusterPacketBlock> cluster;

protected:
    // The code tells what type p really points to, so each cast must match the record its handler
    // raises. The record is copied because the tests read it after the handler has returned. A
    // later event of the same kind replaces the earlier copy.
    void Keep(UINT code, const void* p) override
    {
        switch (code) {
        case SRVMSG_TEXT_MESSAGE:
            chat = std::make_unique<ChatMessageRecord>(*static_cast<const ChatMessageRecord*>(p));
            break;
        case SRVMSG_CALL_MEMO:
            memo = std::make_unique<CallMemoRecord>(*static_cast<const CallMemoRecord*>(p));
            break;
        // Both kinds carry the same record type and share one slot, so the second to arrive
        // overwrites the first. Which of them came can be told from owner.codes.
        case SRVMSG_BROADCAST:
        case SRVMSG_ADS:
            notice = std::make_unique<NoticeTextRecord>(*static_cast<const NoticeTextRecord*>(p));
            break;
        case SRVMSG_PEER_ADDRESS:
            peer = *static_cast<const PeerAddressRecord*>(p);
            break;
        case SRVMSG_CLUSTER:
            cluster = std::make_unique<ClusterPacketBlock>(*static_cast<const ClusterPacketBlock*>(p));
            break;
        default:
            break;
        }
    }
};

using MessageReplies = loopback::HandlerTest<Owner>;

// Carries each field that the chat record is checked for, with a content that itself contains a
// tag, and two complete pairs of picture name and position. The -dst is the receiving user's own
// number, without which the message would be dropped.
const char kMsg[] = "MSG -tid 'msg_00010002_00007' -type 'html' -src '10001' -dst '10002' -timenow '20261214070000' "
                    "-content 'hi <img>' -imgip '127.0.0.1' -imgport '8000' -img1 'a.gif' -img1pos '3' "
                    "-img2 'b.jpg' -img2pos '9'\n";

TEST_F(MessageReplies, ChatTextFillsItsRecord)
{
    ASSERT_EQ(1, HandleMsg(kMsg));
    ASSERT_TRUE(owner.chat);
    const ChatMessageRecord& r = *owner.chat;
    EXPECT_EQ(10001u, r.src);
    EXPECT_STREQ("html", r.type);
    EXPECT_STREQ("msg_00010002_00007", r.tid);
    EXPECT_STREQ("20261214070000", r.timenow);
    EXPECT_STREQ("hi <img>", r.content);
    // The record holds the raw text next to the parsed fields, with its quotes and final line feed
    // unchanged.
    EXPECT_STREQ(kMsg, r.message);
    EXPECT_STREQ("127.0.0.1", r.imgip);
    EXPECT_EQ(8000, r.imgport);
    ASSERT_EQ(2, r.pictureCount);
    EXPECT_STREQ("a.gif", r.pictureName[0]);
    EXPECT_EQ(3, r.picturePos[0]);
    EXPECT_STREQ("b.jpg", r.pictureName[1]);
    EXPECT_EQ(9, r.picturePos[1]);
}

TEST_F(MessageReplies, ChatPicturesEndAtTheFirstMissingKey)
{
    // A complete message without pictures; the cases append their picture keys and the line feed
    // that ends the message.
    const std::string head = "MSG -tid 't' -type 'html' -src '1' -dst '10002' -timenow 'n' -content 'c'";
    std::string thirteen = head;
    // Thirteen complete pairs, one more than the record takes: the case below expects a count of
    // 12 and the names p1 to p12, so the thirteenth is left out without the message being refused.
    for (int n = 1; n <= 13; ++n)
        thirteen += " -img" + std::to_string(n) + " 'p" + std::to_string(n) + "' -img" + std::to_string(n) + "pos '" +
                    std::to_string(n) + "'";
    thirteen += "\n";

    // The count and the stored names are checked apart because they can differ. With -img2 'p2'
    // but no -img2pos, the name p2 is already in the record while the count stays 1. Without -img1
    // the count is 0, although picture 2 is complete. A position that is no number, 'x', still
    // counts, and so does a name that comes out empty, as '..' does.
    struct Case {
        std::string msg;
        int count;
        std::vector<std::string> names; // the first names of the record
    } cases[] = {
        {head + " -img1 'p1' -img1pos '1' -img2 'p2'\n", 1, {"p1", "p2", ""}},
        {head + " -img1pos '1' -img2 'p2' -img2pos '2'\n", 0, {"", ""}},
        {head + " -img1 'p1' -img1pos 'x'\n", 1, {"p1", ""}},
        {thirteen, 12, {"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "p10", "p11", "p12"}},
        // A name that is a path keeps only its last part, so no picture path can leave its folder.
        {head + " -img1 '..\\..\\evil.gif' -img1pos '1' -img2 '/etc/x' -img2pos '2' -img3 '..' -img3pos '3'\n", 3,
         {"evil.gif", "x", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        // Drops the record of the previous case, so that the assertion after the call proves that
        // this message raised its own event.
        owner.chat.reset();
        ASSERT_EQ(1, HandleMsg(c.msg.c_str()));
        ASSERT_TRUE(owner.chat);
        EXPECT_EQ(c.count, owner.chat->pictureCount);
        // The entry after the last expected name is usually listed as an empty string, which shows
        // that nothing was written beyond it.
        for (std::size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(c.names[i], owner.chat->pictureName[i]) << "picture " << i + 1;
    }
}

// A message of the largest size, with every field filled: what is stored is the message as it came.
std::string LargestMessage(const std::string& head)
{
    // Works in two stages: whole fields until at least 9593 bytes are reached, then one field cut
    // to the exact rest. A filler field adds 637 bytes, or 638 once n has two digits, so the loop
    // leaves at most 9592 + 638 = 10230 bytes when it starts from a short head.
    std::string msg = head;
    for (int n = 1; msg.size() < 9593; ++n)
        msg += " -f" + std::to_string(n) + " '" + std::string(630, 'v') + "'";
    msg += " -x '";
    // The 2 stands for the closing quote and the line feed added below, which bring the total to
    // exactly CMD_MSG_MAX_LEN. The subtraction is unsigned, so a text already longer than
    // CMD_MSG_MAX_LEN - 2 would make it wrap to a huge count.
    msg += std::string(CMD_MSG_MAX_LEN - msg.size() - 2, 'y');
    return msg + "'\n";
}

TEST_F(MessageReplies, TheWholeReceivedMessageIsKeptUpToItsLargestSize)
{
    std::string chatHead = "MSG -tid 't' -type 'html' -src '1' -dst '10002' -timenow 'n' -content 'c'";
    for (int n = 1; n <= CHAT_MESSAGE_MAX_PICTURES; ++n)
        chatHead += " -img" + std::to_string(n) + " 'p.gif'";
    const std::string chat = LargestMessage(chatHead);
    // Guards the helper itself: with a shorter message the comparison below would pass without
    // having tried the limit.
    ASSERT_EQ(static_cast<std::size_t>(CMD_MSG_MAX_LEN), chat.size());
    ASSERT_EQ(1, HandleMsg(chat.c_str()));
    ASSERT_TRUE(owner.chat);
    // Compares the whole text up to its terminator, so the record's buffer must hold
    // CMD_MSG_MAX_LEN bytes and the ending zero. One byte less would show here as a cut message.
    EXPECT_EQ(chat, owner.chat->message);

    const std::string memo = LargestMessage("CAL -tid 'c' -type 'html' -src '1' -dst '10002' -timenow 'n' "
                                            "-subject 's' -content 'c'");
    ASSERT_EQ(1, HandleCal(memo.c_str()));
    ASSERT_TRUE(owner.memo);
    EXPECT_EQ(memo, owner.memo->message);

    const std::string notice = LargestMessage("BRD -tid 'b' -type 'txt' -content 'c'");
    ASSERT_EQ(1, HandleBrd(notice.c_str()));
    ASSERT_TRUE(owner.notice);
    EXPECT_EQ(notice, owner.notice->message);
}

TEST_F(MessageReplies, MessagesMissingARequiredFieldOrForSomeoneElseRaiseNothing)
{
    // Each entry is wrong in a single respect: one required field is missing, or -dst is 10003
    // instead of 10002. Any other defect in an entry would hide whether the check it is meant for
    // still works. An advertisement needs a content, a peer address needs a -dst and a group
    // packet needs a -cmd.
    const char* dropped[] = {
        "MSG -type 'txt' -src '1' -dst '10002' -timenow 'n' -content 'c'\n",
        "MSG -tid 't' -type 'txt' -dst '10002' -timenow 'n' -content 'c'\n",
        "MSG -tid 't' -type 'txt' -src '1' -timenow 'n' -content 'c'\n",
        "MSG -tid 't' -type 'txt' -src '1' -dst '10003' -timenow 'n' -content 'c'\n",
        "MSG -tid 't' -type 'txt' -src '1' -dst '10002' -content 'c'\n",
        "MSG -tid 't' -src '1' -dst '10002' -timenow 'n' -content 'c'\n",
        "MSG -tid 't' -type 'txt' -src '1' -dst '10002' -timenow 'n'\n",
        "CAL -src '1' -dst '10002' -timenow 'n' -type 'html' -content 'c' -subject 's'\n",
        "CAL -tid 't' -dst '10002' -timenow 'n' -type 'html' -content 'c' -subject 's'\n",
        "CAL -tid 't' -src '1' -dst '10003' -timenow 'n' -type 'html' -content 'c' -subject 's'\n",
        "CAL -tid 't' -src '1' -dst '10002' -type 'html' -content 'c' -subject 's'\n",
        "CAL -tid 't' -src '1' -dst '10002' -timenow 'n' -content 'c' -subject 's'\n",
        "CAL -tid 't' -src '1' -dst '10002' -timenow 'n' -type 'html' -subject 's'\n",
        "CAL -tid 't' -src '1' -dst '10002' -timenow 'n' -type 'html' -content 'c'\n",
        "BRD -type 'txt' -content 'c'\n",
        "BRD -tid 't' -content 'c'\n",
        "ADS -tid 't' -type 'txt'\n",
        "PTP -src '1' -dst '10003' -exip '1.2.3.4'\n",
        "PTP -src '1' -exip '1.2.3.4'\n",
        "CLT -tid 't' -majorid '1'\n",
    };
    for (const char* msg : dropped) {
        SCOPED_TRACE(msg);
        // The capture must start before the dispatch and be collected in the same pass, so that
        // the output belongs to this one message.
        testing::internal::CaptureStdout();
        // The list mixes message kinds, so the dispatch table picks the handler rather than the
        // test.
        EXPECT_EQ(0, loopback::DispatchByTable(msg));
        const std::string out = testing::internal::GetCapturedStdout();
        // Only a memo without tid says so.
        EXPECT_EQ(std::strncmp(msg, "CAL", 3) == 0 && !std::strstr(msg, "-tid") ? "tid error, maybe server busy!\n" : "", out);
    }
    // One check after the loop is enough, since the codes of all events add up in this list: a
    // single one raised by any entry would still be there.
    EXPECT_TRUE(owner.codes.empty());
}

// Covers the optional -request and -callid as well as the required fields; the list of dropped
// memos above shows which ones are required.
TEST_F(MessageReplies, CallMemoFillsItsRecord)
{
    const char msg[] = "CAL -tid 'cal_00000005' -type 'html' -src '10001' -dst '10002' -timenow '20261214' "
                       "-request 'back' -callid 'c9' -subject 'subj' -content 'body'\n";
    ASSERT_EQ(1, HandleCal(msg));
    ASSERT_TRUE(owner.memo);
    EXPECT_EQ(10001u, owner.memo->src);
    EXPECT_STREQ("html", owner.memo->type);
    EXPECT_STREQ("20261214", owner.memo->timenow);
    EXPECT_STREQ("back", owner.memo->request);
    EXPECT_STREQ("c9", owner.memo->callid);
    EXPECT_STREQ("subj", owner.memo->subject);
    EXPECT_STREQ("body", owner.memo->content);
    EXPECT_STREQ(msg, owner.memo->message);
}

TEST_F(MessageReplies, BroadcastAndAdvertisementDifferOnlyInTheirCode)
{
    const char brd[] = "BRD -tid 'b1' -type 'html' -content 'news' -src '7' -timenow 'n'\n";
    std::string ads = brd;
    // Replaces three letters by three, so the two messages are equal in length and in everything
    // behind the first word.
    ads.replace(0, 3, "ADS");

    ASSERT_EQ(1, HandleBrd(brd));
    ASSERT_TRUE(owner.notice);
    // Needs a copy of its own, because the advertisement handled next replaces owner.notice.
    const NoticeTextRecord fromBrd = *owner.notice;
    ASSERT_EQ(1, HandleAds(ads.c_str()));
    ASSERT_EQ((std::vector<UINT>{SRVMSG_BROADCAST, SRVMSG_ADS}), owner.codes);

    EXPECT_STREQ("html", fromBrd.type);
    EXPECT_STREQ("news", fromBrd.content);
    EXPECT_STREQ(brd, fromBrd.message);
    // The message does carry -src '7', -tid 'b1' and -timenow 'n', yet the record leaves these
    // three at zero or empty. The tid is required for acceptance all the same.
    EXPECT_EQ(0u, fromBrd.src);
    EXPECT_STREQ("", fromBrd.tid);
    EXPECT_STREQ("", fromBrd.timenow);
    NoticeTextRecord fromAds = *owner.notice;
    EXPECT_STREQ(ads.c_str(), fromAds.message);
    // The raw texts differ in their first word, so they are made equal before the records are
    // compared as bytes. That comparison also covers what lies behind the end of each string, so a
    // handler that left stale bytes there would fail.
    std::memcpy(fromAds.message, fromBrd.message, sizeof fromAds.message);
    EXPECT_EQ(0, std::memcmp(&fromBrd, &fromAds, sizeof fromAds));
}

// The ports are kept as text, unlike the image port of a chat message, which is a number.
TEST_F(MessageReplies, PeerAddressAnswer)
{
    ASSERT_EQ(1, HandlePtp("PTP -src '10001' -dst '10002' -inip '10.0.0.5' -inport '4000' -exip '61.1.2.3' "
                           "-export '5000' -result 'ok'\n"));
    EXPECT_EQ(10001u, owner.peer.src);
    EXPECT_STREQ("10.0.0.5", owner.peer.inip);
    EXPECT_STREQ("4000", owner.peer.inport);
    EXPECT_STREQ("61.1.2.3", owner.peer.exip);
    EXPECT_STREQ("5000", owner.peer.exPort);
    EXPECT_STREQ("ok", owner.peer.result);

    // An answer needs neither a sender nor addresses. The first answer had set src and exip, so
    // the zero and the empty string show that nothing of it stays in the second record.
    ASSERT_EQ(1, HandlePtp("PTP -dst '10002' -result 'none'\n"));
    EXPECT_EQ(0u, owner.peer.src);
    EXPECT_STREQ("", owner.peer.exip);
    EXPECT_STREQ("none", owner.peer.result);
}

TEST_F(MessageReplies, GroupPacketFillsThePacketAndKeepsTheText)
{
    // Gives -uid '5' next to -src '10001' so that the check of src shows which of the two wins.
    // The -majorid of 3000000000 is above 2147483647, the largest signed 32-bit number, so it
    // comes through whole only if it is read as unsigned.
    const char msg[] = "CLT -tid 'CLT_17' -cmd 'msg' -subcmd 'join' -majorid '3000000000' -minorid '2' -uid '5' "
                       "-src '10001' -dst '10002' -type 'html' -content 'hello' -timenow '2026-12-14 07:00:00' "
                       "-result 'yes' -request 'go' -status 'online' -ownerid '10009' -security '1' -cond 'list' "
                       "-title 'T' -note 'N' -bulletin 'B' -max '50' -nmember '7'\n";
    ASSERT_EQ(1, HandleClt(msg));
    ASSERT_TRUE(owner.cluster);
    const ClusterPacket& p = owner.cluster->packet;
    EXPECT_STREQ("CLT_17", p.tid);
    EXPECT_STREQ("msg", p.cmd);
    EXPECT_STREQ("join", p.subcmd);
    EXPECT_EQ(3000000000u, p.majorid);
    EXPECT_EQ(2u, p.minorid);
    EXPECT_EQ(10001u, p.src);
    EXPECT_EQ(10002u, p.dst);
    EXPECT_EQ(1, p.html);
    EXPECT_STREQ("hello", p.content);
    EXPECT_STREQ("2026-12-14 07:00:00", p.timenow);
    EXPECT_STREQ("yes", p.result);
    EXPECT_STREQ("go", p.request);
    EXPECT_STREQ("online", p.status);
    EXPECT_EQ(10009u, p.ownerid);
    EXPECT_EQ(1, p.security);
    EXPECT_STREQ("list", p.cond);
    EXPECT_STREQ("T", p.title);
    EXPECT_STREQ("N", p.note);
    EXPECT_STREQ("B", p.bulletin);
    EXPECT_EQ(50, p.max);
    EXPECT_EQ(7, p.nmember);
    EXPECT_STREQ(msg, owner.cluster->message);
    // What the message does not name stays zero.
    EXPECT_EQ(0, p.power);
    EXPECT_STREQ("", p.passwd);
    EXPECT_EQ(0u, p.sentTick);
    EXPECT_EQ(0u, p.askingWindow);

    // Shows two fallbacks. The sender is taken from -uid when -src is missing, giving 5, while
    // -src '6' beats -uid '5', and with neither it is 0. The html mark is 0 for a missing type or
    // 'txt', but 1 for 'html' and also for a type that is present and empty.
    struct Case {
        const char* msg;
        std::uint32_t src;
        std::int32_t html;
    } cases[] = {
        {"CLT -cmd 'online' -uid '5'\n", 5, 0},
        {"CLT -cmd 'online' -src '6' -uid '5'\n", 6, 0},
        {"CLT -cmd 'msg' -type 'txt'\n", 0, 0},
        {"CLT -cmd 'msg' -type 'html'\n", 0, 1},
        {"CLT -cmd 'msg' -type ''\n", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        ASSERT_EQ(1, HandleClt(c.msg));
        EXPECT_EQ(c.src, owner.cluster->packet.src);
        EXPECT_EQ(c.html, owner.cluster->packet.html);
        // None of these messages names a tid, so the CLT_17 of the packet handled earlier must not
        // show up again.
        EXPECT_STREQ("", owner.cluster->packet.tid);
    }
}

TEST_F(MessageReplies, GroupPacketTakesAContentOfAnyLengthTheCodecReadsAndRefusesOverlongFields)
{
    // 639 characters is the longest value used here that is still read back; the content has to
    // arrive without being cut.
    const std::string content(639, 'c');
    const std::string whole = "CLT -cmd 'msg' -content '" + content + "'\n";
    ASSERT_EQ(1, HandleClt(whole.c_str()));
    EXPECT_EQ(content, owner.cluster->packet.content);

    // The packet accepted above would otherwise still be there and make the check for no event
    // fail.
    owner.cluster.reset();
    // The three texts are 21, 65 and 33 characters long. Such a field makes the whole message fail
    // with 0 instead of being shortened to fit.
    const std::string longTid = "CLT -cmd 'msg' -tid '" + std::string(21, '1') + "'\n";
    const std::string longTitle = "CLT -cmd 'qry' -title '" + std::string(65, 't') + "'\n";
    const std::string longStatus = "CLT -cmd 'online' -status '" + std::string(33, 's') + "'\n";
    for (const std::string& msg : {longTid, longTitle, longStatus}) {
        SCOPED_TRACE(msg);
        EXPECT_EQ(0, HandleClt(msg.c_str()));
        EXPECT_FALSE(owner.cluster);
    }
    // The other side of the limit: a status of 32 characters is accepted where 33 was refused.
    const std::string fitting = "CLT -cmd 'online' -status '" + std::string(32, 's') + "'\n";
    EXPECT_EQ(1, HandleClt(fitting.c_str()));
}

} // namespace
