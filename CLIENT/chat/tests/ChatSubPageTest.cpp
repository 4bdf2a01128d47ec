/*
 * Checks the page beside the chat window by clicking its real widgets and feeding it talk states.
 * Two tests open a whole chat dialog; the others build the side page alone on a fake owner and
 * fake media that log what reaches them. SetAvState decides which buttons show, and a click on one
 * then becomes an answer or a stop for the owner and, for a running talk, removals for the media.
 * ShowVideo adds or removes a video entry, whose drawing window moves between the page and the
 * zoom window.
 */
#include "BitmapRgnButton.h"
#include "BitmapSliderCtrl.h"
#include "BitmapTabBar.h"
#include "CallTimeLabel.h"
#include "ChatDlgTestSupport.h"
#include "ChatMediaHost.h"
#include "ChatSubPage.h"
#include "ChatVideoPage.h"
#include "EventSound.h"
#include "FilePage.h"
#include "MyVideoPage.h"
#include "SideTestFakes.h"
#include "SkinIconButton.h"
#include "ZoomVideoDlg.h"

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>

using namespace chattest;
using sidetest::FakeMedia;
using sidetest::FakeOwner;

namespace {

void ClickTab(CBitmapTabBar* bar, int index)
{
    // Index 0 is clicked 5 pixels in from the left edge and any other index 5 pixels in from the
    // right, so this reaches the first and the last tab but none between them.
    const QPoint at = index == 0 ? QPoint(5, 10) : QPoint(bar->width() - 5, 10);
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
}

TEST_F(ChatDlgTest, TheSidePageStandsAtTheRightAndItsTabsSwitchThePages)
{
    CChatDlg& dlg = Open();
    CChatSubPage* side = dlg.SidePage();
    ASSERT_NE(side, nullptr);
    EXPECT_TRUE(side->isVisible());
    const QRect client = dlg.contentsRect();
    // The page is 143 wide and starts 147 left of the client's right end, which leaves a 4 pixel
    // margin. In a client 600 wide starting at 0 it covers x 453 to 595.
    EXPECT_EQ(side->geometry(), QRect(client.left() + client.width() - 147, client.top() + 64, 143,
                                      client.height() - 64 - 9));
    EXPECT_LE(dlg.HistoryRect().right(), client.width() - 147) << "the history ends left of the side page";

    // Without a talk or a file the video pages show from the start.
    EXPECT_TRUE(side->TabBar()->isVisible());
    EXPECT_TRUE(side->PeerVideoPage()->isVisible());
    EXPECT_TRUE(side->OwnVideoPage()->isVisible());
    EXPECT_FALSE(side->FilePage()->isVisible());

    ClickTab(side->TabBar(), 1);
    EXPECT_EQ(side->CurrentTab(), 1);
    EXPECT_TRUE(side->FilePage()->isVisible());
    EXPECT_FALSE(side->PeerVideoPage()->isVisible());
    EXPECT_FALSE(side->OwnVideoPage()->isVisible());

    ClickTab(side->TabBar(), 0);
    EXPECT_FALSE(side->FilePage()->isVisible());
    EXPECT_TRUE(side->PeerVideoPage()->isVisible());

    // Widening the window keeps the page at the right edge.
    dlg.resize(dlg.width() + 80, dlg.height());
    EXPECT_EQ(side->x(), dlg.contentsRect().left() + dlg.contentsRect().width() - 147);
}

TEST_F(ChatDlgTest, ClosingTheWindowWithdrawsItsOffers)
{
    CChatDlg& dlg = Open();
    ASSERT_NE(dlg.FileRequests(), nullptr);
    dlg.FileRequests()->AddSendRequest("/d/a.txt", 12, 10, "a.txt");
    EXPECT_EQ(dlg.IsConversationBusy(), 1);
    // Forgets what was sent while opening and offering, so that whatever is found below was sent
    // by the closing.
    m_transport.sent.clear();
    // Closing asks first while a file waits.
    m_prompter.AnswerMessageBox(IDOK);
    dlg.close();
    ASSERT_FALSE(m_transport.sent.empty());
    // The cancel is searched by its subcmd, so other messages sent on closing and their order do
    // not matter. Its sn must be the 12 given to AddSendRequest.
    const auto cancel = std::find_if(m_transport.sent.begin(), m_transport.sent.end(),
                                     [](const std::string& m) { return Field(m, "subcmd") == "cancel"; });
    ASSERT_NE(cancel, m_transport.sent.end());
    EXPECT_EQ(Field(*cancel, "sn"), "12");
    EXPECT_EQ(Field(*cancel, "status"), "request");
}

// Builds the side page without a chat window. The fakes are declared before the page, so they are
// constructed first and outlive it.
class VideoPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The media is attached before the page is created, because the slider test expects bounds
        // and levels to be there without any further call.
        owner.media = &media;
        side = std::make_unique<CChatSubPage>(&owner);
        side->SetPeerUid(kPeerUid);
        side->SetPageRect(0, 0, 143, 420);
        side->Create();
    }
    void TearDown() override
    {
        // The page goes first, and deferred deletes are flushed while owner and media still exist,
        // so no widget is left to run its destructor after them.
        side.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    CChatVideoPage& Peer() { return *side->PeerVideoPage(); }

    CFakeTimerSource clock{1000};
    FakeMedia media;
    FakeOwner owner;
    std::unique_ptr<CChatSubPage> side;
};

