/*
 * Checks the path of an "MRD" message, which carries a packed command and its parameters inside
 * its -subcmd value. Mrd packs a packet and wraps it with BuildMrdMessage; ProcessOld or
 * ProcessMRD unpacks it again and calls one of the routes, which RecordingRoutes writes down for
 * comparison. Further tests cover the wrap of the sequence counter and the size above which a
 * packet is not built.
 */
#include "CommandMessage.h"
#include "MrdMessages.h"
#include "ProtoPacket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Stands in for the application side. Each call leaves one entry, so an empty list proves that a
// route was not called and a second entry would reveal a repeated call.
class RecordingRoutes final : public IMrdRoutes {
public:
    bool ApplyDisplayName(std::uint32_t uid, const char* displayName) override
    {
        names.push_back(std::to_string(uid) + "=" + displayName);
        // The answer reaches the caller: with false, a complete display name message still ends in
        // the result 0.
        return hasMainWindow;
    }
    void OnChargeInformation(CProtoPacket&) override { charges.push_back("info"); }
    void OnChargeTradeReply(CProtoPacket&) override { charges.push_back("trade"); }

    bool hasMainWindow = true;
    std::vector<std::string> names;
    std::vector<std::string> charges;
};

// The "MRD" message around a packet of the command and parameters, as the server sends it.
std::string Mrd(const char* command, const std::vector<std::pair<const char*, std::string>>& parameters)
{
    CProtoPacket packet;
    // These checks are EXPECT and not ASSERT because a fatal assertion needs a function returning
    // void, and this one returns the text.
    EXPECT_TRUE(packet.PackCmd(command));
    for (const auto& [name, value] : parameters)
        EXPECT_TRUE(packet.PackPara(name, value.c_str()));
    char msg[CMD_MSG_BUFFER_SIZE];
    EXPECT_TRUE(BuildMrdMessage(packet, msg, sizeof msg));
    // The array is converted to a std::string on return, so nothing points to the local buffer
    // afterwards.
    return msg;
}

} // namespace

TEST(MrdMessages, ProcessOldTable)
{
    // The result and the routes called are separate matters: an unknown command or SubCommand
    // gives 1 although no route runs, while a missing one gives 0.
    struct Case {
        const char* name;
        std::string msg;
        int result;
        std::vector<std::string> names;
        std::vector<std::string> charges;
    };
    // The display name needs uid, tid and displayname in any order. An empty name is valid and
    // arrives as "10003=", whereas the uid '10x' is refused as a whole instead of being read as
    // 10.
    const std::vector<Case> cases = {
        {"display name", Mrd("putdisplayname", {{"uid", "10002"}, {"tid", "7"}, {"displayname", "Bobby"}}), 1,
         {"10002=Bobby"}, {}},
        {"display name in any order", Mrd("putdisplayname", {{"displayname", ""}, {"tid", "7"}, {"uid", "10003"}}),
         1, {"10003="}, {}},
        {"display name without tid", Mrd("putdisplayname", {{"uid", "10002"}, {"displayname", "Bobby"}}), 0, {}, {}},
        {"display name without uid", Mrd("putdisplayname", {{"tid", "1"}, {"displayname", "Bobby"}}), 0, {}, {}},
        {"display name with a bad uid", Mrd("putdisplayname", {{"uid", "10x"}, {"tid", "1"}, {"displayname", "B"}}),
         0, {}, {}},
        {"unknown packet", Mrd("somethingelse", {{"a", "1"}}), 1, {}, {}},
        {"account information", Mrd("ParlaxoCharge", {{"SubCommand", "PutInfomation"}, {"Uid", "5"}}), 1, {},
         {"info"}},
        {"rating request", Mrd("ParlaxoCharge", {{"SubCommand", "UserPinJia"}}), 1, {}, {"trade"}},
        {"other charge answer", Mrd("ParlaxoCharge", {{"SubCommand", "Whatever"}}), 1, {}, {}},
        {"charge without SubCommand", Mrd("ParlaxoCharge", {{"Tid", "1"}}), 0, {}, {}},
        {"no subcmd", "MRD -tid 'x'\n", 0, {}, {}},
        {"subcmd that is no packet", "MRD -subcmd '\"'\n", 0, {}, {}},
        {"not a message", "garbage", 0, {}, {}},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so the lists hold the calls of this message alone.
        RecordingRoutes routes;
        EXPECT_EQ(ProcessOld(c.msg.c_str(), &routes), c.result) << c.name;
        EXPECT_EQ(routes.names, c.names) << c.name;
        EXPECT_EQ(routes.charges, c.charges) << c.name;
    }
    RecordingRoutes noWindow;
    noWindow.hasMainWindow = false;
    EXPECT_EQ(ProcessMRD(Mrd("putdisplayname", {{"uid", "1"}, {"tid", "1"}, {"displayname", "x"}}).c_str(), &noWindow),
              0);
    // A null message must be refused with 0 before anything is read from it.
    EXPECT_EQ(ProcessOld(nullptr, &noWindow), 0);
}

