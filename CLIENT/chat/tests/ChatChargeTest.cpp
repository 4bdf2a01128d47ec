/*
 * Checks how one chat window handles paid tutoring, using a real charge centre between two
 * recording fakes. The tests call CChatCharge directly; it reaches the centre through WindowSide,
 * reads and moves the centre's state, and its messages leave through the centre to ServerLink.
 * Notices, links and questions go to WindowSide, which keeps them for comparison. Heartbeats and
 * the end of the paid minutes come from a fake clock, so time passes just when a test advances it.
 */
#include "ChargeCenter.h"
#include "ChatCharge.h"
#include "ChatChargeHost.h"
#include "CommandMessage.h"
#include "FakeTimerSource.h"
#include "GbkText.h"
#include "Prompter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kOwn = 10001;
constexpr std::uint32_t kPeer = 10002;

// An absent field reads as "<missing>", which keeps it apart from a field that is there but empty.
std::string Field(const std::string& msg, const char* key)
{
    char value[CMD_MSG_VALUE_BUFFER_SIZE] = {};
    return CommandMessageGetField(msg.c_str(), key, value, sizeof value) ? std::string(value) : "<missing>";
}

// The program's side of the tutoring record: what went to the server.
class ServerLink : public IChargeHost {
public:
    // The centre gets no window from here, so whatever a test wants done by the window's side it
    // must call on the charge object itself.
    IChargeWindow* OpenChargeWindow(std::uint32_t) override { return nullptr; }
    void PlayRequestSound() override {}
    int SendToServer(const char* bytes, int count) override
    {
        // Copies the message by its count, in sending order, because the buffer belongs to the
        // caller.
        sent.emplace_back(bytes, static_cast<std::size_t>(count));
        return 1;
    }
    // The relayed messages to the peer with the field's value.
    int Count(const char* key, const std::string& value) const
    {
        int n = 0;
        for (const std::string& m : sent)
            n += Field(m, key) == value ? 1 : 0;
        return n;
    }

    std::vector<std::string> sent;
};

// The window's side, recorded.
class WindowSide : public IChatChargeHost {
public:
    // Null until a test or SetUp assigns it, which has to happen before the charge object is used.
    CChargeCenter* ChargeCenter() override { return center; }
    std::uint32_t ChargePeer() const override { return kPeer; }
    bool ChargePeerAway() const override { return away; }
    bool ChargeTalking() const override { return talking; }
    bool ChargeBroadcasting() const override { return broadcasting; }
    // Notices come in as GBK and are kept as UTF-8, so they compare directly with the literals in
    // this source.
    void ShowChargeNotice(const std::string& text) override { notices.push_back(GbkToUtf8(text)); }
    void AppendChargeNotice(const std::string& text) override { appended.push_back(GbkToUtf8(text)); }
    void InsertChargeLink(const std::string& text, const char* code, char choice) override
    {
        // Joins the three parts into one string, so a test can compare a whole link, as in
        // "拒绝|CHGRSL|0".
        links.push_back(GbkToUtf8(text) + "|" + code + "|" + choice);
    }
    void RemoveChargeLinks(const char* code) override { removed.emplace_back(code); }
    int AskAboutCharge(const QString& text, unsigned) override
    {
        // The question is recorded and answered at once with the value set beforehand, which is
        // yes unless a test changes it.
        asked.push_back(text.toStdString());
        return answer;
    }
    bool OpenChargePresents() override
    {
        ++presents;
        return true;
    }
    void StartChargeCallTimer() override { ++callTimers; }
    void StopChargeTalk() override { ++talkStops; }

    // By default the peer is present, a talk is running and nothing is broadcast. A test changes
    // just the condition it is about.
    CChargeCenter* center = nullptr;
    bool away = false;
    bool talking = true;
    bool broadcasting = false;
    int answer = IDYES;
    std::vector<std::string> notices;
    std::vector<std::string> appended;
    std::vector<std::string> links;
    std::vector<std::string> removed;
    std::vector<std::string> asked;
    int presents = 0;
    int callTimers = 0;
    int talkStops = 0;
};

class ChatChargeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_center.SetLoginUid(kOwn);
        m_center.SetEnabled(true);
        m_window.center = &m_center;
    }

    // The teacher's side of a lesson the peer accepted, paid for minutes minutes.
    void RunLesson(int minutes)
    {
        // Partner and state are set by hand to what a sent request would have left, so the lesson
        // starts without a request going out.
        m_center.SetPartner(kPeer);
        m_center.SetState(CChargeCenter::kRequesting);
        m_charge.OnAccepted("trade1", minutes);
    }

    // A "CHGRSL" action text with the choice at its place.
    static std::string AnswerTag(char choice) { return std::string(25, 'x') + choice; }

    // The order matters: members are destroyed from the last to the first, so the charge object
    // goes while the window, centre and clock it works with still exist.
    CFakeTimerSource m_clock{1000};
    ServerLink m_server;
    CChargeCenter m_center{&m_server};
    WindowSide m_window;
    CChatCharge m_charge{m_window};
};

} // namespace

