/*
 * Checks the list of file offers between two users, both the messages it sends and the peer
 * messages it takes in. Outgoing text lands in a fake transport and is read back field by field;
 * incoming text is built as a message line, parsed by the real reader and handed to the list.
 * Serials tie it all together: an offer, its answer and its cancel are matched by number alone.
 * The fixture's counter and fake engine supply the numbers, so the tests can name the exact ones
 * they expect.
 */
#include "ChatDlgTestSupport.h"
#include "NtFileMessage.h"
#include "SideTestFakes.h"

#include <gtest/gtest.h>

using chattest::Field;
using chattest::FakeTransport;
using sidetest::FakeTransfers;

namespace {

constexpr std::uint32_t kOwn = 10001;
constexpr std::uint32_t kPeer = 10002;

class FileRequestListTest : public ::testing::Test {
protected:
    // The counter is raised before it is returned, so the first serial is 701. The engine is
    // reached through a function that may return null, which stands for a user without a running
    // engine.
    CFileRequestList::Links MakeLinks(bool withEngine)
    {
        CFileRequestList::Links links;
        links.transport = &transport;
        links.ownUid = kOwn;
        links.peerUid = kPeer;
        links.nextSerial = [this] { return ++serial; };
        links.transfers = [this, withEngine]() -> IChatFileTransfers* { return withEngine ? &engine : nullptr; };
        return links;
    }

    // Needs at least one sent message, since back() on an empty vector is undefined.
    const std::string& Last() const { return transport.sent.back(); }

