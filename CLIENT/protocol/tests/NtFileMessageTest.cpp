/*
 * Checks how the text of an "NTFile" message becomes an NtFileMessage, and how FillNtFileRecord
 * turns that into the older fixed record. Most messages come from the real builders, wrapped by
 * the small helpers; texts that a builder cannot produce are written by hand. Each number is read
 * into a state and a value, so a missing number, a bad one and a true zero can be told apart. The
 * message object holds the wide numbers, while the record narrows them and keeps a pointer back to
 * the message, which must therefore outlive it.
 */
#include "CommandMessage.h"
#include "GbkText.h"
#include "NtFileBuilders.h"
#include "NtFileMessage.h"
#include "ServerEvents.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The messages are seen from the receiving side: the peer is the sender in each of them, and the
// own number is the destination.
constexpr std::uint32_t kPeer = 10002;
constexpr std::uint32_t kOwn = 10001;

using State = NtFileNumber::State;

// Makes an offer from the peer. The total is 64 bits wide here so that lengths above 4294967295
// can be tried.
std::string Launch(const std::string& fname, std::uint64_t total, std::int32_t sendsn)
{
    char message[CMD_MSG_BUFFER_SIZE];
    EXPECT_TRUE(BuildNtFileLaunch("1", kPeer, kOwn, fname.c_str(), total, sendsn, "v0.01", message, sizeof message));
    return message;
}

// Makes the answer to an offer. sn and sendsn are both plain integers and sit next to each other,
// so swapping them would compile; the tests give them different values, such as 41 and 33.
std::string Answer(std::int32_t sn, std::int32_t sendsn, std::uint64_t offset, const char* result)
{
    char message[CMD_MSG_BUFFER_SIZE];
    EXPECT_TRUE(
        BuildNtFileLaunchAnswer("2", kPeer, kOwn, sn, sendsn, offset, "v0.01", result, message, sizeof message));
    return message;
}

std::string Cancel(std::int32_t sn, const char* status)
{
    char message[CMD_MSG_BUFFER_SIZE];
    EXPECT_TRUE(BuildNtFileCancel("3", kPeer, kOwn, sn, status, message, sizeof message));
    return message;
}

std::string Error(std::int32_t sn, const char* status, int code)
{
    char message[CMD_MSG_BUFFER_SIZE];
    EXPECT_TRUE(BuildNtFileError("4", kPeer, kOwn, sn, status, code, message, sizeof message));
    return message;
}

std::string Change(const char* mode, std::uint32_t offset)
{
    // The serial 8, the request 'go' and the status 'send' are fixed here, and the expected values
    // further down depend on them.
    char message[CMD_MSG_BUFFER_SIZE];
    EXPECT_TRUE(BuildNtFileChange("5", kPeer, kOwn, 8, mode, offset, "send", message, sizeof message));
    return message;
}

// A launch offer written by hand, with its own serial and length fields.
std::string HandLaunch(const std::string& fields)
{
    // The builder takes integers and so cannot write a text like '12kb' as a number; the fields
    // given here go into the message unchanged. They may also leave a number out.
    return "SWH -tid '1' -src '10002' -dst '10001' -cmd 'NTFile' -subcmd 'launch' -fname 'a.txt' " + fields
        + " -version 'v0.01' -request 'go'\n";
}

// What one message should read as. Each number has its state before its value, and an absent one
// is expected with the value 0, so a number that a step does not carry is checked too.
struct Expected {
    NtFileStep step;
    NtFileAsk ask;
    std::string fname;
    State sendState;
    std::int64_t sendsn;
    State serialState;
    std::int64_t sn;
    State totalState;
    std::int64_t total;
    State offsetState;
    std::int64_t offset;
};

void ExpectRead(const std::string& message, const Expected& e)
{
    SCOPED_TRACE(message);
    NtFileMessage read;
    // Fatal on failure, because the fields below mean nothing when the message was refused.
    ASSERT_EQ(ReadNtFileMessage(message.c_str(), read), 1);
    EXPECT_EQ(read.src, kPeer);
    EXPECT_EQ(read.cmd, "NTFile");
    EXPECT_EQ(read.step, e.step);
    EXPECT_EQ(read.ask, e.ask);
    EXPECT_EQ(read.fname, e.fname);
    EXPECT_EQ(read.sendSerial.state, e.sendState);
    EXPECT_EQ(read.sendSerial.value, e.sendsn);
    EXPECT_EQ(read.serial.state, e.serialState);
    EXPECT_EQ(read.serial.value, e.sn);
    EXPECT_EQ(read.total.state, e.totalState);
    EXPECT_EQ(read.total.value, e.total);
    EXPECT_EQ(read.offset.state, e.offsetState);
    EXPECT_EQ(read.offset.value, e.offset);
}

