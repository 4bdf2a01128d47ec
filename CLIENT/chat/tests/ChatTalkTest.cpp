/*
 * Takes CChatTalk through requesting, accepting, linking and ending voice and video talks without
 * a window or a network. Input comes from the user's request calls, the peer's controls in
 * OnPeerShareRequest, link states and timer ticks; what the talk does in return goes through
 * IChatTalkHost, where WindowSide logs it. The flags in State() carry a talk from step to step,
 * and some tests set them directly to start in the middle. Timers never fire by themselves here: a
 * test calls OnTimer for each tick.
 */
#include "ChatMediaHost.h"
#include "ChatTalk.h"
#include "ChatTalkHost.h"
#include "ChatVideoPage.h"
#include "GbkText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kPeer = 10002;

// The window's side, recorded: what went to the peer as "subcmd object request yes" or "cancel object", and
// the notices in UTF-8.
class WindowSide : public IChatTalkHost {
public:
    std::uint32_t TalkPeer() const override { return kPeer; }
    bool TalkPeerAway() const override { return away; }
    bool TalkPeerDirect() const override { return direct; }
    // Clears the flag that TalkPeerDirect reports, so a test can see that the talk gave up the
    // direct link.
    void ForgetPeerDirect() override { direct = false; }
    std::string TalkPeerName() const override { return Utf8ToGbk("乙方"); }
    bool TalkBroadcasting() const override { return broadcasting; }
    void RefuseGroupTalk() override { ++groupRefusals; }
    int SendTalkControl(const char* subcmd, const char* object, int request, int yes) override
    {
        sent.push_back(std::string(subcmd) + " " + object + " " + std::to_string(request) + " " + std::to_string(yes));
        // The control is logged even while online is false; the caller learns from the 0 alone
        // that it did not go out.
        return online ? 1 : 0;
    }
    int SendTalkCancel(const char* object) override
    {
        sent.push_back(std::string("cancel ") + object);
        return online ? 1 : 0;
    }
    // Probe answers share the list with the controls but are logged as the bare answer, without
    // the other arguments.
    void SendProbeAnswer(const char* answer, int, std::uint32_t, int) override { sent.emplace_back(answer); }
    void TouchTalkPeer(bool) override {}
    void RequestPeerLink(int kind) override { linkRequests.push_back(kind); }
    bool UseTalkRelay(int start) override
    {
        // Logs the start value and always reports success, so these tests do not cover a relay
        // that cannot be had.
        relays.push_back(start);
        return true;
    }
    Ping TalkPeerPing() const override { return ping; }
    void PingTalkPeer() override {}
    void RemoveTalkMedia(bool video, DWORD direction) override
    {
        removedMedia.push_back(std::string(video ? "video " : "audio ") + std::to_string(direction));
    }
    void CloseTalkRelay() override { ++relayCloses; }
    int SoundTrouble() override { return trouble; }
    void ShowTalkNotice(const std::string& text) override { notices.push_back(GbkToUtf8(text)); }
    void AppendTalkNotice(const std::string&) override {}
    void InsertTalkLink(const std::string& text, const char* code, char choice) override
    {
        // Joined as text, code and choice, for example "取消|CRSHRV|0" for the link that goes with
        // an own video request.
        links.push_back(GbkToUtf8(text) + "|" + code + "|" + choice);
    }
    void RemoveTalkLinks(const char* code) override { removedLinks.emplace_back(code); }
    void RemoveRequestLinks(const char*) override {}
    // The change must run here and at once, or whatever the talk does inside it would never reach
    // the lists.
    void KeepInputSelection(const std::function<void()>& change) override { change(); }
    void FocusTalkInput() override {}
    void SetTalkAvState(int code) override { avStates.push_back(code); }
    void ShowTalkVideoTab() override {}
    bool ShowTalkVideo(int) override { return devices; }
    bool AddTalkAudio(int) override { return devices; }
    void StartTalkCallTimer() override { ++callTimers; }
    void StopTalkCallTimer() override {}
    void UpdateTalkSidePage() override {}
    void ShowSidePageIfBusy() override {}
    // A set holds an id once however often the timer is started, and killing an id that is not
    // there does nothing. A count of 1 or 0 therefore says whether the timer is running.
    void SetTalkTimer(UINT_PTR id, UINT) override { timers.insert(id); }
    void KillTalkTimer(UINT_PTR id) override { timers.erase(id); }
    void PlayTalkSound(int index) override { sounds.push_back(index); }
    // A stop is logged as -1 among the sound indexes, which keeps the order of playing and
    // stopping.
    void StopTalkSound() override { sounds.push_back(-1); }
    void QueryCharge() override {}
    void EndCharge() override { ++chargeEnds; }

