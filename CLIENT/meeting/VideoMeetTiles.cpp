/*
 * Shows a member's video larger than its tile, either in a small zoom window or in a maximized
 * one. Commands from the tile page arrive in OnTileCommand, which reads the selected uid and picks
 * the action. Both windows borrow the picture: the hub entry is looked up, its current window and
 * rectangle are remembered, and the picture can later be given back to the tile. WireTilesPage has
 * to run before OpenZoom, because it creates the owner object the zoom window calls.
 */
#include "VideoMeetDlg.h"

#include "GbkText.h"
#include "MeetFullScreenDlg.h"
#include "MeetVideoZoomDlg.h"
#include "MeetingRequests.h"
#include "TimerSource.h"
#include "VideoSubPage.h"
#include "WinRect.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>

Q_DECLARE_LOGGING_CATEGORY(lcMeeting)

namespace {

constexpr COLORREF kRed = 255;
constexpr UINT kZoomRepaintMs = 500;
// Half the window size, taken off the screen centre to place the zoom window. A 1920 x 1080 screen
// at 0,0 has its centre at 959,539, so the window starts at 869,452 and is centred to within a
// pixel.
constexpr int kZoomHalfWidth = 90;
constexpr int kZoomHalfHeight = 87;
constexpr int kZoomWidth = 179;
constexpr int kZoomHeight = 175;

// The zoom window moves videos through the main window's hub, under its lock; closing it makes the
// conference window forget it.
class CMeetZoomOwner final : public IVideoZoomOwner {
public:
    CMeetZoomOwner(IMeetingHost& host, CVideoMeetDlg& room) : m_host(host), m_room(room) {}
    void SetVideoRect(DWORD roomId, DWORD uid, const RECT& localRect, const RECT& remoteRect, DWORD local,
                      HWND window) override
    {
        m_host.SetVideoRect(roomId, uid, localRect, remoteRect, local, window);
    }
    void SetVideoKeepAspect(DWORD roomId, DWORD uid, DWORD keepAspect) override
    {
        m_host.SetVideoKeepAspect(roomId, uid, 0, keepAspect);
    }
    void OnCloseZoom() override { m_room.ResetZoom(); }

private:
    IMeetingHost& m_host;
    CVideoMeetDlg& m_room;
};

QRect ScreenArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

} // namespace

void CVideoMeetDlg::WireTilesPage()
{
    m_zoomOwner = std::make_unique<CMeetZoomOwner>(m_host, *this);
    m_tiles->SetCommandSink([this](unsigned id) { OnCommand(id); });
    // CompactTiles asks this when a member moves to another slot. True means the zoom window holds
    // that member's picture and has noted the new rectangle, so the tile page must not pull the
    // picture back.
    m_tiles->SetZoomHook([this](std::uint32_t uid, const RECT& rect) {
        if (!m_zoom)
            return false;
        m_zoom->UpdateTileRect(roomId, uid, rect, false);
        return m_zoom->SavedTile() != nullptr && m_zoom->IsShowing(roomId, uid);
    });
}

void CVideoMeetDlg::OnTileCommand(unsigned id)
{
    const std::uint32_t uid = m_tiles->SelectedUid();
    // Handled before the member lookup, so the full tile can be entered or left without the
    // selected uid being found in the room.
    if (id == ID_TILE_FULL_VIEW) {
        if (!m_tiles->IsFullTile())
            EnterFullScreenVideo();
        else if (m_tiles->SelectedIndex() >= 0)
            LeaveFullScreenVideo();
        return;
    }
    const ConferenceMember* member = FindMember(uid);
    if (!member) {
        qCInfo(lcMeeting) << "tile command" << id << "for" << uid << "who is not in the room; ignored";
        return;
    }
    switch (id) {
    case ID_TILE_STOP_AV:
        if (IsMediaActive(uid, MEDIA_RECV_VIDEO) != 1) {
            AppendText(Utf8ToGbk("对方在广播状态，您不能停止接收对方的视频。\r\n"), kRed, false);
            return;
        }
        AppendText(Utf8ToGbk("您取消了接收来自 ") + m_host.UserDisplayName(uid) + Utf8ToGbk(" 的视频和音频。\r\n"),
                   kRed, false);
        // The member is told first, then the own receiving stops; the text after "stoprecv" has to
        // match the media given to StopReceiveMedia.
        SendMeetingControl(roomId, uid, "stoprecv", "all", 1, 0);
        StopReceiveMedia(uid, MEDIA_RECV_AV);
        return;
    case ID_TILE_STOP_VIDEO:
        if (IsMediaActive(uid, MEDIA_RECV_VIDEO) != 1)
            return;
        AppendText(Utf8ToGbk("您取消了接收来自 ") + member->user.nick + Utf8ToGbk(" 的视频。\r\n"), kRed, false);
        SendMeetingControl(roomId, uid, "stoprecv", "video", 1, 0);
        StopReceiveMedia(uid, MEDIA_RECV_VIDEO);
        return;
    case ID_TILE_ZOOM:
        OpenZoom(uid);
        return;
    case ID_TILE_FULL_SCREEN:
        OpenFullScreen(uid);
        return;
    default:
        return;
    }
}