TEST(NtFileMessageTest, SoundMessagesReadWithTheirWideNumbersAndGbkNames)
{
    // The file names are converted because the messages carry GBK bytes; the expected name is the
    // converted one, so reading must hand the bytes on unchanged.
    const std::string chinese = Utf8ToGbk("季度报告（终稿）.doc");
    // A long name of two-byte characters, there to show that a name is neither shortened nor cut
    // in the middle of a character.
    const std::string longChinese = Utf8ToGbk("一个很长很长的中文文件名字，用来看看名字在记录里是否完整无缺.rar");
    ASSERT_NE(chinese, "季度报告（终稿）.doc") << "the name travels as GBK bytes";
    // The totals and offsets go past 32 bits on purpose: 4294967297 is 2^32 + 1 and would come out
    // as 1 if it were narrowed, and 4294967296 would come out as 0. The serial 2147483647 is the
    // largest signed 32-bit number, and -7 shows that a negative serial is read as well.
    const struct {
        std::string message;
        Expected e;
    } cases[] = {
        {Launch("plan.doc", 10, 5),
         {NtFileStep::Launch, NtFileAsk::Go, "plan.doc", State::Read, 5, State::Absent, 0, State::Read, 10,
          State::Absent, 0}},
        {Launch(chinese, 4294967297ULL, 6),
         {NtFileStep::Launch, NtFileAsk::Go, chinese, State::Read, 6, State::Absent, 0, State::Read, 4294967297LL,
          State::Absent, 0}},
        {Launch(longChinese, 12884901888ULL, 2147483647),
         {NtFileStep::Launch, NtFileAsk::Go, longChinese, State::Read, 2147483647, State::Absent, 0, State::Read,
          12884901888LL, State::Absent, 0}},
        {Answer(41, 33, 4294967296ULL, "yes"),
         {NtFileStep::Launch, NtFileAsk::Back, "", State::Read, 33, State::Read, 41, State::Absent, 0, State::Read,
          4294967296LL}},
        {Answer(1, -7, 0, "no"),
         {NtFileStep::Launch, NtFileAsk::Back, "", State::Read, -7, State::Read, 1, State::Absent, 0, State::Read, 0}},
        {Cancel(9, "request"),
         {NtFileStep::Cancel, NtFileAsk::None, "", State::Absent, 0, State::Read, 9, State::Absent, 0, State::Absent,
          0}},
        {Error(3, "send", 7),
         {NtFileStep::Error, NtFileAsk::None, "", State::Absent, 0, State::Read, 3, State::Absent, 0, State::Absent,
          0}},
        {Change("tcp", 4000),
         {NtFileStep::Change, NtFileAsk::Go, "", State::Absent, 0, State::Read, 8, State::Absent, 0, State::Read,
          4000}},
    };
    for (const auto& c : cases)
        ExpectRead(c.message, c.e);
}

TEST(NtFileMessageTest, TheTextFieldsOfEachStepAreKept)
{
    // One object is read into three times, so each reading also has to replace the fields of the
    // message before it.
    NtFileMessage read;
    ASSERT_EQ(ReadNtFileMessage(Answer(41, 33, 0, "yes").c_str(), read), 1);
    EXPECT_EQ(read.result, "yes");
    EXPECT_EQ(read.version, "v0.01");
    EXPECT_EQ(read.tid, "2");
    ASSERT_EQ(ReadNtFileMessage(Error(3, "recv", 9).c_str(), read), 1);
    EXPECT_EQ(read.status, "recv");
    EXPECT_EQ(read.error.state, State::Read);
    EXPECT_EQ(read.error.Serial(), 9);
    ASSERT_EQ(ReadNtFileMessage(Change("tcp", 0).c_str(), read), 1);
    EXPECT_EQ(read.mode, "tcp");
    EXPECT_EQ(read.status, "send");
}

TEST(NtFileMessageTest, NumbersThatAreNoWholeNumberOfTheirRangeReadAsBad)
{
    // The serial has the signed 32-bit range, so 2147483648 and -2147483649 are each one step
    // outside. The total runs from 0 to 9223372036854775807; one more is bad, and so is -1. A
    // leading space, a plus sign or trailing letters make a number bad as well, while an empty
    // value counts as absent and not as bad.
    const struct {
        const char* fields;
        State sendState;
        State totalState;
    } cases[] = {
        {"-sendsn 'x7' -total '10'", State::Bad, State::Read},
        {"-sendsn '7' -total '-1'", State::Read, State::Bad},
        {"-sendsn '7' -total '12kb'", State::Read, State::Bad},
        {"-sendsn '7' -total ' 12'", State::Read, State::Bad},
        {"-sendsn '+7' -total '12'", State::Bad, State::Read},
        {"-sendsn '2147483648' -total '10'", State::Bad, State::Read},
        {"-sendsn '-2147483649' -total '10'", State::Bad, State::Read},
        {"-sendsn '7' -total '9223372036854775808'", State::Read, State::Bad},
        {"-sendsn '7' -total '99999999999999999999999'", State::Read, State::Bad},
        {"-sendsn '7' -total '9223372036854775807'", State::Read, State::Read},
        {"-sendsn '7'", State::Read, State::Absent},
        {"-sendsn '' -total ''", State::Absent, State::Absent},
        {"-total '10'", State::Absent, State::Read},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        NtFileMessage read;
        // A bad number does not make the reading fail. The caller has to look at the state of each
        // number it needs.
        ASSERT_EQ(ReadNtFileMessage(HandLaunch(c.fields).c_str(), read), 1);
        EXPECT_EQ(read.sendSerial.state, c.sendState);
        EXPECT_EQ(read.total.state, c.totalState);
        // The value of a number that was not read is 0, never a part of the text or a number cut
        // to its range.
        if (!read.sendSerial.IsRead())
            EXPECT_EQ(read.sendSerial.value, 0);
        if (!read.total.IsRead())
            EXPECT_EQ(read.total.value, 0);
    }
}

