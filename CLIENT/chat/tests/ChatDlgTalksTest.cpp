/*
 * Drives the video and voice talks of a chat window and checks what each step leaves behind: lines
 * in the history, flags in Talk().State(), calls on the media hub and controls sent to the peer.
 * Some tests open a single window and play the peer by calling OnPeerShareRequest directly. Others
 * open a window for each user, joined by two relays, so that a click in one window reaches the
 * other when Pump runs. Time passes when a test advances the fake clock, so link attempts and
 * sound device checks fall on known ticks.
 */
#include "BitmapRgnButton.h"
#include "CallTimeLabel.h"
#include "ChatDlgTestSupport.h"
#include "ChatSubPage.h"
#include "ChatTalk.h"
#include "ChatTestFakes.h"
#include "ChatVideoPage.h"
#include "MyButton.h"
#include "PeerChannelServices.h"
#include "PeerPing.h"
#include "ServerEvents.h"
#include "SideTestFakes.h"
#include "SkinIconButton.h"
#include "ZoomVideoDlg.h"

#include <QTest>

#include <algorithm>
#include <deque>

using namespace chattest;
using sidetest::FakeMedia;

namespace {

// The server between two chat windows: each talk control goes to the other window later, with the
// sender's uid, as the scripted server relays it.
class RelayTransport : public FakeTransport {
public:
    // The strings are copies, so the sender's buffers may be gone by the time Deliver runs.
    struct Control {
        std::string subcmd;
        std::string object;
        int request;
        int yes;
    };

    int SendShareControl(std::uint32_t peer, const char* subcmd, const char* object, int request, int yes) override
    {
        // The base class notes the control, or returns 0 while offline. A control that was not
        // sent is not queued, and the sender gets the same result back.
        const int sent = FakeTransport::SendShareControl(peer, subcmd, object, request, yes);
        if (sent)
            pending.push_back({subcmd, object, request, yes});
        return sent;
    }
    int SendShareCancel(std::uint32_t peer, const char* object) override
    {
        // A cancel is queued as an ordinary control with CRsend and both flags 0, so it keeps its
        // place among the other controls.
        const int sent = FakeTransport::SendShareCancel(peer, object);
        if (sent)
            pending.push_back({"CRsend", object, 0, 0});
        return sent;
    }
    // Hands the waiting controls over; true when there were any.
    bool Deliver()
    {
        if (pending.empty())
            return false;
        // The queue is emptied before the first control is handed over. Controls sent through this
        // relay during the loop wait for the next Deliver and cannot disturb the iteration.
        std::deque<Control> queue;
        queue.swap(pending);
        for (const Control& c : queue) {
            // If the window has been deleted the QPointer is null and the controls are dropped.
            // They still count as delivered, so Pump comes to an end.
            if (to)
                to->Talk().OnPeerShareRequest(from, c.subcmd.c_str(), c.object.c_str(), c.request, c.yes);
        }
        return true;
    }

