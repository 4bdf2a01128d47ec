/*
 * Checks the relogin state and the verdict on an acknowledgement without any network or real
 * clock. Attempts, answers and ticks are fed in by hand, so each rule shows in the return values
 * alone. The clock and verdict rules run through tables whose case name is added to a failure
 * message.
 */
#include "ReloginHandshake.h"

#include "ServerEvents.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(ReloginHandshake, AnAnswerCountsOnlyForTheReloginInFlight)
{
    CReloginHandshake handshake;
    EXPECT_FALSE(handshake.TakeAnswer()) << "nothing was sent";
    handshake.NoteReloginSent(true);
    EXPECT_TRUE(handshake.TakeAnswer());
    EXPECT_FALSE(handshake.TakeAnswer()) << "a second answer to one relogin";
    handshake.NoteReloginSent(true);
    // Losing the connection clears the mark set just before, so an answer that arrives late cannot
    // sign the user in.
    handshake.ConnectionLost();
    EXPECT_FALSE(handshake.TakeAnswer()) << "the answer of a lost connection";
    handshake.NoteReloginSent(false);
    EXPECT_FALSE(handshake.TakeAnswer()) << "a relogin that could not be sent";
}

TEST(ReloginHandshake, TheNetworkNoticeComesAfterTheFifthAttemptAndStartsTheCountAnew)
{
    CReloginHandshake handshake;
    std::vector<int> noticesAt;
    for (int attempt = 1; attempt <= 12; ++attempt) {
        handshake.NoteReconnectAttempt();
        if (handshake.ConnectFailed())
            noticesAt.push_back(attempt);
    }
    // The count reaches 5 at attempt 5, goes back to 0 and reaches 5 again at attempt 10; attempts
    // 11 and 12 leave it at 2.
    EXPECT_EQ(noticesAt, (std::vector<int>{kReconnectsBeforeNotice, 2 * kReconnectsBeforeNotice}));
    EXPECT_EQ(handshake.ReconnectAttempts(), 2);
}

TEST(ReloginHandshake, SigningInEndsTheReconnectingAndHearsTheServer)
{
    CReloginHandshake handshake;
    handshake.SetManualOffline(true);
    handshake.NoteReconnectAttempt();
    handshake.SignedIn(1000);
    EXPECT_FALSE(handshake.ManualOffline());
    EXPECT_EQ(handshake.ReconnectAttempts(), 0);
    EXPECT_EQ(handshake.LastServerReply(), 1000u);
}

struct SilenceCase {
    const char* name;
    std::uint32_t lastReply;
    std::uint32_t now;
    bool silent;
};

TEST(ReloginHandshake, ServerSilenceAcrossTheClocksWrap)
{
    // The difference is taken in unsigned 32 bits, so a wrap does no harm: from 0xFFFFFF00 to
    // 0x100 is 0x200, or 512 ms, and the last case gives 50000 + 0x300 = 50768 ms, past the limit.
    // Exactly 50000 ms still counts as heard.
    const std::vector<SilenceCase> cases = {
        {"just heard", 1000, 1000, false},
        {"at the limit", 1000, 1000 + kServerSilenceLimit, false},
        {"past the limit", 1000, 1001 + kServerSilenceLimit, true},
        {"heard before the wrap", 0xFFFFFF00u, 0x100u, false},
        {"silent across the wrap", 0xFFFFFF00u, kServerSilenceLimit + 0x200u, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CReloginHandshake handshake;
        handshake.NoteServerReply(c.lastReply);
        EXPECT_EQ(handshake.ServerSilent(c.now), c.silent);
    }
}

struct VerdictCase {
    const char* name;
    int hasTimes;
    const char* lastLogin;
    ReloginVerdict verdict;
};

TEST(ReloginHandshake, JudgeReloginAck)
{
    const char* sessionLogin = "2026-12-17 08:00:00";
    // The first case has a matching login time on purpose: without the times flag the text is not
    // considered. With the flag set, an empty time counts as a different login.
    const std::vector<VerdictCase> cases = {
        {"no times", 0, sessionLogin, ReloginVerdict::StayOffline},
        {"our own login", 1, sessionLogin, ReloginVerdict::Resume},
        {"a login elsewhere meanwhile", 1, "2026-12-17 08:05:00", ReloginVerdict::Restart},
        {"no login time", 1, "", ReloginVerdict::Restart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoginAckRecord record;
        record.hasTimes = c.hasTimes;
        SetRecordText(record.timelast, c.lastLogin);
        EXPECT_EQ(JudgeReloginAck(record, sessionLogin), c.verdict);
    }
}

} // namespace