TEST(NtFileMessageTest, AnUnknownStepOrRequestIsNamedSo)
{
    NtFileMessage read;
    // The message has no -dst and no file name and is still read: this stage asks for less than a
    // complete offer.
    ASSERT_EQ(ReadNtFileMessage("SWH -tid '1' -src '10002' -cmd 'NTFile' -subcmd 'launch' -request 'maybe'\n", read),
              1);
    EXPECT_EQ(read.step, NtFileStep::Launch);
    // A request that is present but unknown is Other, while the next message, which has none,
    // gives None.
    EXPECT_EQ(read.ask, NtFileAsk::Other);
    ASSERT_EQ(ReadNtFileMessage("SWH -tid '1' -src '10002' -cmd 'NTFile' -subcmd 'exist' -fname 'a.gif'\n", read), 1);
    EXPECT_EQ(read.step, NtFileStep::Other);
    EXPECT_EQ(read.ask, NtFileAsk::None);
    // The step falls back to Other, yet the text of the subcommand is kept, so a caller can still
    // tell which one it was.
    EXPECT_EQ(read.subcmd, "exist");
}

TEST(NtFileMessageTest, AMessageWithoutItsHeadIsRefusedWithALogLine)
{
    const char* const cases[] = {
        "SWH -tid '1' -src '10002' -subcmd 'launch'\n",
        "SWH -src '10002' -cmd 'NTFile' -subcmd 'launch'\n",
        "SWH -tid '1' -cmd 'NTFile' -subcmd 'launch'\n",
    };
    for (const char* message : cases) {
        // A new capture for each message, so the expected single line belongs to this one.
        vortest::LogCapture log;
        NtFileMessage read;
        // Filled beforehand to show that the object is cleared even when the message is refused;
        // otherwise a caller could take an old name for a new one.
        read.fname = "left over";
        EXPECT_EQ(ReadNtFileMessage(message, read), 0) << message;
        EXPECT_EQ(log.lines(QStringLiteral("without cmd, tid or src dropped")).size(), 1) << message;
        EXPECT_TRUE(read.fname.empty()) << "nothing of an earlier message stays";
    }
    NtFileMessage read;
    EXPECT_EQ(ReadNtFileMessage(nullptr, read), 0);
}

TEST(NtFileMessageTest, TheFixedRecordKeepsItsNarrowNumbersAndPointsToTheMessage)
{
    const std::string chinese = Utf8ToGbk("报价单.xls");
    NtFileMessage read;
    ASSERT_EQ(ReadNtFileMessage(Launch(chinese, 4294967297ULL, 12).c_str(), read), 1);
    NtFileRecord record;
    FillNtFileRecord(read, record);
    // The record holds the address of read and no copy of it. Since read is filled again below,
    // record.message then shows the newer message, even before the record itself is refilled.
    EXPECT_EQ(record.message, &read);
    EXPECT_EQ(record.src, kPeer);
    EXPECT_STREQ(record.cmd, "NTFile");
    EXPECT_STREQ(record.subcmd, "launch");
    EXPECT_EQ(record.fname, chinese);
    EXPECT_EQ(record.sendsn, 12);
    // 4294967297 is held at 4294967295 instead of wrapping round to 1, so a huge file can't pass
    // for a tiny one.
    EXPECT_EQ(record.total, 4294967295u) << "a length above 32 bits stops at the largest";
    EXPECT_EQ(record.isGo, 1);
    EXPECT_EQ(read.total.value, 4294967297LL) << "while the message keeps it whole";

    // The fixed record reads its numbers as it always did: a leading number of a bad text counts.
    ASSERT_EQ(ReadNtFileMessage(HandLaunch("-sendsn '7x' -total '12kb'").c_str(), read), 1);
    FillNtFileRecord(read, record);
    // '7x' gives 7 and '12kb' gives 12, although the message itself marks '12kb' as bad and leaves
    // its value at 0. The record must therefore get these from the text and not from the parsed
    // value.
    EXPECT_EQ(record.sendsn, 7);
    EXPECT_EQ(record.total, 12u);
    ASSERT_EQ(ReadNtFileMessage(Answer(41, 33, 5, "yes").c_str(), read), 1);
    FillNtFileRecord(read, record);
    EXPECT_EQ(record.sn, 41);
    EXPECT_EQ(record.offset, 5u);
    // The answer carries the request 'back', so isGo falls from 1 to 0 when the same record is
    // filled again.
    EXPECT_EQ(record.isGo, 0);
    EXPECT_STREQ(record.result, "yes");
}

} // namespace
