/*
 * Tests the sending of one text to many recipients, one per clock step, against a host that
 * records calls and a clock moved by hand. A test sets a list or a group, calls Start and advances
 * the clock, then compares the recorded recipients, notices and end signals. Timing is exact
 * because nothing depends on real time. Group sends also have a wait for an answer, which
 * EndGroupWait ends and reports.
 */
#include "ChatBroadcast.h"
#include "ChatBroadcastHost.h"
#include "FakeTimerSource.h"
#include "GbkText.h"
#include "UserRecord.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The window's side, recorded: who got the text, what the user was told, when sending ran and ended.
class RecordingHost : public IChatBroadcastHost {
public:
    bool SendBroadcastText(std::uint32_t recipient, const std::string& markup, bool toGroup) override
    {
        sent.push_back(recipient);
        texts.push_back(markup);
        groupSends.push_back(toGroup);
        // The attempt is recorded even when it is refused, so sent lists those tried and not those
        // reached.
        return refused.count(recipient) == 0;
    }
    // Notices arrive in GBK and are converted, so tests can compare them with UTF-8 literals.
    void TellBroadcastNotice(const std::string& text) override { notices.push_back(GbkToUtf8(text)); }
    std::vector<UserRecord*> BroadcastGroupContacts(std::uint32_t groupUid) override
    {
        // Keeps each lookup, which lets a test see that the group is asked for again at every
        // Start.
        asked.push_back(groupUid);
        return members;
    }
    void BroadcastRunning() override { ++running; }
    void BroadcastEnded(bool toList) override { ended.push_back(toList); }

    std::vector<std::uint32_t> sent;
    std::vector<std::string> texts;
    std::vector<bool> groupSends;
    std::set<std::uint32_t> refused;
    std::vector<std::string> notices;
    std::vector<UserRecord*> members;
    std::vector<std::uint32_t> asked;
    int running = 0;
    std::vector<bool> ended;
};

class ChatBroadcastTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Makes uids 20000 to 20005 with the nicks user0 to user5; notices are checked against
        // these nicks.
        for (int i = 0; i < 6; ++i) {
            auto user = std::make_unique<UserRecord>();
            user->uid = 20000 + static_cast<std::uint32_t>(i);
            SetRecordText(user->nick, "user" + std::to_string(i));
            m_users.push_back(std::move(user));
        }
    }

    // The pointers are borrowed from m_users, and count must not exceed the six made in SetUp.
    std::vector<UserRecord*> Users(std::size_t count) const
    {
        std::vector<UserRecord*> users;
        for (std::size_t i = 0; i < count; ++i)
            users.push_back(m_users[i].get());
        return users;
    }

    std::vector<std::uint32_t> Uids(std::size_t count) const
    {
        std::vector<std::uint32_t> uids;
        for (std::size_t i = 0; i < count; ++i)
            uids.push_back(m_users[i]->uid);
        return uids;
    }

    // Steps the clock until the broadcast ends, at most limit steps.
    void RunOut(int limit = 20)
    {
        // The limit keeps a broadcast that never ends from hanging the test; the checks afterwards
        // then fail instead.
        for (int i = 0; i < limit && m_broadcast.IsRunning(); ++i)
            m_clock.Advance(CChatBroadcast::kStep);
    }

    CFakeTimerSource m_clock{1000};
    RecordingHost m_host;
    // Declared after the clock and the host so that it is destroyed before both, as it uses them
    // while stopping its timer.
    CChatBroadcast m_broadcast{m_host};
    std::vector<std::unique_ptr<UserRecord>> m_users;
};

} // namespace