    FakeTransport transport;
    FakeTransfers engine;
    std::uint32_t serial = 700;
    // Declared last because its links point to the transport, the engine and the counter above.
    CFileRequestList list{MakeLinks(true)};
};

// The length is 2^32 + 1, which would turn into 1 if it passed through 32 bits anywhere. The
// serial 701 has to show up in three places: as the message number, as the offer's number and in
// the caller's variable.
TEST_F(FileRequestListTest, ALaunchRequestCarriesTheNextSerialAndA64BitLength)
{
    std::int32_t taken = 0;
    EXPECT_EQ(list.SendLaunchRequest("dir/big.iso", 4294967297LL, &taken), 1);
    EXPECT_EQ(taken, 701);
    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(Last().substr(0, 3), "SWH");
    EXPECT_EQ(Field(Last(), "tid"), "701");
    EXPECT_EQ(Field(Last(), "src"), "10001");
    EXPECT_EQ(Field(Last(), "dst"), "10002");
    EXPECT_EQ(Field(Last(), "cmd"), "NTFile");
    EXPECT_EQ(Field(Last(), "subcmd"), "launch");
    EXPECT_EQ(Field(Last(), "fname"), "big.iso") << "only the bare name leaves";
    EXPECT_EQ(Field(Last(), "sendsn"), "701");
    EXPECT_EQ(Field(Last(), "total"), "4294967297");
    EXPECT_EQ(Field(Last(), "version"), "v0.01");
    EXPECT_EQ(Field(Last(), "request"), "go");
}

// The number 41 cannot come from the fixture's counter, whose first value is 701; it is obtained
// through the engine. A refusal needs no transfer, so its number is just 1, and it replaces the 41
// left in the variable. The peer's own number goes back unchanged in "sendsn".
TEST_F(FileRequestListTest, AnAnswerTakesThePeersNumberOnlyForYes)
{
    std::int32_t own = 0;
    EXPECT_EQ(list.SendLaunchAnswer(4294967296LL, 33, &own, "yes"), 1);
    EXPECT_EQ(own, 41);
    EXPECT_EQ(Field(Last(), "sn"), "41");
    EXPECT_EQ(Field(Last(), "sendsn"), "33");
    // The offset is 2^32, which cut to 32 bits would be 0 and make the peer start again from the
    // beginning.
    EXPECT_EQ(Field(Last(), "offset"), "4294967296") << "a resume beyond 4 GB keeps its offset";
    EXPECT_EQ(Field(Last(), "result"), "yes");
    EXPECT_EQ(Field(Last(), "request"), "back");

    EXPECT_EQ(list.SendLaunchAnswer(0, 34, &own, "no"), 1);
    EXPECT_EQ(own, 1);
    EXPECT_EQ(Field(Last(), "sn"), "1");
}

// Even a "yes" is held back here, because the peer would start sending to a side that cannot
// receive. The result 0 tells the caller so.
TEST_F(FileRequestListTest, WithoutAnEngineNoAnswerGoesOut)
{
    CFileRequestList bare(MakeLinks(false));
    std::int32_t own = -5;
    EXPECT_EQ(bare.SendLaunchAnswer(0, 33, &own, "yes"), 0);
    EXPECT_TRUE(transport.sent.empty());
}

// Three entries bring only two messages: the own offers are cancelled in the order they were
// added, while the request received from the peer is dropped without a word. Both lists are empty
// afterwards.
TEST_F(FileRequestListTest, ClosingCancelsEveryOfferAsARequest)
{
    list.AddSendRequest("/home/a/one.txt", 5, 10, "one.txt");
    list.AddSendRequest("/home/a/two.txt", 6, 10, "two.txt");
    LaunchRequest asked;
    asked.sendSerial = 9;
    list.AddRecvRequest(asked, "a", "b");
    ASSERT_NE(list.FindSendRequest(6), nullptr);
    ASSERT_NE(list.FindRecvRequest(9), nullptr);

    list.CancelAll();
    ASSERT_EQ(transport.sent.size(), 2u);
    EXPECT_EQ(Field(transport.sent[0], "subcmd"), "cancel");
    EXPECT_EQ(Field(transport.sent[0], "sn"), "5");
    EXPECT_EQ(Field(transport.sent[0], "status"), "request");
    EXPECT_EQ(Field(transport.sent[1], "sn"), "6");
    EXPECT_EQ(list.SendCount(), 0u);
    EXPECT_EQ(list.RecvCount(), 0u);
}

// The name has 58 bytes in GBK: 40 letters, seven characters of two bytes each and ".txt". At most
// 51 may be kept, and since the two-byte characters begin at an even offset, a plain cut at 51
// would leave half of one.
TEST_F(FileRequestListTest, LongNamesAreCutOnWholeCharacters)
{
    const std::string name = chattest::Gbk(std::string(40, 'a').append("文件名很长很长.txt").c_str());
    list.AddSendRequest("/p", 1, 10, name.c_str());
    const SendFileRequest* offer = list.FindSendRequest(1);
    ASSERT_NE(offer, nullptr);
    const std::string kept = offer->name;
    EXPECT_LE(kept.size(), 51u);
    EXPECT_EQ(name.compare(0, kept.size(), kept), 0);
    // A broken character would turn into the replacement character, whose UTF-8 form begins with
    // EF. None of the characters in this name has that byte, so finding it means that one was
    // split.
    EXPECT_EQ(GbkToUtf8(kept).find('\xEF'), std::string::npos) << "no character is split";
}

// The peer's message with the fields given after its head, read as the connection reads it.
NtFileMessage Read(const std::string& fields)
{
    NtFileMessage message;
    const std::string text = "SWH -tid '5' -src '10002' -dst '10001' -cmd 'NTFile'" + fields + "\n";
    EXPECT_EQ(ReadNtFileMessage(text.c_str(), message), 1) << text;
    return message;
}

// A launch offer with its fixed fields; the name, serial and length are added by the caller, who
// can leave one out or spoil it.
NtFileMessage LaunchMessage(const char* extra)
{
    return Read(std::string(" -subcmd 'launch' -version 'v0.01' -request 'go'") + extra);
}

// A sound offer is only recorded and nothing goes back to the peer yet. The length 2^32 + 1 has to
// survive the parsing as well as it does the sending.
TEST_F(FileRequestListTest, SoundOffersAreRecordedWithTheirBareName)
{
    EXPECT_EQ(list.TakeLaunchRequest(LaunchMessage(" -fname 'plan.doc' -sendsn '5' -total '4294967297'"), "x", "y"), 1);
    const RecvFileRequest* asked = list.FindRecvRequest(5);
    ASSERT_NE(asked, nullptr);
    EXPECT_STREQ(asked->name, "plan.doc");
    EXPECT_EQ(asked->total, 4294967297LL);
    EXPECT_STREQ(asked->version, "v0.01");
    EXPECT_EQ(asked->flag, 1);
    EXPECT_EQ(asked->shownName, QStringLiteral("plan.doc"));
    EXPECT_TRUE(transport.sent.empty());

    const std::string chinese = chattest::Gbk("会议纪要.txt");
    EXPECT_EQ(
        list.TakeLaunchRequest(LaunchMessage((" -fname '" + chinese + "' -sendsn '6' -total '12'").c_str()), "x", "y"),
        1);
    // The name is kept twice: as GBK bytes in the record and as Unicode text for display.
    asked = list.FindRecvRequest(6);
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->name, chinese) << "the record keeps the GBK bytes";
    EXPECT_EQ(asked->shownName, QStringLiteral("会议纪要.txt"));
}

