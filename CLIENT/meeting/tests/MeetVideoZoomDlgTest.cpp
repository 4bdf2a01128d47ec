/*
 * Drives the video zoom window against a recording owner and checks where it sends the picture.
 * Attaching a tile moves that member's video into the window; switching member or closing must
 * move it back to the tile's own window and rectangle. The tests read the order of calls in the
 * owner's rects, where the front is the first move after a clear and the back is the latest. Full
 * screen, the size menu and an optional screenshot use the same fixture.
 */
#include "FakeTimerSource.h"
#include "MeetVideoZoomDlg.h"
#include "PopupChoice.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <map>
#include <memory>
#include <vector>

namespace {

constexpr DWORD kRoom = 77;
constexpr DWORD kOwn = 10001;
constexpr DWORD kPeerA = 10002;
constexpr DWORD kPeerB = 10003;

// One recorded SetVideoRect call, held by value so that a test can look at it after later moves.
struct RectCall {
    DWORD roomId;
    DWORD uid;
    RECT localRect;
    RECT remoteRect;
    DWORD local;
    HWND window;
};

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class FakeZoomOwner : public IVideoZoomOwner {
public:
    void SetVideoRect(DWORD roomId, DWORD uid, const RECT& localRect, const RECT& remoteRect, DWORD local,
                      HWND window) override
    {
        rects.push_back({roomId, uid, localRect, remoteRect, local, window});
    }
    // Keeps the latest flag for each uid, not a history, so tests check it right after the step
    // that should change it.
    void SetVideoKeepAspect(DWORD, DWORD uid, DWORD keepAspect) override { keep[uid] = keepAspect; }
    void OnCloseZoom() override { ++closeRequests; }

    std::vector<RectCall> rects;
    std::map<DWORD, DWORD> keep;
    int closeRequests = 0;
};

// Builds a tile with an empty local rectangle; the remote one carries the place the video must
// return to.
ZoomTile Tile(DWORD uid, HWND window, RECT remote)
{
    return ZoomTile{kRoom, uid, window, RECT{0, 0, 0, 0}, remote};
}

class MeetVideoZoomDlgTest : public ::testing::Test {
protected:
    // Opening again replaces the previous dialog. The owner and the source are set before show, so
    // the window already knows whom it displays.
    void Open(DWORD shown)
    {
        zoom = std::make_unique<CMeetVideoZoomDlg>();
        zoom->SetOwner(&owner);
        zoom->SetSource(kOwn, shown, kRoom);
        zoom->show();
    }

    // The order of these three matters: members are destroyed in reverse, so the dialog goes while
    // its owner and the timer source still exist.
    CFakeTimerSource timers;
    FakeZoomOwner owner;
    std::unique_ptr<CMeetVideoZoomDlg> zoom;
};

} // namespace