TEST_F(ChatBroadcastTest, AListGetsTheTextFirstAtOnceThenOneEveryStep)
{
    const struct {
        std::size_t users;
        int running;
    } cases[] = {{1, 0}, {2, 1}, {6, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.users);
        // Assigning a fresh recorder empties the old records but keeps the object, to which
        // m_broadcast still refers.
        m_host = RecordingHost();
        m_broadcast.SetRecipients(Users(c.users));
        m_broadcast.Start("hello");
        EXPECT_EQ(m_host.sent, Uids(1)) << "only the first before the clock moves";
        for (std::size_t step = 2; step <= c.users; ++step) {
            // One tick short of a step must send nothing, and the single tick after it must send
            // exactly one. With six users this loop runs five times, as the first text went out in
            // Start.
            m_clock.Advance(CChatBroadcast::kStep - 1);
            EXPECT_EQ(m_host.sent.size(), step - 1) << "not before the step is over";
            m_clock.Advance(1);
            EXPECT_EQ(m_host.sent.size(), step);
        }
        EXPECT_FALSE(m_broadcast.IsRunning());
        EXPECT_EQ(m_host.sent, Uids(c.users));
        EXPECT_EQ(m_host.texts, std::vector<std::string>(c.users, "hello"));
        EXPECT_EQ(m_host.groupSends, std::vector<bool>(c.users, false));
        EXPECT_EQ(m_host.running, c.running) << "the sending box only when more follow the first";
        EXPECT_EQ(m_host.ended, std::vector<bool>{true});
        EXPECT_EQ(m_broadcast.Tried(), static_cast<int>(c.users));
        EXPECT_EQ(m_broadcast.Failed(), 0);
        EXPECT_FALSE(m_broadcast.EndGroupWait()) << "a list waits for no group answer";
        // Three more steps would show up as extra sends if the timer were still running.
        m_clock.Advance(CChatBroadcast::kStep * 3);
        EXPECT_EQ(m_host.sent.size(), c.users) << "the timer stopped";
    }
}

TEST_F(ChatBroadcastTest, TheListEndsAtItsFirstEntryWithoutARecord)
{
    std::vector<UserRecord*> list = Users(4);
    // The gap at index 2 ends the list, so user3 is not reached although its record is valid.
    list[2] = nullptr;
    m_broadcast.SetRecipients(list);
    m_broadcast.Start("hi");
    RunOut();
    EXPECT_EQ(m_host.sent, Uids(2));
}

TEST_F(ChatBroadcastTest, RecipientsThatCouldNotBeSentToAreNamedAndTheRestStillGetIt)
{
    // The first and third are refused: one failure falls inside Start and the other on a timer
    // step, and both must be told and counted.
    m_host.refused = {m_users[0]->uid, m_users[2]->uid};
    m_broadcast.SetRecipients(Users(4));
    m_broadcast.Start("hi");
    RunOut();
    EXPECT_EQ(m_host.sent, Uids(4));
    EXPECT_EQ(m_host.notices, (std::vector<std::string>{"消息没有发送给 user0。\r\n", "消息没有发送给 user2。\r\n"}));
    EXPECT_EQ(m_broadcast.Tried(), 4);
    EXPECT_EQ(m_broadcast.Failed(), 2);
    EXPECT_EQ(m_host.ended, std::vector<bool>{true});
}

TEST_F(ChatBroadcastTest, AStartWhileRunningIsIgnored)
{
    m_broadcast.SetRecipients(Users(3));
    m_broadcast.Start("one");
    // The second text is neither queued nor mixed in: all three recipients get "one", and the
    // running signal comes once.
    m_broadcast.Start("two");
    RunOut();
    EXPECT_EQ(m_host.texts, std::vector<std::string>(3, "one"));
    EXPECT_EQ(m_host.running, 1);
}

