/*
 * Checks a buffer that turns a byte stream, cut at arbitrary places, back into whole messages.
 * Append adds received bytes to a fixed block, or to a list of pending chunks once the block has
 * no room, and Take hands out the message at the head together with its length. The order of
 * arrival must survive both places. A buffer has to be initialised before use and freed
 * afterwards, which the fixture does around each test; the results of Take tell an empty buffer,
 * an unfinished message and a malformed head apart.
 */
#include "CommandMessage.h"
#include "MessageStreamBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class StreamBuffer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(MessageStreamBufferInit(buf), 1); }
    void TearDown() override { MessageStreamBufferFree(buf); }

    int Append(const std::string& bytes)
    {
        return MessageStreamBufferAppend(buf, bytes.data(), static_cast<int>(bytes.size()));
    }

    // Takes one message; returns the take's result and the message in *msg.
    int Take(std::string* msg = nullptr)
    {
        // The length comes back through len and not from a search for an end, since a message may
        // contain line feeds in its values and behind it. On any result but 0, *msg is left as it
        // was.
        int len = -1;
        const int r = MessageStreamBufferTake(buf, out, sizeof out, &len);
        if (r == 0 && msg)
            *msg = std::string(out, static_cast<std::size_t>(len));
        return r;
    }

    // Stops at the first result that is not 0, whatever the reason. An unfinished or malformed
    // head therefore looks like an empty buffer here, so tests that care call Take once more and
    // check its result.
    std::vector<std::string> TakeAll()
    {
        std::vector<std::string> taken;
        std::string msg;
        while (Take(&msg) == 0)
            taken.push_back(msg);
        return taken;
    }

    MessageStreamBuffer buf;
    char out[CMD_MSG_BUFFER_SIZE];
};

std::string Field(int i, std::size_t valueLen)
{
    // The text around the value takes 7 bytes for a one-digit i and 8 for a two-digit one; the
    // tests that build exact lengths count on this.
    return " -k" + std::to_string(i) + " '" + std::string(valueLen, 'v') + "'";
}

// A message of exactly len bytes (len >= 16): one field, padded with line feeds that go with it.
std::string MessageOfLength(std::size_t len)
{
    // The frame "MSG -k '" and "'\n" takes 10 bytes. For len 1000 the value gets 600 characters
    // and 390 line feeds follow: 8 + 600 + 2 + 390 = 1000. A len under 10 would wrap the unsigned
    // subtraction.
    const std::size_t valueLen = std::min<std::size_t>(len - 10, 600);
    return "MSG -k '" + std::string(valueLen, 'x') + "'\n" + std::string(len - 10 - valueLen, '\n');
}

// Chosen to mislead a simple search for the end: a message without fields, a value with a doubled
// quote and a line feed inside, and an empty value. Cutting at the first line feed would break the
// second one.
const std::vector<std::string> kMix = {
    "EHO\n",
    "MSG -tid 'msg_00000001_00001' -from '10001' -to '10002' -time '20260101120000' -content 'it''s \n ok'\n",
    "INF -a 'x' -b '' -c 'y z'\n",
};

} // namespace

TEST_F(StreamBuffer, EmptyBufferHasNothingToTake)
{
    EXPECT_EQ(Take(), MSB_TAKE_EMPTY);
}

TEST_F(StreamBuffer, MessageInTwoSlicesIsTakenOnceWhole)
{
    const std::string m = kMix[1];
    // Byte 20 lies inside the quoted tid, so the first slice ends in an open value and Take has to
    // report it as incomplete without removing it.
    ASSERT_EQ(Append(m.substr(0, 20)), 0);
    EXPECT_EQ(Take(), MSB_TAKE_INCOMPLETE);
    ASSERT_EQ(Append(m.substr(20)), 0);
    std::string taken;
    ASSERT_EQ(Take(&taken), 0);
    EXPECT_EQ(taken, m);
    EXPECT_EQ(Take(), MSB_TAKE_EMPTY);
}

TEST_F(StreamBuffer, StreamSplitAtEveryOffsetYieldsEachMessageOnce)
{
    std::string stream;
    for (const std::string& m : kMix)
        stream += m;
    // Runs up to and including the full size, so in the first and last pass one of the two slices
    // is empty. Appending no bytes must succeed and change nothing.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        ASSERT_EQ(MessageStreamBufferInit(buf), 1);
        std::vector<std::string> taken;
        // Takes after each slice, not just at the end, so a message that is complete in the first
        // slice comes out at once and the rest waits for the second.
        for (const std::string& slice : {stream.substr(0, cut), stream.substr(cut)}) {
            ASSERT_EQ(Append(slice), 0);
            for (const std::string& m : TakeAll())
                taken.push_back(m);
        }
        EXPECT_EQ(taken, kMix) << "cut at " << cut;
        EXPECT_EQ(Take(), MSB_TAKE_EMPTY);
    }
}