CMeetVideoZoomDlg* CVideoMeetDlg::ZoomWindow() const
{
    return m_zoom.data();
}

CMeetFullScreenDlg* CVideoMeetDlg::FullScreenWindow() const
{
    return m_fullScreen.data();
}

void CVideoMeetDlg::OpenZoom(std::uint32_t uid)
{
    const bool made = !m_zoom;
    if (made) {
        m_zoom = new CMeetVideoZoomDlg(this);
        m_zoom->SetOwner(m_zoomOwner.get());
        m_zoom->SetSource(m_host.OwnUid(), uid, roomId);
    }
    ZoomTile tile;
    tile.roomId = roomId;
    tile.peerUid = uid;
    if (!m_host.FindVideoEntry(roomId, uid, 0, &tile.window, &tile.localRect, &tile.remoteRect)) {
        qCInfo(lcMeeting) << "no video of" << uid << "to enlarge";
        return;
    }
    m_zoom->AttachTile(tile);
    m_zoom->SetSource(m_host.OwnUid(), uid, roomId);
    m_zoom->SetTitle(m_tiles->SlotOf(uid) >= 0 ? m_tiles->Caption(m_tiles->SlotOf(uid)) : QStringLiteral("放大视频"));
    // A window already on screen keeps its position when another member is chosen. The visibility
    // test also covers a window made by an earlier call that found no video and returned before
    // showing it.
    if (made || !m_zoom->isVisible()) {
        const QRect screen = ScreenArea();
        m_zoom->setGeometry(screen.center().x() - kZoomHalfWidth, screen.center().y() - kZoomHalfHeight, kZoomWidth,
                            kZoomHeight);
        m_zoom->show();
    }
    SetTimer(m_zoom->GetSafeHwnd(), CMeetVideoZoomDlg::TIMER_REPAINT, kZoomRepaintMs);
}

void CVideoMeetDlg::ResetZoom()
{
    // The call can come from the zoom window's own close handling through OnCloseZoom, so deletion
    // waits for the event loop. Clearing the pointer at once lets the zoom hook and OpenZoom see
    // that no window is left.
    if (m_zoom)
        m_zoom->deleteLater();
    m_zoom = nullptr;
}

void CVideoMeetDlg::OpenFullScreen(std::uint32_t uid)
{
    if (!m_fullScreen) {
        // Gives the picture back: the aspect setting returns to 0 and the hub draws into the
        // remembered window and rectangle again.
        m_fullScreen = new CMeetFullScreenDlg(this, [this](std::uint32_t shown, HWND window, const RECT& remote) {
            m_host.SetVideoKeepAspect(roomId, shown, 0, 0);
            m_host.SetVideoRect(roomId, shown, hiddenRect, remote, 0, window);
        });
    }
    HWND window = 0;
    RECT localRect{};
    RECT remoteRect{};
    if (!m_host.FindVideoEntry(roomId, uid, 0, &window, &localRect, &remoteRect)) {
        qCInfo(lcMeeting) << "no video of" << uid << "for the full screen";
        return;
    }
    // The place found above is the one to return to, so it has to be read before SetVideoRect
    // below points the hub entry at the full screen window.
    m_fullScreen->Remember(uid, window, remoteRect);
    m_fullScreen->showMaximized();
    m_fullScreen->raise();
    m_host.SetVideoKeepAspect(roomId, uid, 0, 1);
    m_host.SetVideoRect(roomId, uid, hiddenRect, ToWinRect(m_fullScreen->rect()), 0, m_fullScreen->GetSafeHwnd());
}

void CVideoMeetDlg::RestoreFromFullScreen()
{
    if (m_fullScreen)
        m_fullScreen->GiveBack();
}