    bool Sent(const std::string& message) const { return std::find(sent.begin(), sent.end(), message) != sent.end(); }

    bool away = false;
    bool direct = true;
    bool broadcasting = false;
    bool online = true;
    bool devices = true;
    int trouble = 0;
    Ping ping = Ping::Pending;
    int groupRefusals = 0;
    int relayCloses = 0;
    int callTimers = 0;
    int chargeEnds = 0;
    std::vector<std::string> sent;
    std::vector<std::string> notices;
    std::vector<std::string> links;
    std::vector<std::string> removedLinks;
    std::vector<std::string> removedMedia;
    std::vector<int> avStates;
    std::vector<int> linkRequests;
    std::vector<int> relays;
    std::vector<int> sounds;
    std::set<UINT_PTR> timers;
};

class ChatTalkTest : public ::testing::Test {
protected:
    // A talk of that kind that this user asked for and the peer accepted.
    void RunOwnTalk(bool video)
    {
        if (video)
            m_talk.OnRequestVideo();
        else
            m_talk.OnRequestAudio();
        // Request 0 with yes 1 is the peer's acceptance, and it counts only because the own
        // request went out just before. A failing ASSERT leaves this helper but not the test that
        // called it.
        ASSERT_EQ(m_talk.OnPeerShareRequest(kPeer, "share", video ? "videos" : "audios", 0, 1), 1);
        ASSERT_TRUE(m_talk.IsTalking());
    }

    // Must stay ahead of m_talk, which is constructed with a reference to it.
    WindowSide m_window;
    CChatTalk m_talk{m_window};
};

} // namespace

