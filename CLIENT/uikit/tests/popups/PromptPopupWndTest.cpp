#include "BitmapRgnButton.h"
#include "ColorTip.h"
#include "PromptPopupWnd.h"

#include "FakeTimerSource.h"
#include "SkinTestSupport.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A conference video tile as it drives its toolbar: every mouse move over it places the toolbar, and leaving
// it hides the toolbar unless the mouse went onto the toolbar itself.
class VideoTile : public QWidget, public IPromptPopupOwner {
public:
    VideoTile()
    {
        // HoverAt sends moves with no button held, and Qt does not deliver those to a widget
        // without mouse tracking.
        setMouseTracking(true);
        resize(176, 144);
    }

    void OnTileCommand(int code, int param) override { commands.push_back({code, param}); }

    QRect ScreenRect() const { return QRect(mapToGlobal(QPoint(0, 0)), size()); }

    // Sends the move directly and leaves the real cursor where it is. That is enough, because
    // mouseMoveEvent passes on the tile's rectangle and not the mouse position.
    void HoverAt(const QPoint& at)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
            Qt::NoModifier);
        QApplication::sendEvent(this, &move);
    }

    // The mouse leaves the tile for the global point.
    void LeaveFor(const QPoint& global)
    {
        // The cursor has to move before the event is sent, since leaveEvent decides by
        // QCursor::pos().
        QCursor::setPos(global);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(this, &leave);
    }

    CPromptPopupWnd popup;
    std::vector<std::pair<int, int>> commands;

protected:
    void mouseMoveEvent(QMouseEvent*) override { popup.MoveToCursor(QRect(1, 1, 1, 1), ScreenRect()); }
    void leaveEvent(QEvent*) override
    {
        if (!popup.IsUnder(QCursor::pos()))
            popup.NotifyMouseState(CPromptPopupWnd::kMouseLeft);
    }
};

class PromptPopupWndTest : public ::testing::Test {
protected:
    // The skin pictures are copied once for all the tests here.
    static void SetUpTestSuite()
    {
        // Owned by the suite: created before its first test and deleted after its last, so a test
        // must not change the files in it.
        s_home = new vortest::TempHome;
        ASSERT_TRUE(uikittest::CopyGeneratedSkins(s_home->path()));
    }
    static void TearDownTestSuite()
    {
        delete s_home;
        s_home = nullptr;
    }

    void SetUp() override
    {
        // At this place the point (10, 10), used below as the open desktop, lies outside the tile.
        m_tile.move(200, 150);
        m_tile.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_tile));
    }

    static vortest::TempHome* s_home;
    // Declared before the tile, so the clock exists before the popup inside the tile and outlives
    // it.
    CFakeTimerSource m_clock;
    VideoTile m_tile;
};

vortest::TempHome* PromptPopupWndTest::s_home = nullptr;

TEST_F(PromptPopupWndTest, OnlyTheToolbarModeCreatesAnything)
{
    // For these modes Popup() returns 0 and makes no buttons, and later calls on the popup must do
    // nothing.
    for (int mode : {-1, 0, 2, 4}) {
        SCOPED_TRACE(mode);
        CPromptPopupWnd popup;
        EXPECT_EQ(popup.Popup(mode, m_tile.ScreenRect(), &m_tile), 0);
        EXPECT_EQ(popup.Button(CPromptPopupWnd::IDC_STOP), nullptr);
        EXPECT_EQ(popup.NotifyMouseState(CPromptPopupWnd::kMouseLeft), 0);
        popup.MoveToCursor(QRect(1, 1, 1, 1), m_tile.ScreenRect());
        EXPECT_FALSE(popup.isVisible());
    }
}