TEST_F(StreamBuffer, ByteByByteYieldsEachMessageOnce)
{
    std::vector<std::string> taken;
    for (const std::string& m : kMix) {
        // Trying to take after every single byte shows that a message is not given out too early,
        // for instance at the line feed inside the second one's value.
        for (char c : m) {
            ASSERT_EQ(Append(std::string(1, c)), 0);
            for (const std::string& t : TakeAll())
                taken.push_back(t);
        }
    }
    EXPECT_EQ(taken, kMix);
}

TEST_F(StreamBuffer, ThreeMessagesInOneSlice)
{
    ASSERT_EQ(Append(kMix[0] + kMix[1] + kMix[2]), 0);
    EXPECT_EQ(TakeAll(), kMix);
    EXPECT_EQ(Take(), MSB_TAKE_EMPTY);
}

TEST_F(StreamBuffer, PaddingBehindAMessageGoesWithIt)
{
    // Line feeds and spaces behind a message belong to it up to the first letter of the next one,
    // so the second take starts cleanly at MSG.
    ASSERT_EQ(Append("EHO\n\n\n\n  \nMSG -a 'b'\n\n"), 0);
    std::string m;
    ASSERT_EQ(Take(&m), 0);
    EXPECT_EQ(m, "EHO\n\n\n\n  \n");
    ASSERT_EQ(Take(&m), 0);
    EXPECT_EQ(m, "MSG -a 'b'\n\n");
}

TEST_F(StreamBuffer, OverflowGoesToChunksAndKeepsOrder)
{
    // 19000 bytes in the block, then 2048 bytes that do not fit and wait as a chunk.
    std::vector<std::string> sent;
    std::string block;
    while (block.size() < 19000) {
        // Nineteen messages of 1000 bytes, as 19000 divides evenly; the other branch would trim a
        // last one to the exact size.
        sent.push_back(MessageOfLength(block.size() + 1000 <= 19000 ? 1000 : 19000 - block.size()));
        block += sent.back();
    }
    ASSERT_EQ(block.size(), 19000u);
    ASSERT_EQ(Append(block), 0);
    const std::string tail = MessageOfLength(1024) + MessageOfLength(1024);
    ASSERT_EQ(Append(tail), 0);
    // The length counts the bytes in the block alone; the 2048 waiting bytes appear just in
    // pendingCount.
    EXPECT_EQ(buf.length, 19000);
    EXPECT_EQ(buf.pendingCount, 1);
    // Later bytes queue behind the chunk, even though they would fit the block.
    ASSERT_EQ(Append("EHO\n"), 0);
    EXPECT_EQ(buf.pendingCount, 2);

    sent.push_back(MessageOfLength(1024));
    sent.push_back(MessageOfLength(1024));
    sent.push_back("EHO\n");
    // The 19 messages of the block come first, then the two from the first chunk and the late EHO,
    // which shows that chunks are moved up in order as takes make room.
    EXPECT_EQ(TakeAll(), sent);
    EXPECT_EQ(buf.pendingCount, 0);
    EXPECT_EQ(Take(), MSB_TAKE_EMPTY);
}

TEST_F(StreamBuffer, FullPendingListDropsTheNewBytes)
{
    // Leave 4 bytes of room, so every further append becomes a chunk.
    int inBlock = 0;
    for (; inBlock < 20; ++inBlock)
        ASSERT_EQ(Append(MessageOfLength(1000)), 0);
    // Fills the block to 4 bytes below MSB_BLOCK_SIZE. The 4 bytes of an EHO would fill it
    // exactly, and they are queued all the same, so the block is not filled to its last byte.
    ASSERT_EQ(Append(MessageOfLength(MSB_BLOCK_SIZE - 4 - 20000)), 0);
    ++inBlock;
    for (int i = 0; i < MSB_PENDING_LIMIT; ++i)
        ASSERT_EQ(Append("EHO\n"), 0);
    EXPECT_EQ(buf.pendingCount, MSB_PENDING_LIMIT);
    // A refused append must leave no part behind, since half a message would spoil the stream for
    // what follows; the loop below looks for its text in each message taken.
    EXPECT_EQ(Append("LOST -x 'y'\n"), MSB_APPEND_FULL);
    EXPECT_EQ(buf.pendingCount, MSB_PENDING_LIMIT);

    std::string m;
    int taken = 0;
    while (Take(&m) == 0) {
        EXPECT_EQ(m.find("LOST"), std::string::npos);
        ++taken;
    }
    // inBlock is 21 here, the 20 equal messages and the one that filled the rest; each pending
    // chunk adds one more.
    EXPECT_EQ(taken, inBlock + MSB_PENDING_LIMIT);
    EXPECT_EQ(Take(), MSB_TAKE_EMPTY);
}