TEST(MrdMessages, CounterWrapsAfterItsLastValue)
{
    CSeqCounter fresh;
    EXPECT_EQ(fresh.Next(), 0);
    EXPECT_EQ(fresh.Next(), 1);
    // Next returns the present value and then moves on, so starting one below kLast gives
    // 399999999, then 400000000, the last value itself, and then 0.
    CSeqCounter counter(CSeqCounter::kLast - 1);
    EXPECT_EQ(counter.Next(), 399999999);
    EXPECT_EQ(counter.Next(), 400000000);
    EXPECT_EQ(counter.Next(), 0);
    EXPECT_EQ(counter.Next(), 1);
}

TEST(MrdMessages, PacketsOverWhatAReceiverReadsAreNotBuilt)
{
    char msg[CMD_MSG_BUFFER_SIZE];
    CProtoPacket empty;
    // A packet without a command has nothing to send and is refused.
    EXPECT_FALSE(BuildMrdMessage(empty, msg, sizeof msg));

    // The packed text around an empty value, so that the value fills the packet to 639 and 640 bytes.
    CProtoPacket bare;
    ASSERT_TRUE(bare.PackCmd("getdisplayname"));
    ASSERT_TRUE(bare.PackPara("v", ""));
    const char* text = nullptr;
    int textLength = 0;
    ASSERT_TRUE(bare.GetPacket(&text, &textLength));
    // The length of the packed text with an empty value. The count is bounded by the length that
    // GetPacket reports, so the search for a terminator cannot run past the packet.
    const std::size_t frame = strnlen(text, static_cast<std::size_t>(textLength));
    // Since each 'a' adds one byte to the text, a value of 639 - frame characters gives a packet
    // of exactly 639 bytes, which is built, and one more gives 640, which is refused.
    for (const auto& [length, built] : {std::pair{639 - frame, true}, std::pair{640 - frame, false}}) {
        CProtoPacket packet;
        ASSERT_TRUE(packet.PackCmd("getdisplayname"));
        ASSERT_TRUE(packet.PackPara("v", std::string(length, 'a').c_str()));
        EXPECT_EQ(BuildMrdMessage(packet, msg, sizeof msg), built) << length;
        // A refused packet leaves no message to read back.
        if (!built)
            continue;
        char nested[CMD_MSG_VALUE_BUFFER_SIZE];
        int consumed = 0;
        ASSERT_EQ(CommandMessageGetSubcmd(msg, nested, sizeof nested, &consumed), 1) << "a receiver reads it back";
        // Measured after the receiver's own reading, so this is the packet's length without the
        // quoting it has inside the message, and all 639 bytes have survived it.
        EXPECT_EQ(std::strlen(nested), 639u);
    }
}