TEST_F(PromptPopupWndTest, ShowsOnlyAfter30msAtTheTilesBottomRightCorner)
{
    ASSERT_EQ(m_tile.popup.Popup(CPromptPopupWnd::kToolbarMode, m_tile.ScreenRect(), &m_tile), 1);
    EXPECT_FALSE(m_tile.popup.isVisible()) << "created hidden";
    // 20 ms plus the 10 ms below make up the 30 ms. The hover in between must neither show the
    // toolbar nor be remembered.
    m_clock.Advance(20);
    m_tile.HoverAt(QPoint(50, 50));
    EXPECT_FALSE(m_tile.popup.isVisible()) << "not armed yet";
    m_clock.Advance(10);
    EXPECT_TRUE(m_tile.popup.IsReady());
    // Being ready does not show the toolbar by itself; it takes another mouse move.
    m_tile.HoverAt(QPoint(51, 50));
    ASSERT_TRUE(m_tile.popup.isVisible());
    const QRect tile = m_tile.ScreenRect();
    // QRect::right() is the last column inside, hence the + 1. For the 176 by 144 tile the 66 by
    // 22 toolbar starts at offset (110, 122).
    EXPECT_EQ(m_tile.popup.geometry(), QRect(tile.right() + 1 - 66, tile.bottom() + 1 - 22, 66, 22));
    EXPECT_TRUE(m_tile.popup.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(m_tile.popup.testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST_F(PromptPopupWndTest, StaysWhenTheMouseMovesOntoItAndHidesOtherwise)
{
    m_tile.popup.Popup(CPromptPopupWnd::kToolbarMode, m_tile.ScreenRect(), &m_tile);
    m_clock.Advance(30);
    m_tile.HoverAt(QPoint(170, 140));
    ASSERT_TRUE(m_tile.popup.IsShown());

    // The cursor is over the popup, so the tile sends no kMouseLeft and no hide timer starts,
    // however far the clock runs.
    m_tile.LeaveFor(m_tile.popup.geometry().center());
    m_clock.Advance(50);
    EXPECT_TRUE(m_tile.popup.isVisible()) << "the mouse went onto the toolbar";

    // From the toolbar out into the open.
    QCursor::setPos(QPoint(10, 10));
    // The toolbar's own leave event starts the hiding here; the tile is not involved.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&m_tile.popup, &leave);
    EXPECT_TRUE(m_tile.popup.isVisible());
    // A 1 ms timer runs at the shortest period timers have, 10 ms.
    m_clock.Advance(10);
    EXPECT_FALSE(m_tile.popup.isVisible()) << "hidden right after";

    // The 30 ms wait applies once after Popup(): after a hide, the next hover shows the toolbar at
    // once.
    m_tile.HoverAt(QPoint(20, 20));
    ASSERT_TRUE(m_tile.popup.isVisible());
    m_tile.LeaveFor(QPoint(10, 10));
    m_clock.Advance(10);
    EXPECT_FALSE(m_tile.popup.IsShown());

    m_tile.popup.SetHideDelay(200);
    m_tile.HoverAt(QPoint(20, 20));
    m_tile.LeaveFor(QPoint(10, 10));
    m_clock.Advance(199);
    EXPECT_TRUE(m_tile.popup.isVisible());
    m_clock.Advance(1);
    EXPECT_FALSE(m_tile.popup.isVisible());
}

TEST_F(PromptPopupWndTest, FollowsAMovedTile)
{
    m_tile.popup.Popup(CPromptPopupWnd::kToolbarMode, m_tile.ScreenRect(), &m_tile);
    m_clock.Advance(30);
    m_tile.HoverAt(QPoint(20, 20));
    m_tile.move(300, 260);
    // The toolbar does not have to follow the move itself; the next hover hands it the new
    // rectangle.
    m_tile.HoverAt(QPoint(21, 20));
    const QRect tile = m_tile.ScreenRect();
    EXPECT_EQ(m_tile.popup.geometry().bottomRight(), tile.bottomRight());
}

TEST_F(PromptPopupWndTest, EnteringShowsAfter300msAndAShowTimeHidesAgain)
{
    m_tile.popup.Popup(CPromptPopupWnd::kToolbarMode, m_tile.ScreenRect(), &m_tile);
    m_tile.popup.SetShowTime(1000);
    // No hover follows, so the toolbar must appear through the timer alone. The 1000 ms show time
    // counts from that moment, which hides it 1300 ms after entering.
    m_tile.popup.NotifyMouseState(CPromptPopupWnd::kMouseEntered);
    m_clock.Advance(299);
    EXPECT_FALSE(m_tile.popup.isVisible());
    m_clock.Advance(1);
    EXPECT_TRUE(m_tile.popup.isVisible());
    m_clock.Advance(1000);
    EXPECT_FALSE(m_tile.popup.isVisible());
}

TEST_F(PromptPopupWndTest, EachButtonHandsItsCommandToTheTile)
{
    m_tile.popup.Popup(CPromptPopupWnd::kToolbarMode, m_tile.ScreenRect(), &m_tile);
    m_clock.Advance(30);
    m_tile.HoverAt(QPoint(20, 20));
    struct Case {
        int id;
        int code;
        const char* tip;
    };
    const Case cases[] = {
        {CPromptPopupWnd::IDC_STOP, 1, "停止接收视音频"},
        {CPromptPopupWnd::IDC_NORMAL, 8, "恢复到普通窗口模式"},
        {CPromptPopupWnd::IDC_ZOOM, 9, "放大视频"},
    };
    // The buttons are 20 wide with one pixel between them, so they start at x = 1, 22 and 43.
    int x = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CBitmapRgnButton* button = m_tile.popup.Button(c.id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->geometry(), QRect(x, 1, 20, 20));
        EXPECT_EQ(button->Tooltip()->text(), QString::fromUtf8(c.tip));
        EXPECT_FALSE(button->grab().toImage().isNull());
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_FALSE(m_tile.commands.empty());
        EXPECT_EQ(m_tile.commands.back(), std::make_pair(c.code, 0));
        x += 21;
    }
    // Three clicks and three commands: no button reported twice.
    EXPECT_EQ(m_tile.commands.size(), 3u);
}

} // namespace
