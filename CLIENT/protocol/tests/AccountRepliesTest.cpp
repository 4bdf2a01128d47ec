/*
 * Checks how server replies about notices, updates, registration, configuration and backup become
 * events, and how the machine's own IPv4 address is picked. The reply tests pass a raw message to
 * the handler found by its first three characters, then compare the return value and the recorded
 * events. A handler returns 0 for a message it drops and 1 for one it takes, but 1 does not
 * promise an event, as the filter command and the case without an owner show. The address tests do
 * not use that fixture.
 */
#include "ServerConnection.h"
#include "ServerDispatch.h"
#include "ServerEventCopies.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

class AccountReplies : public ::testing::Test {
protected:
    // Runs the handler that the dispatch table names for the message's command.
    int Dispatch(const std::string& msg)
    {
        // The EXPECT checks do not end the function, so the return guards against a null entry or
        // handler itself. Its -1 equals neither 0 nor 1, so the calling test fails too.
        const ServerCommandEntry* entry = FindServerCommand(msg.substr(0, 3).c_str());
        EXPECT_NE(nullptr, entry);
        EXPECT_NE(nullptr, entry ? entry->handler : nullptr) << msg;
        return entry && entry->handler ? entry->handler(msg.c_str()) : -1;
    }

    // The framework builds a new fixture for each test, so no events carry over from one test to
    // another.
    ServerEventCopies events;
};

struct DropCase {
    const char* msg;
};

class AccountRepliesDropped : public AccountReplies, public ::testing::WithParamInterface<DropCase> {};

// A dropped message must show both signs: the 0 result and no event at all.
TEST_P(AccountRepliesDropped, RaiseNothing)
{
    EXPECT_EQ(0, Dispatch(GetParam().msg));
    EXPECT_TRUE(events.codes.empty());
}