TEST_F(ChatTalkTest, ARequestGoesOutOnlyWhenNothingStandsInItsWay)
{
    // One row is free to send, and each of the others has a single obstacle, so a failure points
    // to one check. The broadcast row has no notice because that refusal goes through
    // RefuseGroupTalk.
    const struct {
        const char* name;
        bool broadcasting;
        bool away;
        bool audioRunning;
        bool sent;
        int refusals;
        const char* notice;
    } cases[] = {
        {"free", false, false, false, true, 0, "您正请求与对方进行视频交流。"},
        {"broadcast", true, false, false, false, 1, nullptr},
        {"peer away", false, true, false, false, 0, "对方不在线，您不能跟对方进行视频交流。\r\n"},
        {"voice running", false, false, true, false, 0,
         "您正在与对方进行语音交谈，要与对方进行视频交谈，请先挂断语音交谈。重新请求。\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowSide window;
        window.broadcasting = c.broadcasting;
        window.away = c.away;
        CChatTalk talk(window);
        // Sets the flag directly to stand in the middle of a voice talk, without going through
        // request and acceptance.
        talk.State().audioTalk = c.audioRunning ? 1 : 0;
        talk.OnRequestVideo();
        EXPECT_EQ(window.Sent("share videos 1 0"), c.sent);
        EXPECT_EQ(talk.State().videoRequestSent, c.sent ? 1 : 0);
        EXPECT_EQ(window.groupRefusals, c.refusals);
        if (c.notice)
            EXPECT_EQ(window.notices.front(), c.notice);
        EXPECT_EQ(window.links, c.sent ? std::vector<std::string>{"取消|CRSHRV|0"} : std::vector<std::string>{});
    }
}

TEST_F(ChatTalkTest, AnAnswerNobodyAskedForStartsNothing)
{
    for (const char* object : {"videos", "audios"}) {
        SCOPED_TRACE(object);
        // The result 1 says that the control was dealt with, not that a talk began. The control
        // from another uid further down gives 0 instead.
        EXPECT_EQ(m_talk.OnPeerShareRequest(kPeer, "share", object, 0, 1), 1);
        EXPECT_FALSE(m_talk.IsTalking());
        EXPECT_TRUE(m_window.avStates.empty());
        EXPECT_TRUE(m_window.timers.empty());
    }
    EXPECT_EQ(m_talk.OnPeerShareRequest(kPeer + 1, "share", "videos", 1, 0), 0) << "another peer's control";
    EXPECT_FALSE(m_talk.IsBusy());
}

TEST_F(ChatTalkTest, TheLinkAttemptsGiveUpOnTheDirectLinkAndTakeTheRelay)
{
    // How soon the relay is taken depends on the ping. While it is pending, ticks pass without a
    // link request until one more than kLinkTickLimit. Once it is done, there are as many requests
    // as ticks, up to one more than kLinkRequestLimit. After a failed ping the first tick makes
    // one request and takes the relay as well.
    const struct {
        const char* name;
        IChatTalkHost::Ping ping;
        int ticks;
        std::size_t requests;
    } cases[] = {
        {"ping never done", IChatTalkHost::Ping::Pending, CChatDlgIds::kLinkTickLimit + 1, 0},
        {"ping done", IChatTalkHost::Ping::Done, CChatDlgIds::kLinkRequestLimit + 1,
         static_cast<std::size_t>(CChatDlgIds::kLinkRequestLimit + 1)},
        {"ping failed", IChatTalkHost::Ping::Failed, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowSide window;
        window.ping = c.ping;
        CChatTalk talk(window);
        talk.OnRequestVideo();
        talk.OnPeerShareRequest(kPeer, "share", "videos", 0, 1);
        ASSERT_EQ(window.timers.count(CChatDlgIds::TIMER_VIDEO_LINK), 1u);
        // Runs all ticks but the last, so the two checks around the final tick pin the switch to
        // exactly that one. With a single tick the loop does not run at all.
        for (int i = 0; i < c.ticks - 1; ++i)
            talk.OnTimer(CChatDlgIds::TIMER_VIDEO_LINK);
        EXPECT_TRUE(window.relays.empty());
        talk.OnTimer(CChatDlgIds::TIMER_VIDEO_LINK);
        EXPECT_EQ(window.relays, std::vector<int>{1});
        EXPECT_EQ(window.linkRequests.size(), c.requests);
        // Taking the relay also ends the attempts: the timer is gone and linkSettled is set.
        EXPECT_EQ(window.timers.count(CChatDlgIds::TIMER_VIDEO_LINK), 0u);
        EXPECT_EQ(talk.State().linkSettled, 1);
    }
}

TEST_F(ChatTalkTest, ADirectLinkStopsTheAttemptsAndALostOneEndsTheTalks)
{
    RunOwnTalk(false);
    m_talk.OnPeerLinkState(1);
    EXPECT_EQ(m_window.notices.back(), "与对方建立UDP直连成功。\r\n");
    EXPECT_EQ(m_window.callTimers, 1);
    EXPECT_EQ(m_window.timers.count(CChatDlgIds::TIMER_AUDIO_LINK), 0u);
    // State 1 above reported the direct link as made; 5 reports it as lost. The talk has to end,
    // forget the direct link and stop the charge, since nothing carries it any more.
    m_talk.OnPeerLinkState(5);
    EXPECT_FALSE(m_talk.IsTalking());
    EXPECT_FALSE(m_window.direct);
    EXPECT_EQ(m_window.chargeEnds, 1);
    EXPECT_EQ(m_window.avStates.back(), CChatVideoPage::kVoiceEnded);
}

TEST_F(ChatTalkTest, ATalkThePeerEndedAsksForNoMoreLinks)
{
    // With a finished ping the very first tick asks for a link. While the ping is pending that
    // tick would ask for none, and there would be no count to compare later.
    m_window.ping = IChatTalkHost::Ping::Done;
    RunOwnTalk(true);
    m_talk.OnTimer(CChatDlgIds::TIMER_VIDEO_LINK);
    ASSERT_EQ(m_window.linkRequests.size(), 1u);
    ASSERT_EQ(m_talk.OnPeerShareRequest(kPeer, "stopshr", "videos", 1, 0), 1);
    EXPECT_FALSE(m_talk.IsTalking());
    // Sends a tick after the talk has ended, as if it had still been on its way. It must neither
    // ask for a link nor fall back to the relay.
    m_talk.OnTimer(CChatDlgIds::TIMER_VIDEO_LINK);
    EXPECT_EQ(m_window.linkRequests.size(), 1u);
    EXPECT_EQ(m_window.timers.count(CChatDlgIds::TIMER_VIDEO_LINK), 0u);
    EXPECT_TRUE(m_window.relays.empty());
}

TEST_F(ChatTalkTest, ClosingEndsEachTalkAndRequestAsThePeerExpects)
{
    // The way out depends on who began and how far it got: a running talk is stopped with stopshr,
    // an own request is cancelled, and a peer's request is answered with request 0 and yes 0.
    // Where both kinds are open, video comes before voice.
    const struct {
        const char* name;
        ChatTalkState state;
        std::vector<std::string> sent;
    } cases[] = {
        {"voice talk", {.audioTalk = 1}, {"stopshr audios 1 0"}},
        {"video talk", {.videoTalk = 1}, {"stopshr videos 1 0"}},
        {"own requests", {.videoRequestSent = 1, .audioRequestSent = 1}, {"cancel videos", "cancel audios"}},
        {"peer's requests",
         {.videoRequestReceived = 1, .audioRequestReceived = 1},
         {"share videos 0 0", "share audios 0 0"}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowSide window;
        CChatTalk talk(window);
        // Flags a row does not name keep their defaults, so a row opens just the steps it lists.
        talk.State() = c.state;
        talk.StopAll();
        EXPECT_EQ(window.sent, c.sent);
        EXPECT_FALSE(talk.IsBusy());
        // The relay is closed once in every row, even in the one with nothing to end.
        EXPECT_EQ(window.relayCloses, 1);
    }
}

TEST_F(ChatTalkTest, EachSoundDeviceTroubleIsToldOnceWhileTheTalkRuns)
{
    RunOwnTalk(false);
    ASSERT_EQ(m_window.timers.count(CChatDlgIds::TIMER_AUDIO_DEVICES), 1u);
    // Starting the talk may already have left notices, so new ones are counted from here.
    const std::size_t before = m_window.notices.size();
    m_window.trouble = IChatMediaHost::kNoMicrophone;
    m_talk.OnTimer(CChatDlgIds::TIMER_AUDIO_DEVICES);
    m_talk.OnTimer(CChatDlgIds::TIMER_AUDIO_DEVICES);
    // The troubles are bits that can be set together. The first tick reports the microphone, the
    // second finds nothing new, and this one adds the speaker, which makes two notices in three
    // ticks.
    m_window.trouble |= IChatMediaHost::kNoSpeaker;
    m_talk.OnTimer(CChatDlgIds::TIMER_AUDIO_DEVICES);
    EXPECT_EQ(m_window.notices.size(), before + 2);
    m_window.trouble = -1;
    m_talk.OnTimer(CChatDlgIds::TIMER_AUDIO_DEVICES);
    EXPECT_EQ(m_window.timers.count(CChatDlgIds::TIMER_AUDIO_DEVICES), 0u) << "no media hub, no more checks";
}

TEST_F(ChatTalkTest, ThePeersCancelEndsOnlyTheRequestItNames)
{
    // The plural names end a request. The singular ones and CRfile are accepted with 1 but leave
    // both requests alone, and an object that is not known gives 0.
    const struct {
        const char* subcmd;
        const char* object;
        int handled;
        bool videoEnds;
        bool voiceEnds;
    } cases[] = {
        {"CRsend", "videos", 1, true, false}, {"CRsend", "audios", 1, false, true},
        {"CRsend", "video", 1, false, false}, {"CRrecv", "audio", 1, false, false},
        {"CRfile", "x", 1, false, false},     {"CRsend", "screen", 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.subcmd) + " " + c.object);
        WindowSide window;
        CChatTalk talk(window);
        // Both requests are open in every row, so ending the wrong one, or both, would show.
        talk.State().videoRequestReceived = 1;
        talk.State().audioRequestReceived = 1;
        EXPECT_EQ(talk.OnPeerShareRequest(kPeer, c.subcmd, c.object, 0, 0), c.handled);
        EXPECT_EQ(talk.State().videoRequestReceived, c.videoEnds ? 0 : 1);
        EXPECT_EQ(talk.State().audioRequestReceived, c.voiceEnds ? 0 : 1);
    }
}