    // The sender that the receiving window sees. It has to be the uid that window was opened for,
    // because requests from another uid are turned away.
    std::uint32_t from = 0;
    QPointer<CChatDlg> to;
    std::deque<Control> pending;
};

// Looks through the window's descendants for the exact caption. The result is null when no button
// carries it; with two alike the first one found is taken.
CMyButton* ButtonOf(QWidget& window, const QString& text)
{
    const auto buttons = window.findChildren<CMyButton*>();
    const auto found = std::find_if(buttons.begin(), buttons.end(), [&](CMyButton* b) { return b->text() == text; });
    return found != buttons.end() ? *found : nullptr;
}

bool Has(const std::vector<std::string>& calls, const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Clicks the first place where the text stands, so the wanted link must come before other uses of
// the same word. A missing text fails the test but leaves just this function; the caller goes on.
void ClickText(CChatDlg& dlg, const QString& text)
{
    CChatRichEd* history = dlg.HistoryEdit();
    const QTextCursor found = history->document()->find(text);
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    const QPoint at = PointOfCharacter(*history, found.selectionStart());
    QTest::mouseMove(history->viewport(), at);
    QTest::mouseClick(history->viewport(), Qt::LeftButton, {}, at);
}

class ChatDlgTalksTest : public ChatDlgTest {
protected:
    void SetUp() override
    {
        // The base class prepares the peer's record, then the host gets its hub before a window is
        // opened. The 1 in udpDirect is what ALostLinkEndsTheRunningTalk later sees fall to 0.
        ChatDlgTest::SetUp();
        m_host.media = &m_media;
        m_peer.udpDirect = 1;
    }

    void TearDown() override
    {
        // The second window goes while the store that the base class shuts down is still running.
        // In tests with one window the pointer is null and the delete does nothing.
        delete m_other.data();
        ChatDlgTest::TearDown();
    }

    // The window of this user and, on the peer's side, the peer's window with this user.
    void OpenPair()
    {
        Open();
        // Open has connected the window to m_transport. From here its controls land in
        // m_relayA.shares, which is where the paired tests look for them.
        m_dlg->SetTransport(&m_relayA);
        // This user as the peer sees them: 甲方 is the name that the second window puts into its
        // request line.
        m_self.uid = kOwnUid;
        SetRecordText(m_self.nick, Gbk("甲方"));
        m_self.presenceClass = kPresenceAvailable;
        m_self.udpDirect = 1;
        m_otherHost.media = &m_otherMedia;
        m_other = MakeChatWindow(kOwnUid, &m_self, &m_otherHost, &m_relayB);
        // The ends are crossed. What this window sends carries kOwnUid and reaches m_other, which
        // was opened for kOwnUid; what comes back carries kPeerUid. Both windows must exist before
        // the targets are set.
        m_relayA.from = kOwnUid;
        m_relayA.to = m_other;
        m_relayB.from = kPeerUid;
        m_relayB.to = m_dlg;
    }

    void Pump()
    {
        // While the first relay has something to deliver, || skips the second. An answer given
        // during a delivery is picked up in a later round, and the loop ends when both queues are
        // empty.
        while (m_relayA.Deliver() || m_relayB.Deliver()) {
        }
    }

    // The peer asks this window for a talk and this window's video page shows it.
    void PeerAsks(const char* object) { m_dlg->Talk().OnPeerShareRequest(kPeerUid, "share", object, 1, 0); }

    // A video talk that this window asked for and the peer accepted.
    void RunOwnVideoTalk()
    {
        // The request has to come first, since a yes without a waiting request is ignored. In the
        // next call the flags 0, 1 mean an answer that says yes; 1, 0 would be a new request.
        m_dlg->Talk().OnRequestVideo();
        m_dlg->Talk().OnPeerShareRequest(kPeerUid, "share", "videos", 0, 1);
        ASSERT_EQ(m_dlg->Talk().State().videoTalk, 1);
    }

    FakeMedia m_media;
    RelayTransport m_relayA;
    RelayTransport m_relayB;
    FakeHost m_otherHost;
    FakeMedia m_otherMedia;
    UserRecord m_self;
    QPointer<CChatDlg> m_other;
};

} // namespace

TEST_F(ChatDlgTalksTest, AVideoTalkAskedAcceptedThroughTheLinkAndStoppedEndsOnBothSides)
{
    OpenPair();
    CMyButton* video = ButtonOf(*m_dlg, QStringLiteral("视频"));
    ASSERT_NE(video, nullptr);
    QTest::mouseClick(video, Qt::LeftButton);
    EXPECT_EQ(m_dlg->Talk().State().videoRequestSent, 1);
    EXPECT_TRUE(History().contains(QStringLiteral("您正请求与对方进行视频交流。请等待回应或者 取消 该请求。")));
    EXPECT_EQ(m_host.touched, std::vector<std::uint32_t>{kPeerUid});
    // Up to here the request merely waits in m_relayA; this hands it to the second window.
    Pump();

    CChatDlg& other = *m_other;
    EXPECT_EQ(other.Talk().State().videoRequestReceived, 1);
    EXPECT_TRUE(other.HistoryEdit()->toPlainText().contains(
        QStringLiteral("甲方请求您进行视频交谈,您是要 接收还是谢绝该请求。")));
    ClickText(other, QStringLiteral("接收"));
    // The answer goes to 10001, the user the second window talks with. The flags 0 and 1 are noted
    // as yes.
    EXPECT_EQ(m_relayB.shares, std::vector<std::string>{"10001 share videos yes"});
    Pump();

    // Both windows show both pictures and take both voices from the hub.
    for (const auto& [media, peer] : {std::pair{&m_media, kPeerUid}, std::pair{&m_otherMedia, kOwnUid}}) {
        // Each hub names the opposite user, so one pattern gives "add video 0 10002 1" on this
        // side and "add video 0 10001 1" on the other. The last digit is 1 for the local stream
        // and 0 for the peer's.
        for (const char* entry : {"add video 0 %u 0", "add video 0 %u 1", "add audio 0 %u 0", "add audio 0 %u 1"}) {
            char call[64];
            std::snprintf(call, sizeof call, entry, peer);
            EXPECT_TRUE(Has(media->calls, call)) << call;
        }
    }
    EXPECT_EQ(m_dlg->Talk().State().videoTalk, 1);
    EXPECT_EQ(other.Talk().State().videoTalk, 1);
    EXPECT_EQ(m_dlg->Talk().State().videoRequestSent, 0);
    EXPECT_TRUE(History().contains(QStringLiteral("对方同意了您的 视频交谈 请求，正准备进行 视频交谈。")));
    EXPECT_TRUE(other.HistoryEdit()->toPlainText().contains(
        QStringLiteral("您同意了对方的视频交谈请求，正准备进行视频交谈。")));
    EXPECT_TRUE(m_dlg->HistoryEdit()->Links().empty()) << "the cancel link of the request went plain";

    // The direct link comes up on both ends: the call timers run.
    for (CChatDlg* window : {m_dlg.data(), m_other.data()})
        SendMessage(window->GetSafeHwnd(), WM_PEER_LINK_STATE, 1, 0);
    // State 1 reports the link as up. Each window has to be told by itself, because this message
    // does not pass through the relays.
    EXPECT_TRUE(History().contains(QStringLiteral("与对方建立UDP直连成功。")));
    EXPECT_TRUE(m_dlg->SidePage()->PeerVideoPage()->CallTime()->isVisible());
    EXPECT_TRUE(other.SidePage()->PeerVideoPage()->CallTime()->isVisible());

    // This user stops the talk with the side page's button.
    m_media.calls.clear();
    m_otherMedia.calls.clear();
    CBitmapRgnButton* stop = m_dlg->SidePage()->PeerVideoPage()->StopVideoButton();
    ASSERT_TRUE(stop->isVisible());
    QTest::mouseClick(stop, Qt::LeftButton);
    Pump();
    // A running talk is ended with stopshr and the request flag. A request that still waits is
    // withdrawn with CRsend instead.
    EXPECT_TRUE(Has(m_relayA.shares, "10002 stopshr videos request"));
    EXPECT_TRUE(History().contains(QStringLiteral("您停止了与对方的视频交谈。")));
    EXPECT_TRUE(other.HistoryEdit()->toPlainText().contains(QStringLiteral("对方停止了与您进行 视频交谈 。")));
    // Both hubs give back all four streams. The relay is closed as well, although this talk had a
    // direct link.
    for (const auto& [media, peer] : {std::pair{&m_media, kPeerUid}, std::pair{&m_otherMedia, kOwnUid}}) {
        for (const char* entry : {"remove video 0 %u 0", "remove video 0 %u 1", "remove audio 0 %u 0",
                                  "remove audio 0 %u 1", "close relay %u"}) {
            char call[64];
            std::snprintf(call, sizeof call, entry, peer);
            EXPECT_TRUE(Has(media->calls, call)) << call;
        }
    }
    EXPECT_EQ(m_dlg->Talk().State().videoTalk, 0);
    EXPECT_EQ(other.Talk().State().videoTalk, 0);
    EXPECT_FALSE(other.SidePage()->PeerVideoPage()->CallTime()->isVisible());
}

TEST_F(ChatDlgTalksTest, AnAnswerCountsOnlyWhileOurRequestOfThatKindWaits)
{
    Open();
    // A "yes" out of the blue must not start the camera.
    EXPECT_EQ(m_dlg->Talk().OnPeerShareRequest(kPeerUid, "share", "videos", 0, 1), 1);
    // The 1 returned above says that the message was meant for this window, not that it had an
    // effect. Messages meant for others return 0.
    EXPECT_EQ(m_dlg->Talk().State().videoTalk, 0);
    EXPECT_TRUE(m_media.calls.empty());

    RunOwnVideoTalk();
    // Both values are taken once the talk runs, so the comparison shows that a repeated yes adds
    // neither a hub call nor a line.
    const std::size_t calls = m_media.calls.size();
    const QString history = History();
    // A second "yes" for the running talk changes nothing.
    m_dlg->Talk().OnPeerShareRequest(kPeerUid, "share", "videos", 0, 1);
    EXPECT_EQ(m_media.calls.size(), calls);
    EXPECT_EQ(History(), history);
    // An audio "yes" while only video was asked for is no answer either.
    m_dlg->Talk().OnPeerShareRequest(kPeerUid, "share", "audios", 0, 1);
    EXPECT_EQ(m_dlg->Talk().State().audioTalk, 0);
}

TEST_F(ChatDlgTalksTest, ARefusalEndsOurRequestWithItsNotice)
{
    Open();
    m_dlg->Talk().OnRequestVideo();
    // With both flags 0 the message is an answer that says no.
    m_dlg->Talk().OnPeerShareRequest(kPeerUid, "share", "videos", 0, 0);
    EXPECT_EQ(m_dlg->Talk().State().videoRequestSent, 0);
    EXPECT_EQ(m_dlg->Talk().State().videoTalk, 0);
    EXPECT_TRUE(History().contains(QStringLiteral("对方拒绝了您的 视频交谈 请求。")));
    // The local picture is taken back, since the talk it was meant for does not start.
    EXPECT_TRUE(Has(m_media.calls, "remove video 0 10002 1"));
    EXPECT_TRUE(m_dlg->HistoryEdit()->Links().empty());
}

TEST_F(ChatDlgTalksTest, MessagesNotForThisWindowChangeNothing)
{
    Open();
    // Each row has one wrong part in what would otherwise be a valid video request, so a failure
    // points to the check that let it through.
    struct Case {
        std::uint32_t src;
        const char* subcmd;
        const char* object;
    };
    const Case cases[] = {
        {10099, "share", "videos"}, // another sender
        {kPeerUid, "share", "all"}, // the conference window's object
        {kPeerUid, "share", ""},
        {kPeerUid, "whatever", "videos"},
        {kPeerUid, "CRnone", "videos"},
    };
    const QString before = History();
    for (const Case& c : cases) {
        EXPECT_EQ(m_dlg->Talk().OnPeerShareRequest(c.src, c.subcmd, c.object, 1, 0), 0) << c.subcmd << " " << c.object;
    }
    EXPECT_EQ(m_dlg->Talk().OnPeerShareRequest(kPeerUid, "share", nullptr, 1, 0), 0);
    EXPECT_EQ(History(), before);
    EXPECT_EQ(m_dlg->Talk().State().videoRequestReceived, 0);

    // A broadcast window takes no talk at all.
    m_dlg->m_nBroadcast = 1;
    EXPECT_EQ(m_dlg->Talk().OnPeerShareRequest(kPeerUid, "share", "videos", 1, 0), 0);
    // Makes it an ordinary window again before the fixture deletes it.
    m_dlg->m_nBroadcast = 0;
    EXPECT_EQ(m_dlg->Talk().State().videoRequestReceived, 0);
}

TEST_F(ChatDlgTalksTest, ThePeersAudioRequestRingsWritesItsLineAndIsAnsweredOnTheSidePage)
{
    Open();
    PeerAsks("audios");
    EXPECT_TRUE(History().contains(QStringLiteral("请求您进行音频对话,您是要 接收还是谢绝该请求。")))
        << History().toStdString();
    // One link accepts and one refuses.
    EXPECT_EQ(m_dlg->HistoryEdit()->Links().size(), 2u);
    EXPECT_EQ(m_dlg->Talk().State().audioRequestReceived, 1);
    EXPECT_EQ(m_host.refreshed, std::vector<std::uint32_t>{kPeerUid}) << "a peer that asks is online";
    CChatVideoPage* page = m_dlg->SidePage()->PeerVideoPage();
    EXPECT_TRUE(page->IsRinging());
    ASSERT_TRUE(page->AnswerButton()->isVisible());
    QTest::mouseClick(page->AnswerButton(), Qt::LeftButton);
    // The whole list is compared, so the click sent exactly one control.
    EXPECT_EQ(m_transport.shares, std::vector<std::string>{"10002 share audios yes"});
    EXPECT_EQ(m_dlg->Talk().State().audioTalk, 1);
    EXPECT_TRUE(Has(m_media.calls, "add audio 0 10002 1"));
    EXPECT_TRUE(Has(m_media.calls, "add audio 0 10002 0"));
    EXPECT_TRUE(History().contains(QStringLiteral("您同意了对方的音频对话请求，正准备与对方进行音频对话。")));
    EXPECT_TRUE(m_dlg->HistoryEdit()->Links().empty()) << "the answered request's links went plain";
}

// The answer and hang-up buttons of a ringing voice request carry glyphs as wide as the side page's icons.
TEST_F(ChatDlgTalksTest, TheRingingPagesCallGlyphsAreAsLargeAsTheSidePagesIcons)
{
    // Copied before Open, so that the pictures are in the home when the window builds its side
    // page.
    CopyProgramPictures(m_home, QStringLiteral("skins/chat"));
    Open();
    PeerAsks("audios");
    CChatVideoPage* page = m_dlg->SidePage()->PeerVideoPage();
    const struct {
        const char* what;
        QWidget* button;
        QColor ink;
    } cases[] = {
        {"answer", page->AnswerButton(), QColor(30, 140, 60)},
        {"hang up", page->HangUpButton(), QColor(200, 40, 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.button->isVisible());
        // RGB32 carries no alpha, so each pixel reads as opaque and can equal an opaque ink
        // colour.
        const QImage shot = c.button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Starts null and grows to the box around the pixels of exactly the ink colour; blended
        // edge pixels do not count. Hits at (5, 6) and (20, 13) give 16 by 8, which just passes.
        // Without a hit the width stays 0 and the size check fails.
        QRect glyph;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                if (shot.pixelColor(x, y) == c.ink)
                    glyph |= QRect(x, y, 1, 1);
            }
        }
        EXPECT_GE(glyph.width(), 16);
        EXPECT_GE(glyph.height(), 8);
        // On a button of 40 by 20 the inner area runs from 1 to 38 across and from 1 to 18 down,
        // so a glyph that touches the outermost ring of pixels fails.
        EXPECT_TRUE(QRect(QPoint(0, 0), shot.size()).adjusted(1, 1, -1, -1).contains(glyph)) << "inside the face";
    }
}