TEST_F(StreamBuffer, MalformedHeadStaysUntilReset)
{
    // 12 bytes with a four-letter first word and 4 bytes of a good message, 16 together. The good
    // one is not reached: Take does not skip a bad head, and repeating the call changes nothing.
    ASSERT_EQ(Append("EHOS -a 'b'\nEHO\n"), 0);
    EXPECT_EQ(Take(), MSB_TAKE_MALFORMED);
    EXPECT_EQ(Take(), MSB_TAKE_MALFORMED);
    EXPECT_EQ(buf.length, 16);
    // Freeing and initialising again is the way out of a malformed head; it gives up everything
    // buffered, including the good message behind it.
    MessageStreamBufferFree(buf);
    ASSERT_EQ(MessageStreamBufferInit(buf), 1);
    EXPECT_EQ(Take(), MSB_TAKE_EMPTY);
    ASSERT_EQ(Append("EHO\n"), 0);
    EXPECT_EQ(Take(), 0);
}

TEST_F(StreamBuffer, MessageThatCannotEndIsRefusedAtOnce)
{
    std::string open = "MSG";
    // Builds closed fields but no final line feed, so the text could still continue at any length.
    for (int i = 0; open.size() < CMD_MSG_MAX_LEN; ++i)
        open += Field(i % 30, 300);
    ASSERT_EQ(Append(open.substr(0, CMD_MSG_MAX_LEN - 1)), 0);
    EXPECT_EQ(Take(), MSB_TAKE_INCOMPLETE);
    // The single byte that brings the text to CMD_MSG_MAX_LEN turns the result from incomplete to
    // malformed: a message still without its end at that size could not end within the limit, so
    // waiting for more would be pointless.
    ASSERT_EQ(Append(open.substr(CMD_MSG_MAX_LEN - 1, 1)), 0);
    EXPECT_EQ(Take(), MSB_TAKE_MALFORMED);
}

TEST_F(StreamBuffer, LargestMessageFitsTheOutputBuffer)
{
    std::string m = "MSG";
    for (int i = 0; m.size() + 600 < CMD_MSG_MAX_LEN; ++i)
        m += Field(i, 590);
    // The last field fills the exact rest: 8 bytes around the value for the two-digit 99, plus the
    // line feed, make the 9 that are subtracted. The rest must be at least 9, or the unsigned
    // subtraction wraps.
    m += Field(99, CMD_MSG_MAX_LEN - m.size() - 9) + "\n";
    ASSERT_EQ(m.size(), static_cast<std::size_t>(CMD_MSG_MAX_LEN));
    ASSERT_EQ(Append(m + "\n\n"), 0);
    std::string taken;
    ASSERT_EQ(Take(&taken), 0);
    EXPECT_EQ(taken, m);
    EXPECT_EQ(buf.length, 2); // the padding that did not fit the maximum waits at the head
}

TEST_F(StreamBuffer, OutputTooSmallIsRefused)
{
    ASSERT_EQ(Append(kMix[1]), 0);
    char small[16];
    int len = 0;
    // Shares its result with a malformed head, but the message stays in the buffer untouched, as
    // the length shows.
    EXPECT_EQ(MessageStreamBufferTake(buf, small, sizeof small, &len), MSB_TAKE_MALFORMED);
    EXPECT_EQ(buf.length, static_cast<int>(kMix[1].size()));
}

TEST_F(StreamBuffer, OneAppendLargerThanTheBlockCannotBeTaken)
{
    // The append itself succeeds because the bytes are queued as a chunk, leaving the block empty.
    // The failure shows at the take, since a chunk of this size can't move into the block.
    ASSERT_EQ(Append(std::string(MSB_BLOCK_SIZE, '\n')), 0);
    EXPECT_EQ(buf.length, 0);
    EXPECT_EQ(Take(), MSB_TAKE_MALFORMED);
}

TEST_F(StreamBuffer, FreedBufferKeepsNothing)
{
    ASSERT_EQ(Append("EHO\n"), 0);
    // TearDown frees the same buffer a second time, so freeing must tolerate a buffer that is
    // already freed. In between, an append reports a full buffer and a take an empty one.
    MessageStreamBufferFree(buf);
    EXPECT_EQ(buf.capacity, 0);
    EXPECT_EQ(Append("EHO\n"), MSB_APPEND_FULL);
    EXPECT_EQ(Take(), MSB_TAKE_EMPTY);
}