// NTE lacks its -cmd; UDT lacks first -note, then -version. REG lacks -tid, has a uid of 0 or one
// that is no number, has no uid, or gives a -cmd with neither -swhid nor -uid. SCF and UCF lack
// their -tid. The lambda names the tests Case0 to Case9 in this order.
INSTANTIATE_TEST_SUITE_P(
    MissingOrBad, AccountRepliesDropped,
    ::testing::Values(DropCase{"NTE -tid 'n1'\n"}, DropCase{"UDT -version '2.0' -url 'http://u'\n"},
                      DropCase{"UDT -url 'http://u' -note 'n'\n"}, DropCase{"REG -uid '5'\n"},
                      DropCase{"REG -tid 'r' -uid '0'\n"}, DropCase{"REG -tid 'r' -uid 'x'\n"},
                      DropCase{"REG -tid 'r'\n"}, DropCase{"REG -tid 'r' -cmd 'go' -regip 'a' -regport '1'\n"},
                      DropCase{"SCF -svrver '3'\n"}, DropCase{"UCF -cmd 'x'\n"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(AccountReplies, NoticeCarriesItsCmdText)
{
    EXPECT_EQ(1, Dispatch("NTE -cmd 'relogin' -tid 'n1'\n"));
    // ASSERT ends the test on a mismatch, so the text is looked up only when the event is there.
    ASSERT_EQ(std::vector<UINT>{SRVMSG_SERVER_NOTICE}, events.codes);
    EXPECT_EQ("relogin", events.LastText(SRVMSG_SERVER_NOTICE));

    // The notice text field holds 31 characters.
    events.Clear();
    // An overlong text is cut, not refused: 40 characters go in and 31 come out. The message also
    // shows that a notice needs no -tid.
    EXPECT_EQ(1, Dispatch("NTE -cmd '" + std::string(40, 'c') + "'\n"));
    EXPECT_EQ(std::string(31, 'c'), events.LastText(SRVMSG_SERVER_NOTICE));
}

TEST_F(AccountReplies, UpdateNoticeFillsItsRecord)
{
    // A quote inside a value is written twice on the wire, so 'it''s new' must arrive as it's new.
    EXPECT_EQ(1, Dispatch("UDT -version '2.1' -url 'http://h/u.exe' -note 'it''s new'\n"));
    ASSERT_EQ(std::vector<UINT>{SRVMSG_UPDATE_NOTICE}, events.codes);
    const auto& update = events.Last<UpdateNoticeRecord>(SRVMSG_UPDATE_NOTICE);
    EXPECT_STREQ("2.1", update.version);
    EXPECT_STREQ("http://h/u.exe", update.url);
    EXPECT_STREQ("it's new", update.note);
}

TEST_F(AccountReplies, RegistrationAnswerInBothForms)
{
    // The new uid.
    EXPECT_EQ(1, Dispatch("REG -tid 'reg_1' -uid '4000000000'\n"));
    ASSERT_EQ(std::vector<UINT>{SRVMSG_REGISTER_RESULT}, events.codes);
    const auto& reg = events.Last<RegisterResultRecord>(SRVMSG_REGISTER_RESULT);
    // 4000000000 is above 2147483647, the largest signed 32-bit number, so this holds only if the
    // uid is read as unsigned.
    EXPECT_EQ(4000000000u, reg.uid);
    EXPECT_STREQ("", reg.cmd);

    // A pointer to the registration server wins over a uid and leaves it 0.
    EXPECT_EQ(1, Dispatch("REG -tid 'reg_1' -cmd 'redirect' -uid '77' -regip '10.1.2.3' -regport '9000' "
                          "-swhid '12'\n"));
    const auto& pointer = events.Last<RegisterResultRecord>(SRVMSG_REGISTER_RESULT);
    EXPECT_STREQ("redirect", pointer.cmd);
    EXPECT_STREQ("10.1.2.3", pointer.regip);
    EXPECT_STREQ("9000", pointer.regport);
    EXPECT_STREQ("12", pointer.swhid);
    EXPECT_EQ(0u, pointer.uid);
}

TEST_F(AccountReplies, ServerConfigTakesWhatIsGiven)
{
    // Only -tid is required here; a field that is not given stays empty or 0 instead of dropping
    // the message.
    EXPECT_EQ(1, Dispatch("SCF -tid 'scf_1'\n"));
    const auto& config = events.Last<ServerConfigRecord>(SRVMSG_SERVER_CONFIG);
    EXPECT_STREQ("scf_1", config.tid);
    EXPECT_STREQ("", config.svrver);
    EXPECT_EQ(0, config.p2pPort);
    EXPECT_STREQ("", config.gimgIp);

    EXPECT_EQ(1, Dispatch("SCF -tid 'scf_2' -svrver '3.2' -p2pPORT '7000' -tranIP '1.2.3.4' -tranPORT '7001' "
                          "-gimgIP '5.6.7.8' -gimgPORT '7002'\n"));
    // The events were not cleared in between, so both messages must be listed, one event each.
    EXPECT_EQ((std::vector<UINT>{SRVMSG_SERVER_CONFIG, SRVMSG_SERVER_CONFIG}), events.codes);
    const auto& full = events.Last<ServerConfigRecord>(SRVMSG_SERVER_CONFIG);
    EXPECT_STREQ("3.2", full.svrver);
    EXPECT_EQ(7000, full.p2pPort);
    EXPECT_STREQ("1.2.3.4", full.tranIp);
    EXPECT_EQ(7001, full.tranPort);
    EXPECT_STREQ("5.6.7.8", full.gimgIp);
    EXPECT_EQ(7002, full.gimgPort);
}

TEST_F(AccountReplies, UserConfigBackupAndFilter)
{
    EXPECT_EQ(1, Dispatch("UCF -tid 'ucf_9' -x '1'\n"));
    // The user configuration event carries just the tid, while the backup event below carries the
    // whole message with its line feed.
    EXPECT_EQ("ucf_9", events.LastText(SRVMSG_USER_CONFIG));

    const std::string backup = "BUP -tid 'BUP_uid_5' -uid '5' -name 'n'\n";
    EXPECT_EQ(1, Dispatch(backup));
    EXPECT_EQ(backup, events.LastText(SRVMSG_BACKUP));
    EXPECT_EQ((std::vector<UINT>{SRVMSG_USER_CONFIG, SRVMSG_BACKUP}), events.codes);

    // The keyword filter is read and never reported.
    EXPECT_EQ(1, Dispatch("FLT -tid 'f' -words 'a,b'\n"));
    // Even a bare command without fields counts as handled.
    EXPECT_EQ(1, Dispatch("FLT\n"));
    EXPECT_EQ(2u, events.codes.size());

    // Without an owner nothing is reported.
    SetServerOwnerWindow(0);
    // The handler still returns 1, so a missing owner silences the event without turning the
    // message into a dropped one.
    EXPECT_EQ(1, Dispatch(backup));
    EXPECT_EQ(2u, events.codes.size());
}

// Pins the replayed flag of the table entries, so a change to it for one of these commands shows
// up here.
TEST(AccountRepliesTable, OnlyNoticesAndUpdatesAreReplayed)
{
    for (const char* command : {"UDT", "NTE"})
        EXPECT_TRUE(FindServerCommand(command)->replayed) << command;
    for (const char* command : {"REG", "SCF", "UCF", "FLT", "BUP"})
        EXPECT_FALSE(FindServerCommand(command)->replayed) << command;
}

constexpr std::uint32_t Ip(int a, int b, int c, int d)
{
    return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(b) << 16 |
           static_cast<std::uint32_t>(c) << 8 | static_cast<std::uint32_t>(d);
}

struct LocalCase {
    std::vector<std::uint32_t> addresses;
    std::uint32_t chosen;
};

TEST(LocalAddress, FirstAddressUnlessALaterOneIsOutsideThePrivatePrefixes)
{
    // Twenty private addresses fill the range that is searched, so the public one behind them must
    // not win.
    std::vector<std::uint32_t> manyPrivate(20, Ip(10, 0, 0, 1));
    manyPrivate.push_back(Ip(61, 1, 2, 3)); // the 21st is never looked at
    const LocalCase cases[] = {
        {{Ip(192, 168, 0, 5), Ip(10, 0, 0, 7)}, Ip(192, 168, 0, 5)},
        {{Ip(192, 168, 0, 5), Ip(61, 1, 2, 3)}, Ip(61, 1, 2, 3)},
        {{Ip(61, 1, 2, 3)}, Ip(61, 1, 2, 3)},
        {{Ip(10, 0, 0, 1), Ip(172, 20, 0, 1), Ip(192, 168, 1, 1)}, Ip(10, 0, 0, 1)},
        {{Ip(10, 0, 0, 1), Ip(172, 20, 0, 1), Ip(8, 8, 4, 4), Ip(9, 9, 9, 9)}, Ip(8, 8, 4, 4)},
        // Only the private networks are passed over, not every address that starts like one.
        {{Ip(10, 0, 0, 1), Ip(172, 32, 0, 1)}, Ip(172, 32, 0, 1)},
        {{Ip(192, 168, 1, 1), Ip(192, 0, 2, 7)}, Ip(192, 0, 2, 7)},
        {{Ip(172, 31, 255, 1), Ip(172, 16, 0, 1)}, Ip(172, 31, 255, 1)},
        {manyPrivate, Ip(10, 0, 0, 1)},
    };
    for (const LocalCase& c : cases) {
        std::uint32_t chosen = 0;
        ASSERT_TRUE(ChooseLocalAddress(c.addresses.data(), static_cast<int>(c.addresses.size()), chosen));
        EXPECT_EQ(c.chosen, chosen);
    }
    // The 7 is a marker: with no addresses the call fails and must leave the output as it was.
    std::uint32_t untouched = 7;
    EXPECT_FALSE(ChooseLocalAddress(nullptr, 0, untouched));
    EXPECT_EQ(7u, untouched);
}

TEST(LocalAddress, NumberAndTextAgree)
{
    std::uint32_t number = 0;
    // Sixteen bytes hold the longest dotted address, 15 characters, and its zero.
    char text[16] = "unchanged";
    if (!GetLocalAddress(&number, text, sizeof text)) {
        EXPECT_STREQ("unchanged", text); // a host without a resolvable name
        return;
    }
    char expected[16];
    // Takes the number apart from the highest byte down, the same order that Ip uses.
    std::snprintf(expected, sizeof expected, "%u.%u.%u.%u", number >> 24, (number >> 16) & 0xFF,
                  (number >> 8) & 0xFF, number & 0xFF);
    EXPECT_STREQ(expected, text);
}

} // namespace