TEST_F(VideoPageTest, StateCodesShowTheButtonsOfEachStepOfATalk)
{
    struct StateCase {
        int code;
        bool answer, hangUp, stopVideo, sliders;
    };
    // All rows run on one page in this order, so each code also has to clear what the row before
    // it left showing. For example, kVoiceOn must hide the answer button that kPeerAsksVoice
    // showed, and kVoiceEnded takes the voice buttons away before the video rows begin.
    const StateCase cases[] = {
        {CChatVideoPage::kPeerAsksVoice, true, true, false, false},
        {CChatVideoPage::kVoiceOn, false, true, false, true},
        {CChatVideoPage::kVoiceEnded, false, false, false, false},
        {CChatVideoPage::kOwnVoiceRequest, false, true, false, false},
        {CChatVideoPage::kVoiceWaitingWithAnswer, true, true, false, false},
        {CChatVideoPage::kVoiceEnded, false, false, false, false},
        {CChatVideoPage::kPeerAsksVideo, false, false, true, false},
        {CChatVideoPage::kVideoOn, false, false, true, true},
        {CChatVideoPage::kVideoEnded, false, false, false, false},
        {CChatVideoPage::kOwnVideoRequest, false, false, true, false},
    };
    for (const StateCase& c : cases) {
        side->SetAvState(c.code);
        EXPECT_EQ(Peer().AnswerButton()->isVisible(), c.answer) << c.code;
        EXPECT_EQ(Peer().HangUpButton()->isVisible(), c.hangUp) << c.code;
        EXPECT_EQ(Peer().StopVideoButton()->isVisible(), c.stopVideo) << c.code;
        EXPECT_EQ(Peer().SlidersShown(), c.sliders) << c.code;
    }
}

TEST_F(VideoPageTest, ThePageIsSmallOnlyWhileNoTalkStepIsUnderWay)
{
    const int small = Peer().height();
    // QRect::bottom() is the last row inside the rectangle, so the 1 steps just below the frame
    // and the 3 is the margin. A frame with its top at 20 and a height of 120 has its bottom at
    // 139 and gives a page height of 143.
    EXPECT_EQ(small, Peer().VideoFrameRect().bottom() + 1 + 3);
    side->SetAvState(CChatVideoPage::kOwnVideoRequest);
    // Two steps are now open at once, one of each kind. The page may shrink only when both have
    // ended, so one ended code must not undo the other kind's step.
    side->SetAvState(CChatVideoPage::kPeerAsksVoice);
    EXPECT_TRUE(Peer().IsEnlarged());
    EXPECT_EQ(Peer().height(), CChatVideoPage::kLargeHeight);
    side->SetAvState(CChatVideoPage::kVoiceEnded);
    EXPECT_TRUE(Peer().IsEnlarged()) << "the video request still waits";
    side->SetAvState(CChatVideoPage::kVideoEnded);
    EXPECT_FALSE(Peer().IsEnlarged());
    EXPECT_EQ(Peer().height(), small);
}

TEST_F(VideoPageTest, AVoiceRequestRingsAMinuteAndTheAnswerButtonStays)
{
    side->SetAvState(CChatVideoPage::kPeerAsksVoice);
    EXPECT_TRUE(Peer().IsRinging());
    // Lets the whole ring limit pass before the click, to show that the peer's request can still
    // be accepted afterwards.
    clock.Advance(CChatVideoPage::kRingLimitMs);
    EXPECT_TRUE(Peer().AnswerButton()->isVisible());
    QTest::mouseClick(Peer().AnswerButton(), Qt::LeftButton);
    // The owner logs an answer as the kind and the decision: 0 is voice and 1 is video, then 1
    // accepts and 0 refuses.
    EXPECT_EQ(owner.answers, std::vector<std::string>{"0 1"});
    EXPECT_FALSE(Peer().IsRinging());
    EXPECT_TRUE(Peer().SlidersShown()) << "the answered call shows its volumes";
}