// A cancel has to name the offer it refuses, so one without a readable serial is dropped in
// silence, and "x7" must not be read as 7. With a serial, a negative, missing or partly numeric
// length is refused, and "12kb" does not count as 12.
TEST_F(FileRequestListTest, BadOffersAreRefusedWithACancel)
{
    struct BadCase {
        const char* fields;
        bool cancelled;
    };
    const BadCase cases[] = {
        {" -fname 'plan.doc' -total '10'", false},                  // no serial to answer
        {" -fname 'plan.doc' -sendsn 'x7' -total '10'", false},
        {" -fname 'plan.doc' -sendsn '7' -total '-1'", true},
        {" -fname 'plan.doc' -sendsn '7' -total '12kb'", true},
        {" -fname 'plan.doc' -sendsn '7'", true},
        {" -fname '../../etc/passwd' -sendsn '7' -total '10'", true},
        {" -fname 'a\\b.txt' -sendsn '7' -total '10'", true},
        {" -fname '' -sendsn '7' -total '10'", true},
    };
    for (const BadCase& c : cases) {
        transport.sent.clear();
        EXPECT_EQ(list.TakeLaunchRequest(LaunchMessage(c.fields), "x", "y"), 0) << c.fields;
        ASSERT_EQ(transport.sent.size(), c.cancelled ? 1u : 0u) << c.fields;
        if (c.cancelled) {
            EXPECT_EQ(Field(Last(), "subcmd"), "cancel");
            EXPECT_EQ(Field(Last(), "sn"), "7");
            EXPECT_EQ(Field(Last(), "status"), "request");
        }
    }
    // Looked at once after the loop, this shows that none of the refused offers left an entry
    // behind.
    EXPECT_EQ(list.RecvCount(), 0u);
}

// An answer is looked up by "sendsn" among the own offers and a cancel by "sn" among the peer's
// requests. An unknown number or a missing one gives null, and looking up does not remove
// anything, so each list still has its one entry at the end.
TEST_F(FileRequestListTest, AnswersAndCancelsOfUnknownSerialsFindNothing)
{
    list.AddSendRequest("/p/a.txt", 8, 10, "a.txt");
    LaunchRequest asked;
    asked.sendSerial = 9;
    list.AddRecvRequest(asked, "", "");
    EXPECT_NE(list.OfferOfAnswer(Read(" -sendsn '8' -result 'yes'")), nullptr);
    EXPECT_EQ(list.OfferOfAnswer(Read(" -sendsn '80' -result 'yes'")), nullptr);
    EXPECT_EQ(list.OfferOfAnswer(Read(" -result 'yes'")), nullptr);
    EXPECT_NE(list.RequestOfCancel(Read(" -sn '9' -status 'send'")), nullptr);
    EXPECT_EQ(list.RequestOfCancel(Read(" -sn '19' -status 'send'")), nullptr);
    EXPECT_EQ(list.SendCount(), 1u);
    EXPECT_EQ(list.RecvCount(), 1u);
}

} // namespace