TEST_F(MeetVideoZoomDlgTest, TheVideoMovesIntoTheWindowAsTheRemoteOrTheLocalRectangle)
{
    struct Case {
        DWORD shown;
        DWORD local;
    };
    // A peer's picture travels in the remote rectangle with local 0, the user's own in the local
    // rectangle with local 1. The other rectangle must be empty.
    for (const Case c : {Case{kPeerA, 0}, Case{kOwn, 1}}) {
        SCOPED_TRACE(c.shown);
        owner.rects.clear();
        Open(c.shown);
        zoom->AttachTile(Tile(c.shown, 900, RECT{10, 10, 186, 154}));

        ASSERT_FALSE(owner.rects.empty());
        const RectCall& last = owner.rects.back();
        const QRect area = zoom->VideoArea();
        // QRect's right and bottom name the last pixel inside, while RECT's lie one past it, hence
        // the + 1.
        const RECT expected{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
        EXPECT_EQ(last.window, zoom->GetSafeHwnd());
        EXPECT_EQ(last.local, c.local);
        EXPECT_TRUE(SameRect(c.local ? last.localRect : last.remoteRect, expected));
        EXPECT_TRUE(SameRect(c.local ? last.remoteRect : last.localRect, RECT{0, 0, 0, 0}));
        EXPECT_EQ(area, zoom->rect().adjusted(1, 1, -1, -30)) << "a band is kept for the buttons";
        EXPECT_EQ(owner.keep[c.shown], 0u);
    }
}

TEST_F(MeetVideoZoomDlgTest, EnlargingASecondMemberGivesTheFirstItsTileBack)
{
    Open(kPeerA);
    zoom->AttachTile(Tile(kPeerA, 900, RECT{10, 10, 186, 154}));
    // The tiles were rearranged meanwhile: A's tile is elsewhere now.
    zoom->UpdateTileRect(kRoom, kPeerA, RECT{200, 10, 376, 154}, false);
    owner.rects.clear();

    zoom->AttachTile(Tile(kPeerB, 900, RECT{10, 160, 186, 304}));

    ASSERT_GE(owner.rects.size(), 2u);
    // The first call after the clear must return A to window 900 at the updated rectangle, not at
    // the one it was attached with; B enters the zoom window after that.
    const RectCall& back = owner.rects.front();
    EXPECT_EQ(back.uid, kPeerA);
    EXPECT_EQ(back.window, 900u);
    EXPECT_TRUE(SameRect(back.remoteRect, RECT{200, 10, 376, 154}));
    EXPECT_EQ(owner.rects.back().uid, kPeerB);
    EXPECT_EQ(owner.rects.back().window, zoom->GetSafeHwnd());
    EXPECT_TRUE(zoom->IsShowing(kRoom, kPeerB));
    EXPECT_FALSE(zoom->IsShowing(kRoom, kPeerA));
}

TEST_F(MeetVideoZoomDlgTest, ClosingWhileFullScreenRestoresTheTile)
{
    Open(kPeerA);
    zoom->AttachTile(Tile(kPeerA, 900, RECT{10, 10, 186, 154}));
    zoom->OnCommand(CMeetVideoZoomDlg::ID_FULL_SCREEN);
    ASSERT_TRUE(zoom->IsFullScreen());
    EXPECT_EQ(owner.keep[kPeerA], 1u);
    EXPECT_TRUE(SameRect(owner.rects.back().remoteRect, RECT{198, 139, 373, 272}));
    EXPECT_FALSE(zoom->findChild<QPushButton*>(QStringLiteral("zoomCloseButton"))->isVisible());

    // Enter never closes; Escape leaves full screen first.
    QTest::keyClick(zoom.get(), Qt::Key_Return);
    EXPECT_TRUE(zoom->isVisible());
    QTest::keyClick(zoom.get(), Qt::Key_Escape);
    EXPECT_FALSE(zoom->IsFullScreen());
    EXPECT_TRUE(zoom->isVisible());

    zoom->OnCommand(CMeetVideoZoomDlg::ID_FULL_SCREEN);
    // Full screen has already caused moves, so the log is emptied to make the give-back on closing
    // its first entry.
    owner.rects.clear();
    zoom->close();

    ASSERT_FALSE(owner.rects.empty());
    EXPECT_EQ(owner.rects.front().window, 900u);
    EXPECT_TRUE(SameRect(owner.rects.front().remoteRect, RECT{10, 10, 186, 154}));
    EXPECT_EQ(owner.keep[kPeerA], 0u);
    EXPECT_FALSE(zoom->IsFullScreen());
    // Destroying the dialog after it was closed must not move the video a second time, so the
    // count stays at 1.
    zoom.reset();
    EXPECT_EQ(owner.rects.size(), 1u) << "the tile is given back once";
}

TEST_F(MeetVideoZoomDlgTest, TheSizeMenuUnderItsButtonResizesOrClosesTheWindow)
{
    Open(kPeerA);
    zoom->AttachTile(Tile(kPeerA, 900, RECT{10, 10, 186, 154}));
    EXPECT_EQ(zoom->size(), QSize(179, 175));

    const auto pick = [&](const QString& text) {
        // The choice is armed before the click, because the menu opens while the click is being
        // handled.
        vortest::ChooseFromNextPopup(text);
        QTest::mouseClick(zoom->findChild<QPushButton*>(QStringLiteral("zoomSizeButton")), Qt::LeftButton);
    };

    pick(QStringLiteral("320×240"));
    // The frame and button band add 2 to the width and 31 to the height: 320 + 2 = 322 and 240 +
    // 31 = 271.
    EXPECT_EQ(zoom->size(), QSize(322, 271));
    // The largest size is larger than a small screen: the window keeps within what the screen leaves to it.
    pick(QStringLiteral("800×600"));
    const QRect area = zoom->screen()->availableGeometry();
    const QSize frame = zoom->frameGeometry().size() - zoom->size();
    // Takes the smaller value in each direction. With 800 by 600 available and no window frame,
    // 802 by 631 is held to 800 by 600.
    EXPECT_EQ(zoom->size(), QSize(802, 631).boundedTo(area.size() - frame));
    EXPECT_TRUE(area.contains(zoom->frameGeometry()));
    EXPECT_EQ(zoom->VideoArea(), zoom->rect().adjusted(1, 1, -1, -30));

    pick(QStringLiteral("关闭"));
    EXPECT_EQ(owner.closeRequests, 1);
    EXPECT_FALSE(zoom->isVisible());
}

TEST_F(MeetVideoZoomDlgTest, Screenshot)
{
    // Runs only when the variable names a folder; otherwise the test counts as skipped.
    const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    Open(kPeerA);
    zoom->AttachTile(Tile(kPeerA, 900, RECT{10, 10, 186, 154}));
    QApplication::processEvents();
    EXPECT_TRUE(zoom->grab().save(folder + "/video-zoom.png"));
}