TEST_F(ChatChargeTest, WithoutTutoringTheButtonOffersAPresentAndABroadcastNothing)
{
    m_center.SetEnabled(false);
    m_charge.Request();
    EXPECT_EQ(m_window.presents, 1);
    // The count of presents stays at one: in a broadcast window the same button does nothing.
    m_window.broadcasting = true;
    m_charge.Request();
    EXPECT_EQ(m_window.presents, 1);
    EXPECT_TRUE(m_server.sent.empty());
}

TEST_F(ChatChargeTest, ARequestThatCannotGoOutSaysWhy)
{
    // Each row has one obstacle and the notice it must give.
    const struct {
        const char* name;
        bool away;
        int state;
        const char* notice;
    } cases[] = {
        {"peer away", true, CChargeCenter::kIdle, "对方不在线，您不能进行收费陪练。\r\n"},
        {"asking another", false, CChargeCenter::kRequesting,
         "您不能同时向多人请求收费陪练，请先结束其他的陪练请求。\r\n"},
        {"lesson running", false, CChargeCenter::kRunning,
         "您不能同时与多人进行收费陪练，请先结束与其他人的陪练。\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_window.notices.clear();
        m_window.away = c.away;
        m_center.SetState(c.state);
        m_charge.Request();
        EXPECT_EQ(m_window.notices, std::vector<std::string>{c.notice});
        EXPECT_TRUE(m_server.sent.empty());
        // A refused request must leave the state alone, or it would break the request or lesson
        // that is already under way.
        EXPECT_EQ(m_center.State(), c.state);
    }
}

TEST_F(ChatChargeTest, APeersRequestIsOfferedWithItsLinksUnlessALessonIsUnderWay)
{
    // The second column is both the expected return value and whether links appear.
    const struct {
        int state;
        int offered;
    } cases[] = {{CChargeCenter::kIdle, 1}, {CChargeCenter::kRequested, 0}, {CChargeCenter::kRunning, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        m_window.links.clear();
        m_center.SetState(c.state);
        // Cleared so that the peer found as partner afterwards can only have been put there by
        // OnRequest, not left by an earlier row.
        m_center.SetPartner(0);
        EXPECT_EQ(m_charge.OnRequest(300), c.offered);
        if (c.offered) {
            // Both links carry the same code; the last character tells them apart, 1 for accepting
            // and 0 for refusing. Answer gets that choice back in its text.
            EXPECT_EQ(m_window.links, (std::vector<std::string>{"接受|CHGRSL|1", "拒绝|CHGRSL|0"}));
            EXPECT_EQ(m_center.State(), CChargeCenter::kRequested);
            EXPECT_EQ(m_center.Partner(), kPeer);
        } else {
            EXPECT_TRUE(m_window.links.empty());
            EXPECT_EQ(m_center.State(), c.state);
        }
    }
}

TEST_F(ChatChargeTest, AnAnsweredRequestGoesBackWithItsReason)
{
    // Accepting in the second row still ends in "no": this fixture gives the centre no account, so
    // there is no balance to pay from.
    const struct {
        const char* name;
        char choice;
        const char* reason;
    } cases[] = {{"refused", '0', "<missing>"}, {"no money", '1', "nomoney"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.sent.clear();
        // Back to idle first, because OnRequest returns 0 while an earlier request is waiting.
        m_center.SetState(CChargeCenter::kIdle);
        ASSERT_EQ(m_charge.OnRequest(300), 1);
        m_charge.Answer(AnswerTag(c.choice).c_str());
        ASSERT_EQ(m_server.sent.size(), 1u);
        EXPECT_EQ(Field(m_server.sent[0], "result"), "no");
        EXPECT_EQ(Field(m_server.sent[0], "reason"), c.reason);
        EXPECT_EQ(m_center.State(), CChargeCenter::kIdle);
        EXPECT_EQ(m_center.Partner(), 0u);
    }
    // The last row left the centre idle. The count of one is that row's own answer, so this late
    // acceptance must add nothing.
    m_charge.Answer(AnswerTag('1').c_str());
    EXPECT_EQ(m_server.sent.size(), 1u) << "a request no longer waiting is not answered";
}

TEST_F(ChatChargeTest, ALessonBeatsUntilItsPaidMinutesAreOverThenStopsTheTalk)
{
    RunLesson(2);
    EXPECT_EQ(m_center.State(), CChargeCenter::kRunning);
    EXPECT_EQ(m_window.callTimers, 1);
    // Starting the lesson takes away the links coded CHGREQ, a different code from the CHGRSL of
    // the answer links.
    EXPECT_EQ(m_window.removed, std::vector<std::string>{"CHGREQ"});
    EXPECT_EQ(m_charge.Minutes(), 2);
    m_clock.Advance(CChatCharge::kActivePeriod);
    EXPECT_EQ(m_server.Count("subcmd", "active"), 1);
    // Together with the period above this stops one minutes check short of 120000 ms. The next
    // advance lands exactly on two minutes, and that check ends the lesson.
    m_clock.Advance(2 * 60000 - CChatCharge::kActivePeriod - CChatCharge::kMinutesPeriod);
    EXPECT_EQ(m_window.talkStops, 0);
    m_clock.Advance(CChatCharge::kMinutesPeriod);
    EXPECT_EQ(m_window.talkStops, 1);
    EXPECT_EQ(m_center.State(), CChargeCenter::kIdle);
    EXPECT_EQ(m_window.notices.back(), "对方余额不足，计时已停止，本次收费陪练结束。\r\n");
    // The count is taken after the lesson has ended and compared three periods later, so a
    // heartbeat timer left running would show.
    const int beats = m_server.Count("subcmd", "active");
    m_clock.Advance(CChatCharge::kActivePeriod * 3);
    EXPECT_EQ(m_server.Count("subcmd", "active"), beats) << "the heartbeat stopped with the lesson";
}

TEST_F(ChatChargeTest, EndingARunningLessonTellsTheServerOnce)
{
    RunLesson(10);
    // Counting from here leaves out whatever starting the lesson has sent.
    const std::size_t before = m_server.sent.size();
    m_charge.End();
    EXPECT_EQ(m_server.sent.size(), before + 1);
    EXPECT_EQ(m_center.State(), CChargeCenter::kIdle);
    EXPECT_EQ(m_window.notices.back(), "停止了视频或音频，计时已停止，本次收费陪练结束。\r\n");
    // The lesson is already over, so a second End must send nothing. The advance below shows the
    // same for the heartbeat.
    m_charge.End();
    EXPECT_EQ(m_server.sent.size(), before + 1);
    m_clock.Advance(CChatCharge::kActivePeriod * 2);
    EXPECT_EQ(m_server.sent.size(), before + 1);
}

TEST_F(ChatChargeTest, ClosingAsksOnlyDuringALesson)
{
    // Rows that must not ask carry IDNO, so a question asked by mistake would also turn the
    // expected 1 into 0. The last row's lesson is with another user, which is no reason to hold
    // this window open.
    const struct {
        const char* name;
        int state;
        std::uint32_t partner;
        int answer;
        int closes;
        bool asks;
        int endState;
    } cases[] = {
        {"idle", CChargeCenter::kIdle, kPeer, IDNO, 1, false, CChargeCenter::kIdle},
        {"own request withdrawn", CChargeCenter::kRequesting, kPeer, IDNO, 1, false, CChargeCenter::kIdle},
        {"peer's request refused", CChargeCenter::kRequested, kPeer, IDNO, 1, false, CChargeCenter::kIdle},
        {"lesson, kept", CChargeCenter::kRunning, kPeer, IDNO, 0, true, CChargeCenter::kRunning},
        {"lesson, closed", CChargeCenter::kRunning, kPeer, IDYES, 1, true, CChargeCenter::kRunning},
        {"another's lesson", CChargeCenter::kRunning, 10099, IDNO, 1, false, CChargeCenter::kRunning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_window.asked.clear();
        m_window.answer = c.answer;
        m_center.SetState(c.state);
        m_center.SetPartner(c.partner);
        EXPECT_EQ(m_charge.CanClose(), c.closes);
        EXPECT_EQ(!m_window.asked.empty(), c.asks);
        // CanClose ends requests in either direction but not a lesson: even after a yes the state
        // is still running, and ending it is left to the caller.
        EXPECT_EQ(m_center.State(), c.endState);
    }
}

TEST_F(ChatChargeTest, AChargeThatGoesAwayStopsItsTimers)
{
    // A second charge object, so it can be destroyed in the middle of the test. The fixture's own
    // one has started no lesson, and both timers counted below belong to this one.
    WindowSide window;
    window.center = &m_center;
    auto charge = std::make_unique<CChatCharge>(window);
    m_center.SetPartner(kPeer);
    charge->OnAccepted("trade2", 5);
    ASSERT_EQ(m_clock.ActiveTimers(), 2u);
    // Destroyed without End being called. A timer still running after this would call into a freed
    // object.
    charge.reset();
    EXPECT_EQ(m_clock.ActiveTimers(), 0u);
}