TEST_F(ChatBroadcastTest, AGroupIsLookedUpAtEachStartAndWaitsForItsFirstAnswer)
{
    m_host.members = Users(3);
    m_broadcast.SetGroup(300);
    m_broadcast.Start("group hi");
    // The first text has already gone out in Start, so the wait is open before the broadcast has
    // finished. The call that ends it answers true, and the next one false.
    EXPECT_TRUE(m_broadcast.EndGroupWait()) << "an answer may come while the others are still being sent";
    EXPECT_FALSE(m_broadcast.EndGroupWait()) << "later answers change nothing";
    RunOut();
    EXPECT_EQ(m_host.sent, Uids(3));
    EXPECT_EQ(m_host.groupSends, std::vector<bool>(3, true));
    // The end signal carries false for a group and true for a list.
    EXPECT_EQ(m_host.ended, std::vector<bool>{false});

    // The group shrinks between two starts, so 3 and then 2 sends make 5; a kept copy of the
    // members would give 6.
    m_host.members = Users(2);
    m_broadcast.Start("again");
    RunOut();
    EXPECT_EQ(m_host.asked, (std::vector<std::uint32_t>{300, 300}));
    EXPECT_EQ(m_host.sent.size(), 5u) << "the group as it is now";
    EXPECT_TRUE(m_broadcast.EndGroupWait());
}

TEST_F(ChatBroadcastTest, AGroupWhoseTextsAllFailedWaitsForNoAnswer)
{
    m_host.members = Users(2);
    // With every member refused no text went out, so no answer can be expected.
    m_host.refused = {m_users[0]->uid, m_users[1]->uid};
    m_broadcast.SetGroup(300);
    m_broadcast.Start("x");
    RunOut();
    EXPECT_FALSE(m_broadcast.EndGroupWait());

    // The same group is used again without SetGroup, which shows that the failed round leaves
    // nothing behind.
    m_host.refused.clear();
    m_broadcast.Start("y");
    RunOut();
    EXPECT_TRUE(m_broadcast.EndGroupWait()) << "one text out is enough to wait";
}

// An empty group once left the broadcast running with nothing to send, and every later text was dropped.
TEST_F(ChatBroadcastTest, NobodyToSendToEndsAtOnceAndTheNextTextGoesOut)
{
    const struct {
        const char* name;
        bool group;
    } cases[] = {{"empty group", true}, {"empty list", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_host = RecordingHost();
        if (c.group)
            m_broadcast.SetGroup(301);
        else
            m_broadcast.SetRecipients({});
        m_broadcast.Start("first");
        // Nothing was sent, so the broadcast must already be idle here, or the second Start would
        // be ignored as one made while running.
        EXPECT_FALSE(m_broadcast.IsRunning());
        EXPECT_EQ(m_host.notices, std::vector<std::string>{"没有可以接收消息的联系人。\r\n"});
        EXPECT_TRUE(m_host.sent.empty());
        EXPECT_EQ(m_host.running, 0);
        EXPECT_FALSE(m_broadcast.EndGroupWait());
        EXPECT_EQ(m_clock.ActiveTimers(), 0u);

        // A group needs only new members at the host, because Start looks them up; a list has to
        // be set again.
        if (c.group)
            m_host.members = Users(2);
        else
            m_broadcast.SetRecipients(Users(2));
        m_broadcast.Start("second");
        EXPECT_EQ(m_host.sent, Uids(1));
        RunOut();
        EXPECT_EQ(m_host.sent, Uids(2));
        EXPECT_EQ(m_host.texts, std::vector<std::string>(2, "second"));
    }
}

TEST_F(ChatBroadcastTest, ABroadcastThatGoesAwayStopsItsTimer)
{
    // A host of its own outlives the broadcast, so its records can still be read after the reset.
    RecordingHost host;
    auto broadcast = std::make_unique<CChatBroadcast>(host);
    broadcast->SetRecipients(Users(4));
    broadcast->Start("hi");
    // The first text is out and three are pending, so exactly one timer must be active.
    ASSERT_EQ(m_clock.ActiveTimers(), 1u);
    broadcast.reset();
    EXPECT_EQ(m_clock.ActiveTimers(), 0u);
    // Four steps would cover all three pending texts, yet the count must stay at 1.
    m_clock.Advance(CChatBroadcast::kStep * 4);
    EXPECT_EQ(host.sent.size(), 1u);
}