TEST_F(VideoPageTest, HangingUpWhileRingingRefusesAndClosesNoMedia)
{
    side->SetAvState(CChatVideoPage::kPeerAsksVoice);
    QTest::mouseClick(Peer().HangUpButton(), Qt::LeftButton);
    EXPECT_EQ(owner.answers, std::vector<std::string>{"0 0"});
    // No call was running yet, so there is nothing to remove or stop and no call to count as
    // ended. The refusal to the owner is the whole effect.
    EXPECT_TRUE(media.calls.empty());
    EXPECT_TRUE(owner.stops.empty());
    EXPECT_EQ(owner.callsEnded, 0);
    EXPECT_FALSE(Peer().HangUpButton()->isVisible());
}

TEST_F(VideoPageTest, HangingUpACallRemovesBothVoiceEntriesAndTheRelay)
{
    side->SetAvState(CChatVideoPage::kVoiceOn);
    Peer().StartCallTimer();
    EXPECT_TRUE(Peer().CallTime()->isVisible());
    QTest::mouseClick(Peer().HangUpButton(), Qt::LeftButton);
    EXPECT_EQ(owner.stops, std::vector<int>{0});
    // The last number of an audio or video entry is its direction, 1 for this user's own stream
    // and 0 for the peer's. The comparison also fixes the order: both directions are removed
    // before the relay closes.
    const std::vector<std::string> expected{"remove audio 0 10002 1", "remove audio 0 10002 0", "close relay 10002"};
    EXPECT_EQ(media.calls, expected);
    EXPECT_FALSE(Peer().CallTime()->isVisible());
    EXPECT_EQ(owner.callsEnded, 1);
}

TEST_F(VideoPageTest, StoppingARunningVideoRemovesItsStreams)
{
    side->SetAvState(CChatVideoPage::kVideoOn);
    QTest::mouseClick(Peer().StopVideoButton(), Qt::LeftButton);
    EXPECT_EQ(owner.stops, std::vector<int>{1});
    // A video talk carries sound as well, so both audio entries go along with the two video ones,
    // again ahead of the relay.
    const std::vector<std::string> expected{"remove video 0 10002 1", "remove video 0 10002 0",
                                            "remove audio 0 10002 1", "remove audio 0 10002 0", "close relay 10002"};
    EXPECT_EQ(media.calls, expected);

    // The same button now meets a request instead of a running talk. Clearing the log first makes
    // the empty check below speak for the refusal alone.
    media.calls.clear();
    side->SetAvState(CChatVideoPage::kPeerAsksVideo);
    QTest::mouseClick(Peer().StopVideoButton(), Qt::LeftButton);
    EXPECT_EQ(owner.answers, std::vector<std::string>{"1 0"}) << "a request still waiting is refused";
    EXPECT_TRUE(media.calls.empty());
}

TEST_F(VideoPageTest, TheSlidersReadAndSetTheVolumes)
{
    // No state code has been set yet, so range and level must have been read when the page was
    // created.
    EXPECT_EQ(Peer().MicSlider()->maximum(), 65535);
    EXPECT_EQ(Peer().MicSlider()->value(), 30000);
    EXPECT_EQ(Peer().SpeakerSlider()->maximum(), 100) << "a line without bounds takes 0 to 100";
    side->SetAvState(CChatVideoPage::kVoiceOn);
    Peer().SpeakerSlider()->setFocus();
    // One step to the right must arrive at the media as 1, and End as the slider's maximum, so
    // each key press is passed on without a separate confirmation.
    QTest::keyClick(Peer().SpeakerSlider(), Qt::Key_Right);
    EXPECT_EQ(media.speaker, 1u);
    QTest::keyClick(Peer().MicSlider(), Qt::Key_End);
    EXPECT_EQ(media.mic, 65535u);
}