// A voice talk asked with the window's button and answered with the link of the other window's history;
// the other user's microphone cannot be opened, then the speaker neither: each is told once, while the
// talk runs.
TEST_F(ChatDlgTalksTest, AVoiceTalkAnsweredThroughTheLinkTellsEachSoundDeviceThatCannotBeOpened)
{
    OpenPair();
    CMyButton* voice = ButtonOf(*m_dlg, QStringLiteral("语音"));
    ASSERT_NE(voice, nullptr);
    QTest::mouseClick(voice, Qt::LeftButton);
    EXPECT_EQ(m_dlg->Talk().State().audioRequestSent, 1);
    Pump();
    CChatDlg& other = *m_other;
    EXPECT_TRUE(other.HistoryEdit()->toPlainText().contains(
        QStringLiteral("甲方请求您进行音频对话,您是要 接收还是谢绝该请求。")));
    // Set before the accept, so the microphone is already missing when the talk starts.
    m_otherMedia.audioTrouble = IChatMediaHost::kNoMicrophone;
    ClickText(other, QStringLiteral("接收"));
    Pump();
    EXPECT_EQ(m_dlg->Talk().State().audioTalk, 1);
    EXPECT_EQ(other.Talk().State().audioTalk, 1);
    EXPECT_TRUE(other.HistoryEdit()->Links().empty());
    CChatVideoPage* page = other.SidePage()->PeerVideoPage();
    EXPECT_FALSE(page->IsRinging());
    EXPECT_FALSE(page->AnswerButton()->isVisible()) << "the side page shows the talk, not the question";

    const QString microphone = QStringLiteral("无法打开麦克风，对方听不到您的声音。");
    const QString speaker = QStringLiteral("无法打开扬声器，您听不到对方的声音。");
    const auto count = [&](const QString& text) { return other.HistoryEdit()->toPlainText().count(text); };
    EXPECT_EQ(count(microphone), 0) << "the devices open a moment after the talk starts";
    // One period brings the first check, and with it the notice.
    m_clock.Advance(CChatDlg::kAudioDeviceCheckMs);
    EXPECT_EQ(count(microphone), 1);
    EXPECT_GT(other.HistoryEdit()->toPlainText().indexOf(microphone),
              other.HistoryEdit()->toPlainText().indexOf(QStringLiteral("您同意了对方的音频对话请求")))
        << "after the lines that start the talk";
    // Three more checks meet the same trouble and must stay silent about it.
    m_clock.Advance(CChatDlg::kAudioDeviceCheckMs * 3);
    EXPECT_EQ(count(microphone), 1) << "told once";
    // The microphone's bit stays set and the speaker's joins it. Just the speaker is news, so its
    // line appears while the microphone's count stays at 1.
    m_otherMedia.audioTrouble = IChatMediaHost::kNoMicrophone | IChatMediaHost::kNoSpeaker;
    m_clock.Advance(CChatDlg::kAudioDeviceCheckMs);
    EXPECT_EQ(count(speaker), 1);
    EXPECT_EQ(count(microphone), 1);
    EXPECT_FALSE(History().contains(microphone)) << "this user's devices open";

    // The argument picks the talk: 0 for voice, 1 for video.
    other.Talk().StopShare(0);
    Pump();
    // Raised after the end of the talk, so a check that still ran would write the line looked for
    // below.
    m_otherMedia.audioTrouble = IChatMediaHost::kNoSoundDevice;
    m_clock.Advance(CChatDlg::kAudioDeviceCheckMs * 3);
    EXPECT_FALSE(other.HistoryEdit()->toPlainText().contains(QStringLiteral("没有找到麦克风和扬声器")))
        << "an ended talk is not watched";
}

// Without any sound device the user learns it when asking for the talk, once, and the request still goes.
TEST_F(ChatDlgTalksTest, AskingForATalkWithoutAnySoundDeviceSaysSoAtOnceAndOnlyOnce)
{
    const QString none = QStringLiteral("没有找到麦克风和扬声器，对方听不到您的声音，您也听不到对方的声音。");
    struct Case {
        const char* button;
        const char* accept;
    };
    const Case cases[] = {{"语音", "接收"}, {"视频", "接收"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        OpenPair();
        // Set before the click, because the notice belongs to the request and is expected before
        // the clock moves.
        m_media.audioTrouble = IChatMediaHost::kNoSoundDevice;
        QTest::mouseClick(ButtonOf(*m_dlg, QString::fromUtf8(c.button)), Qt::LeftButton);
        EXPECT_EQ(History().count(none), 1) << "before the peer answers";
        Pump();
        ClickText(*m_other, QString::fromUtf8(c.accept));
        Pump();
        // The button of the row decides which of the two talks runs.
        EXPECT_TRUE(m_dlg->Talk().State().audioTalk || m_dlg->Talk().State().videoTalk);
        m_clock.Advance(CChatDlg::kAudioDeviceCheckMs * 3);
        EXPECT_EQ(History().count(none), 1) << "told once";
        EXPECT_FALSE(m_other->HistoryEdit()->toPlainText().contains(none)) << "the peer's devices open";
        // The next OpenPair overwrites both pointers. Without these deletes the first pair would
        // live on, and TearDown would delete the last pair alone.
        delete m_other.data();
        delete m_dlg.data();
    }
}

// Refusing through the voice request's link answers no and leaves the talk unstarted.
TEST_F(ChatDlgTalksTest, AVoiceRequestRefusedThroughItsLink)
{
    Open();
    // Would be reported if a talk started or were asked for from here. A request that is received
    // and refused does neither.
    m_media.audioTrouble = IChatMediaHost::kNoSoundDevice;
    PeerAsks("audios");
    ClickText(*m_dlg, QStringLiteral("谢绝"));
    EXPECT_EQ(m_transport.shares, std::vector<std::string>{"10002 share audios no"});
    EXPECT_EQ(m_dlg->Talk().State().audioTalk, 0);
    EXPECT_TRUE(History().contains(QStringLiteral("您谢绝了对方的音频对话请求。")));
    EXPECT_TRUE(m_dlg->HistoryEdit()->Links().empty());
    EXPECT_FALSE(m_dlg->SidePage()->PeerVideoPage()->IsRinging());
    EXPECT_FALSE(m_dlg->SidePage()->PeerVideoPage()->AnswerButton()->isVisible());
    m_clock.Advance(CChatDlg::kAudioDeviceCheckMs * 2);
    EXPECT_FALSE(History().contains(QStringLiteral("没有找到麦克风和扬声器")));
}

TEST_F(ChatDlgTalksTest, AnAnswerThatCannotBeSentLeavesTheStateAlone)
{
    Open();
    PeerAsks("audios");
    // The request has arrived; from now on the transport returns 0 for controls and notes none.
    m_transport.online = false;
    const QString before = History();
    // The arguments mean voice and yes. As the yes does not get out, starting the talk here would
    // leave this user in it alone.
    m_dlg->Talk().AnswerShare(0, 1);
    EXPECT_EQ(m_dlg->Talk().State().audioTalk, 0);
    EXPECT_EQ(History(), before);
    EXPECT_TRUE(m_media.calls.empty());
}

TEST_F(ChatDlgTalksTest, RequestsThatClashOrRepeatAreRefusedLocally)
{
    Open();
    CMyButton* audio = ButtonOf(*m_dlg, QStringLiteral("语音"));
    ASSERT_NE(audio, nullptr);
    QTest::mouseClick(audio, Qt::LeftButton);
    EXPECT_EQ(m_transport.shares, std::vector<std::string>{"10002 share audios request"});
    EXPECT_TRUE(History().contains(QStringLiteral("您正请求与对方进行音频对话。")));
    const QString afterFirst = History();
    QTest::mouseClick(audio, Qt::LeftButton);
    EXPECT_EQ(History(), afterFirst) << "a second click while the request waits does nothing";
    EXPECT_EQ(m_transport.shares.size(), 1u);

    // The voice request is still unanswered, yet it already blocks a video request: the notice is
    // written and the number of sent controls stays at 1.
    QTest::mouseClick(ButtonOf(*m_dlg, QStringLiteral("视频")), Qt::LeftButton);
    EXPECT_TRUE(History().contains(
        QStringLiteral("您正在与对方进行语音交谈，要与对方进行视频交谈，请先挂断语音交谈。重新请求。")));
    EXPECT_EQ(m_transport.shares.size(), 1u);

    m_peer.presenceClass = kPresenceLoggedOut;
    // The cancel goes out even though the peer is logged out. It also clears the waiting voice
    // request, so the next click meets the offline notice and not the clash.
    m_dlg->Talk().StopShare(0);
    EXPECT_TRUE(Has(m_transport.shares, "10002 CRsend audios"));
    QTest::mouseClick(ButtonOf(*m_dlg, QStringLiteral("视频")), Qt::LeftButton);
    EXPECT_TRUE(History().contains(QStringLiteral("对方不在线，您不能跟对方进行视频交流。")));
}

TEST_F(ChatDlgTalksTest, ThePeersCancelsByTable)
{
    Open();
    // handled is the expected return value, and a null notice means that the history stays empty.
    // The final s matters: videos and audios name talks, while video and audio name media being
    // sent or received, with notices of their own.
    struct Case {
        const char* subcmd;
        const char* object;
        int handled;
        const char* notice;
    };
    const Case cases[] = {
        {"CRsend", "videos", 1, "对方取消了与您进行视频交谈的请求。"},
        {"CRsend", "audios", 1, "对方取消了与您进行音频对话的请求。"},
        {"CRsend", "video", 1, "对方取消了向您发送视频的请求。"},
        {"CRsend", "audio", 1, "对方取消了向您发送音频的请求。"},
        {"CRrecv", "video", 1, "对方取消了接收视频的请求。"},
        {"CRrecv", "audio", 1, "对方取消了接收音频的请求。"},
        {"CRfile", "x", 1, "对方取消了向您发送文件的请求。"},
        {"CRrecv", "videos", 0, nullptr},
    };
    for (const Case& c : cases) {
        PeerAsks("videos");
        // The request has just written its own line. Clearing it makes sure that the text checked
        // below comes from the cancel.
        m_dlg->HistoryEdit()->clear();
        EXPECT_EQ(m_dlg->Talk().OnPeerShareRequest(kPeerUid, c.subcmd, c.object, 0, 0), c.handled)
            << c.subcmd << c.object;
        if (c.notice)
            EXPECT_TRUE(History().contains(QString::fromUtf8(c.notice))) << c.notice;
        else
            EXPECT_TRUE(History().isEmpty());
        // Only the cancel of the video talk ends the peer's video request.
        const bool ended = std::string(c.subcmd) == "CRsend" && std::string(c.object) == "videos";
        // For example, "CRsend videos" brings the flag to 0, while "CRsend video" and "CRsend
        // audios" leave it at 1.
        EXPECT_EQ(m_dlg->Talk().State().videoRequestReceived, ended ? 0 : 1) << c.subcmd << c.object;
        // State() gives access to the live state, so this write takes the request back by hand and
        // the next row starts without one.
        m_dlg->Talk().State().videoRequestReceived = 0;
    }
}

TEST_F(ChatDlgTalksTest, ClickingCancelWithdrawsOurVideoRequest)
{
    Open();
    m_dlg->Talk().OnRequestVideo();
    // The first 取消 in the history is the link inside the request's own line.
    ClickText(*m_dlg, QStringLiteral("取消"));
    EXPECT_TRUE(Has(m_transport.shares, "10002 CRsend videos"));
    EXPECT_EQ(m_dlg->Talk().State().videoRequestSent, 0);
    EXPECT_TRUE(History().contains(QStringLiteral("您取消了与对方进行视频交谈的请求。")));
}

TEST_F(ChatDlgTalksTest, WithoutADirectLinkTheTalkMovesToTheRelayOnce)
{
    Open();
    RunOwnVideoTalk();
    EXPECT_TRUE(History().contains(QStringLiteral("正在与对方建立网络连接，请稍候 ......")));
    // Without a finished ping the attempt gives up after 101 ticks of 200 ms.
    m_clock.Advance(CChatDlg::kLinkAttemptPeriod * CChatDlg::kLinkTickLimit);
    EXPECT_TRUE(m_host.relays.empty());
    const QString switching = QStringLiteral("无法与对方建立UDP直连，正在改用服务器中转 ......");
    EXPECT_FALSE(History().contains(switching));
    // The limit is exact: 100 ticks, or 20,000 ms, still open no relay, and tick 101 at 20,200 ms
    // does.
    m_clock.Advance(CChatDlg::kLinkAttemptPeriod);
    EXPECT_EQ(m_host.relays, std::vector<std::string>{"10002 1"});
    EXPECT_EQ(History().count(switching), 1) << "the user reads why the picture waits";
    m_clock.Advance(CChatDlg::kLinkAttemptPeriod * 10);
    EXPECT_EQ(m_host.relays.size(), 1u) << "the timer stopped";
    EXPECT_EQ(m_dlg->Talk().State().linkSettled, 1);

    // Here 5 reports a connection, while 5 as a WM_PEER_LINK_STATE reports a lost link. The two
    // sets of codes must not be mixed.
    m_dlg->Talk().OnTcpLinkResult(5);
    EXPECT_TRUE(History().contains(QStringLiteral("与对方建立TCP连接成功。")));
    EXPECT_TRUE(m_dlg->SidePage()->PeerVideoPage()->CallTime()->isVisible());

    // The relay's end stops the talk.
    m_dlg->Talk().OnRelayClosed();
    EXPECT_TRUE(History().contains(QStringLiteral("对方停止了与您进行视频交谈或TCP网络中断，视频交谈已停止。")));
    EXPECT_EQ(m_dlg->Talk().State().videoTalk, 0);
    EXPECT_TRUE(Has(m_media.calls, "close relay 10002"));
}

TEST_F(ChatDlgTalksTest, APeerTheReachabilityCheckGaveUpOnMovesToTheRelayAtOnce)
{
    // The window is not given this object by the test but learns its verdict at a tick, so it has
    // to live through the whole body.
    CPeerPing ping(kOwnUid, 0);
    Open();
    RunOwnVideoTalk();
    m_clock.Advance(CChatDlg::kLinkAttemptPeriod * 2);
    EXPECT_TRUE(m_host.relays.empty());
    PeerStatusRecord failed;
    std::snprintf(failed.status, sizeof failed.status, "%s", "pFailed");
    failed.src = kPeerUid;
    ASSERT_EQ(ping.OnNewPtpStatus(failed), 1);
    // The third tick sees the failure and opens the relay, long before the tick limit.
    m_clock.Advance(CChatDlg::kLinkAttemptPeriod);
    EXPECT_EQ(m_host.relays, std::vector<std::string>{"10002 1"});
    EXPECT_TRUE(History().contains(QStringLiteral("无法与对方建立UDP直连，正在改用服务器中转 ......")));
}

TEST_F(ChatDlgTalksTest, ALinkThatComesUpOrATalkThatEndsOpensNoRelay)
{
    Open();
    RunOwnVideoTalk();
    SendMessage(m_dlg->GetSafeHwnd(), WM_PEER_LINK_STATE, 1, 0);
    // Runs five ticks past the limit; an attempt that was still going would have opened the relay
    // by then.
    m_clock.Advance(CChatDlg::kLinkAttemptPeriod * (CChatDlg::kLinkTickLimit + 5));
    EXPECT_TRUE(m_host.relays.empty());

    m_dlg->Talk().StopShare(1);
    // This second talk ends before its link has settled, so the end of the talk has to stop the
    // attempt by itself.
    RunOwnVideoTalk();
    m_dlg->Talk().StopShare(1);
    m_clock.Advance(CChatDlg::kLinkAttemptPeriod * (CChatDlg::kLinkTickLimit + 5));
    EXPECT_TRUE(m_host.relays.empty());
}

TEST_F(ChatDlgTalksTest, ALostLinkEndsTheRunningTalk)
{
    Open();
    RunOwnVideoTalk();
    SendMessage(m_dlg->GetSafeHwnd(), WM_PEER_LINK_STATE, 5, 0);
    EXPECT_TRUE(History().contains(QStringLiteral("对方停止了与您进行视频交谈或网络中断，视频交谈已停止。")));
    EXPECT_EQ(m_dlg->Talk().State().videoTalk, 0);
    // The window works on m_peer itself through its pointer, so the test sees the flag change.
    EXPECT_EQ(m_peer.udpDirect, 0u);
}

TEST_F(ChatDlgTalksTest, MediaProbesAreAnsweredOrCloseOurStream)
{
    Open();
    m_dlg->Talk().OnMediaLinkState("VG", 1, 0x0100007F, 4000);
    m_dlg->Talk().OnMediaLinkState("AG", 0, 0, 0);
    // The first letter picks the stream and returns in the answer: VG gives VBk and AG gives ABk.
    // The numbers pass through unchanged; 0x0100007F is 16777343 in decimal.
    const std::vector<std::string> answers{"10002 VBk 1 16777343 4000", "10002 ABk 0 0 0"};
    EXPECT_EQ(m_transport.probes, answers);

    m_dlg->Talk().OnMediaLinkState("AN", 0, 0, 0);
    // AN gets no answer. It closes the local audio stream, and the count of probes at the end
    // stays at 2.
    EXPECT_TRUE(Has(m_media.calls, "remove audio 0 10002 1"));
    EXPECT_TRUE(History().contains(QStringLiteral("连接超时，关闭本地音频。")));

    const QString before = History();
    // Empty, too short, a known stream with an unknown second letter, and an unknown stream.
    for (const char* bad : {"", "X", "VX", "Q G"})
        m_dlg->Talk().OnMediaLinkState(bad, 0, 0, 0);
    m_dlg->Talk().OnMediaLinkState(nullptr, 0, 0, 0);
    EXPECT_EQ(History(), before);
    EXPECT_EQ(m_transport.probes.size(), 2u);
}

TEST_F(ChatDlgTalksTest, ClosingTheWindowEndsTalksAndAnswersWaitingRequests)
{
    Open();
    RunOwnVideoTalk();
    PeerAsks("audios");
    // Drops the request made by RunOwnVideoTalk, so the list holds what closing sends.
    m_transport.shares.clear();
    // Stored beforehand, because the question is asked inside close().
    m_prompter.AnswerMessageBox(IDOK);
    m_dlg->close();
    // The order counts: the running talk is stopped first, then the waiting request is refused.
    const std::vector<std::string> sent{"10002 stopshr videos request", "10002 share audios no"};
    EXPECT_EQ(m_transport.shares, sent);
    EXPECT_TRUE(Has(m_media.calls, "remove video 0 10002 0"));
    EXPECT_TRUE(Has(m_media.calls, "close relay 10002"));
}

// The zoom window the user opens from the talk's picture is one of the window's video windows: closing
// the chat window closes it first, so the hub's entry is given back before the page goes.
TEST_F(ChatDlgTalksTest, TheZoomWindowIsKeptAmongTheVideoWindowsAndClosesWithTheWindow)
{
    Open();
    RunOwnVideoTalk();
    CChatVideoPage* page = m_dlg->SidePage()->PeerVideoPage();
    // The fake hub keeps the entry of the last picture added, the local one: the peer's is the one zoomed.
    m_media.hasEntry = true;
    ASSERT_TRUE(page->ZoomButton()->isVisible());
    QTest::mouseClick(page->ZoomButton(), Qt::LeftButton);
    QPointer<CZoomVideoDlg> zoom = page->ZoomWindow();
    ASSERT_TRUE(zoom);
    // An assert, because the next lines read the first item.
    ASSERT_EQ(m_dlg->VideoWindows().Items().size(), 1u);
    EXPECT_EQ(m_dlg->VideoWindows().Items()[0].id, kPeerUid);
    EXPECT_EQ(m_dlg->VideoWindows().Items()[0].window.data(), zoom.data());
    EXPECT_EQ(m_media.entryWindow, zoom->GetSafeHwnd());

    m_prompter.AnswerMessageBox(IDOK);
    m_dlg->close();
    // The zoom window may be deleted or merely hidden by now. m_dlg can still be read below
    // because its own deletion is posted and not yet carried out.
    EXPECT_TRUE(!zoom || !zoom->isVisible());
    EXPECT_TRUE(m_dlg->VideoWindows().Items().empty());
}

TEST_F(ChatDlgTalksTest, TheCloseButtonDuringATalkAsksFirstAndNoKeepsWindowAndTalk)
{
    const QString question =
        QStringLiteral("    您正在与对方进行音频或者视频交流，关闭窗口将中止这些操作，您确定要退出吗？ ");
    struct Case {
        const char* object;
        bool video;
    };
    for (const Case& c : {Case{"videos", true}, Case{"audios", false}}) {
        SCOPED_TRACE(c.object);
        Open();
        QTest::mouseClick(ButtonOf(*m_dlg, c.video ? QStringLiteral("视频") : QStringLiteral("语音")), Qt::LeftButton);
        m_dlg->Talk().OnPeerShareRequest(kPeerUid, "share", c.object, 0, 1);
        ASSERT_TRUE(m_dlg->Talk().IsTalking());
        m_transport.shares.clear();
        CMyButton* close = ButtonOf(*m_dlg, QStringLiteral("关闭(C)"));
        ASSERT_NE(close, nullptr);

        // The prompter keeps its questions over both rounds, so the count is compared with the one
        // before the click. No answer is stored for this click, and the box then counts as a no.
        const std::size_t asked = m_prompter.Questions().size();
        QTest::mouseClick(close, Qt::LeftButton);
        ASSERT_EQ(m_prompter.Questions().size(), asked + 1);
        EXPECT_EQ(m_prompter.Questions().back().text, question);
        EXPECT_EQ(m_prompter.Questions().back().caption, QStringLiteral("警告"));
        ASSERT_FALSE(m_dlg.isNull());
        EXPECT_TRUE(m_dlg->isVisible());
        EXPECT_TRUE(m_dlg->Talk().IsTalking()) << "no keeps the talk";
        EXPECT_TRUE(m_transport.shares.empty());

        m_prompter.AnswerMessageBox(IDOK);
        QTest::mouseClick(close, Qt::LeftButton);
        // Closing only posts the deletion, and no event loop runs here, so it is carried out by
        // hand before the pointer is checked. The next round then opens a new window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(m_dlg.isNull()) << "yes closes the window";
        EXPECT_TRUE(Has(m_transport.shares, std::string("10002 stopshr ") + c.object + " request"));
    }
}

TEST_F(ChatDlgTalksTest, WhenTheMainWindowIsGoneATalkEndsWithoutAQuestion)
{
    Open();
    RunOwnVideoTalk();
    g_ClientSettings.bMainWindowGone = 1;
    m_dlg->close();
    // The flag is shared by the whole process, so it is put back as soon as close() has read it.
    g_ClientSettings.bMainWindowGone = 0;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_prompter.Questions().empty());
    EXPECT_TRUE(m_dlg.isNull());
}