TEST_F(VideoPageTest, TheVideoGoesToTheHubAndTheZoomWindowBorrowsIt)
{
    // The third argument picks the stream, 0 for the peer's and 1 for the own one; a 1 as the
    // fourth removes the entry instead of adding it.
    EXPECT_EQ(side->ShowVideo(0, kPeerUid, 0, 0), 1);
    EXPECT_EQ(media.calls, std::vector<std::string>{"add video 0 10002 0"});
    EXPECT_EQ(media.entryWindow, Peer().GetSafeHwnd());
    side->SetAvState(CChatVideoPage::kVideoOn);
    ASSERT_TRUE(Peer().ZoomButton()->isVisible());

    QTest::mouseClick(Peer().ZoomButton(), Qt::LeftButton);
    CZoomVideoDlg* zoom = Peer().ZoomWindow();
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->size(), QSize(320, 240));
    EXPECT_EQ(media.entryWindow, zoom->GetSafeHwnd()) << "the hub draws into the zoom window";
    QTest::mouseClick(Peer().ZoomButton(), Qt::LeftButton);
    EXPECT_EQ(Peer().ZoomWindow(), zoom) << "one zoom window at a time";

    QTest::mouseClick(zoom->Bar()->SizeButton(), Qt::LeftButton);
    EXPECT_EQ(zoom->size(), QSize(640, 480));
    EXPECT_EQ(zoom->Bar()->SizeButton()->text(), QStringLiteral("小窗口"));
    // Back to the small size before going full screen, so the 320 by 240 expected after the double
    // click is the size the window had when full screen began.
    QTest::mouseClick(zoom->Bar()->SizeButton(), Qt::LeftButton);
    QTest::mouseClick(zoom->Bar()->FullScreenButton(), Qt::LeftButton);
    EXPECT_TRUE(zoom->IsFullScreen());
    EXPECT_EQ(zoom->Bar()->FullScreenButton()->text(), QStringLiteral("退出全屏"));
    QTest::mouseDClick(zoom, Qt::LeftButton);
    EXPECT_FALSE(zoom->IsFullScreen());
    EXPECT_EQ(zoom->size(), QSize(320, 240)) << "back to the size it had";

    // Removing the peer's video closes the zoom window and gives the entry back first.
    QPointer<CZoomVideoDlg> watched = zoom;
    // No posted events are flushed after this call, so the zoom window must already be destroyed
    // when ShowVideo returns. The QPointer turns null by itself when that happens.
    side->ShowVideo(0, kPeerUid, 0, 1);
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(media.entryWindow, Peer().GetSafeHwnd());
    EXPECT_FALSE(Peer().ZoomButton()->isVisible());
}

TEST_F(VideoPageTest, WithoutAnEntryOrInABroadcastWindowTheZoomButtonDoesNothing)
{
    // OnZoom is called directly, so its own check is tested whether or not the button can be
    // clicked.
    Peer().OnZoom();
    EXPECT_EQ(Peer().ZoomWindow(), nullptr);
    // With an entry in place the first reason to refuse is gone, which leaves the broadcast flag
    // as the cause of the second refusal.
    side->ShowVideo(0, kPeerUid, 0, 0);
    owner.broadcast = true;
    Peer().OnZoom();
    EXPECT_EQ(Peer().ZoomWindow(), nullptr);
}

TEST_F(VideoPageTest, TheZoomWindowsExitButtonGivesTheVideoBack)
{
    side->ShowVideo(0, kPeerUid, 0, 0);
    Peer().OnZoom();
    QPointer<CZoomVideoDlg> zoom = Peer().ZoomWindow();
    ASSERT_FALSE(zoom.isNull());
    QTest::mouseClick(zoom->Bar()->ExitButton(), Qt::LeftButton);
    // No event loop runs here, so a deferred delete has to be flushed by hand before the pointer
    // can be expected to be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(zoom.isNull());
    EXPECT_EQ(Peer().ZoomWindow(), nullptr);
    EXPECT_EQ(media.entryWindow, Peer().GetSafeHwnd());
}

TEST_F(VideoPageTest, TheOwnVideoGoesToTheOwnPageAndEndsWithItsFrame)
{
    EXPECT_EQ(side->ShowVideo(0, kPeerUid, 1, 0), 1);
    // The own stream is also filed under the peer's uid; the final 1 is what tells it from the
    // peer's entry.
    EXPECT_EQ(media.calls, std::vector<std::string>{"add video 0 10002 1"});
    EXPECT_EQ(media.entryWindow, side->OwnVideoPage()->GetSafeHwnd());
    side->ShowVideo(0, kPeerUid, 1, 1);
    EXPECT_EQ(media.calls.back(), "remove video 0 10002 1");
}

} // namespace
