/*
 * Shows one member's video in a separate window by pointing that member's hub entry at this
 * window, and restores the tile's rectangles afterwards. SetSource and SetOwner come first, then
 * AttachTile stores the tile and MoveVideo redirects the picture. A resize runs Layout before
 * MoveVideo, because MoveVideo sends the m_videoArea that Layout computes. Full screen bypasses
 * MoveVideo and uses a fixed remote rectangle with keep-aspect on. Closing, destroying or
 * attaching another tile hands the video back through GiveTileBack.
 */
#include "MeetVideoZoomDlg.h"

#include "ScreenArea.h"
#include "WinRect.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace {

constexpr RECT kEmptyRect{0, 0, 0, 0};
// Where the hub fits the picture once the window fills the screen (the keep-aspect switch is on).
constexpr RECT kFullScreenRemote{198, 139, 373, 272};
constexpr int kBottomBand = 30;

struct SizeChoice {
    UINT id;
    const char* text;
    int halfWidth;
    int halfHeight;
    int width;
    int height;
};

// The halves place the top left corner relative to the screen centre, and width and height are the
// window's size including the border and the button band. For 320×240, Layout leaves 322 - 2 = 320
// by 271 - 1 - 30 = 240 for the picture.
constexpr SizeChoice kSizes[] = {
    {CMeetVideoZoomDlg::ID_SIZE_176, "176×144", 90, 87, 179, 175},
    {CMeetVideoZoomDlg::ID_SIZE_320, "320×240", 160, 120, 322, 271},
    {CMeetVideoZoomDlg::ID_SIZE_352, "352×288", 176, 144, 354, 311},
    {CMeetVideoZoomDlg::ID_SIZE_640, "640×480", 320, 240, 642, 511},
    {CMeetVideoZoomDlg::ID_SIZE_720, "720×576", 360, 288, 722, 607},
    {CMeetVideoZoomDlg::ID_SIZE_800, "800×600", 400, 300, 802, 631},
};

void RepaintWindowArea(HWND window, const RECT& rect)
{
    // The cast gives null when the handle's object is no widget, and the repaint is then skipped.
    auto* widget = qobject_cast<QWidget*>(WindowObject(window));
    if (widget)
        widget->update(FromWinRect(rect));
}

} // namespace

CMeetVideoZoomDlg::CMeetVideoZoomDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("meetVideoZoomDlg"));
    setWindowTitle(QStringLiteral("放大视频"));
    m_sizeButton = new QPushButton(QStringLiteral("图像缩放"), this);
    m_sizeButton->setObjectName(QStringLiteral("zoomSizeButton"));
    // Push buttons in a QDialog are auto-default, which would let Enter press the focused one
    // before the dialog's keyPressEvent sees the key.
    m_sizeButton->setAutoDefault(false);
    m_closeButton = new QPushButton(QStringLiteral("关闭"), this);
    m_closeButton->setObjectName(QStringLiteral("zoomCloseButton"));
    m_closeButton->setAutoDefault(false);
    m_bar = new QLabel(this);
    m_bar->setFrameShape(QFrame::StyledPanel);
    m_bar->lower();
    connect(m_sizeButton, &QPushButton::clicked, this, [this] { ShowSizeMenu(); });
    connect(m_closeButton, &QPushButton::clicked, this, [this] { close(); });
    ApplySize(kSizes[0].halfWidth, kSizes[0].halfHeight, kSizes[0].width, kSizes[0].height);
    KeepOnScreenWhenShown(*this);
    // Says that the layout exists, not that the window is visible; AttachTile moves the video only
    // from here on.
    m_shown = true;
}

CMeetVideoZoomDlg::~CMeetVideoZoomDlg()
{
    KillTimer(GetSafeHwnd(), TIMER_REPAINT);
    // After a close m_attached is already false and this does nothing; it acts when the window is
    // destroyed while still holding a tile.
    GiveTileBack();
}

void CMeetVideoZoomDlg::SetSource(DWORD ownUid, DWORD shownUid, DWORD roomId)
{
    m_ownUid = ownUid;
    m_shownUid = shownUid;
    m_roomId = roomId;
}

// The first tile leaves the room and uid as SetSource set them; only a replacement takes them from
// the tile. With member 7 enlarged and a tile of member 9 arriving, 7 gets its rectangles back
// before m_shownUid becomes 9.
void CMeetVideoZoomDlg::AttachTile(const ZoomTile& tile)
{
    if (m_attached) {
        // Another member is enlarged in the same window: the previous one gets its tile back.
        GiveTileBack();
        m_roomId = tile.roomId;
        m_shownUid = tile.peerUid;
    }
    m_savedTile = tile;
    m_attached = true;
    if (m_shown)
        MoveVideo();
}

// While a member is enlarged, a moved tile changes only the saved copy, and GiveTileBack later
// sends the new place to the hub. Tiles of other rooms or members are ignored.
void CMeetVideoZoomDlg::UpdateTileRect(DWORD roomId, DWORD shownUid, const RECT& rect, bool local)
{
    if (!m_attached || roomId != m_savedTile.roomId || shownUid != m_savedTile.peerUid)
        return;
    (local ? m_savedTile.localRect : m_savedTile.remoteRect) = rect;
}

bool CMeetVideoZoomDlg::IsShowing(DWORD roomId, DWORD shownUid) const
{
    return roomId == m_roomId && shownUid == m_shownUid;
}

void CMeetVideoZoomDlg::GiveTileBack()
{
    if (!m_attached || !m_owner)
        return;
    const ZoomTile& tile = m_savedTile;
    const DWORD local = tile.peerUid == m_ownUid ? 1 : 0;
    m_owner->SetVideoRect(tile.roomId, tile.peerUid, tile.localRect, tile.remoteRect, local, tile.window);
    // Full screen may have turned keep-aspect on, and the tile is drawn without it.
    m_owner->SetVideoKeepAspect(tile.roomId, tile.peerUid, 0);
}

// Idle in full screen, where EnterFullScreen has given the hub its own rectangles. The own picture
// goes into the local rectangle and another member's into the remote one; the unused one is empty.
void CMeetVideoZoomDlg::MoveVideo()
{
    if (m_fullScreen || !m_owner || !m_attached)
        return;
    m_owner->SetVideoKeepAspect(m_roomId, m_shownUid, 0);
    const RECT area = ToWinRect(m_videoArea);
    if (IsLocal())
        m_owner->SetVideoRect(m_roomId, m_shownUid, area, kEmptyRect, 1, GetSafeHwnd());
    else
        m_owner->SetVideoRect(m_roomId, m_shownUid, kEmptyRect, area, 0, GetSafeHwnd());
}

void CMeetVideoZoomDlg::Layout()
{
    const QRect client = rect();
    m_videoArea = m_fullScreen ? client : client.adjusted(1, 1, -1, -kBottomBand);
    const int middle = client.width() / 2;
    // QRect::bottom() is height - 1, hence the + 1. With a height of 175 and a button of 24 the
    // top is 174 - 5 - 24 + 1 = 146, which leaves 5 pixels below the button.
    const int buttonTop = client.bottom() - 5 - m_closeButton->height() + 1;
    m_closeButton->move(middle + 5, buttonTop);
    m_sizeButton->move(middle - 5 - m_sizeButton->width(), buttonTop);
    m_bar->setGeometry(1, client.height() - 28, client.width() - 2, 27);
}

void CMeetVideoZoomDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Layout();
    MoveVideo();
}

void CMeetVideoZoomDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(m_videoArea.adjusted(0, 0, 0, -3), Qt::black);
}

void CMeetVideoZoomDlg::ShowSizeMenu()
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("zoomSizeMenu"));
    menu.setTitle(QStringLiteral("视频大小"));
    for (const SizeChoice& size : kSizes)
        menu.addAction(QString::fromUtf8(size.text))->setData(size.id);
    menu.addAction(QStringLiteral("全屏显示"))->setData(ID_FULL_SCREEN);
    menu.addAction(QStringLiteral("关闭"))->setData(ID_CLOSE_ZOOM);
    const QAction* chosen = menu.exec(m_sizeButton->mapToGlobal(QPoint(0, m_sizeButton->height())));
    if (chosen)
        OnCommand(chosen->data().toUInt());
}

// With a screen centre of (959, 519) and halves 160 and 120 the corner lands at (799, 399).
// Without a screen the centre equals the halves, so the corner is (0, 0).
void CMeetVideoZoomDlg::ApplySize(int halfWidth, int halfHeight, int width, int height)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QPoint centre = screen ? screen->availableGeometry().center() : QPoint(halfWidth, halfHeight);
    setGeometry(centre.x() - halfWidth, centre.y() - halfHeight, width, height);
    // The larger sizes are larger than some screens: the window stays within what the screen leaves.
    KeepOnScreen(*this);
    // Qt delays the resize event of a hidden widget and sends none for an unchanged size, so the
    // layout is also done here.
    Layout();
    update();
}

void CMeetVideoZoomDlg::OnCommand(UINT id)
{
    for (const SizeChoice& size : kSizes) {
        if (size.id == id) {
            // Leaving full screen restores the earlier geometry, so it has to come before
            // ApplySize or it would undo the chosen size.
            if (m_fullScreen)
                LeaveFullScreen();
            ApplySize(size.halfWidth, size.halfHeight, size.width, size.height);
            return;
        }
    }
    if (id == ID_FULL_SCREEN) {
        EnterFullScreen();
        return;
    }
    if (id == ID_CLOSE_ZOOM) {
        // The close below still needs the owner to restore the tile, so OnCloseZoom must leave
        // this object alive.
        if (m_owner)
            m_owner->OnCloseZoom();
        close();
    }
}

void CMeetVideoZoomDlg::EnterFullScreen()
{
    if (m_fullScreen)
        return;
    // Taken before the frame and the maximized state change the geometry.
    m_savedGeometry = geometry();
    m_fullScreen = true;
    m_sizeButton->hide();
    m_closeButton->hide();
    m_bar->hide();
    // Changing a window flag hides the window in Qt; the show call after it brings it back.
    setWindowFlag(Qt::FramelessWindowHint, true);
    showMaximized();
    if (m_owner && m_attached) {
        const DWORD local = IsLocal() ? 1 : 0;
        m_owner->SetVideoRect(m_roomId, m_shownUid, local ? ToWinRect(m_videoArea) : kEmptyRect, kFullScreenRemote,
                              local, GetSafeHwnd());
        m_owner->SetVideoKeepAspect(m_roomId, m_shownUid, 1);
    }
    Layout();
    update();
}

void CMeetVideoZoomDlg::LeaveFullScreen()
{
    if (!m_fullScreen)
        return;
    // Cleared first, so that resize events caused by the steps below already lay out the window
    // with its button band.
    m_fullScreen = false;
    setWindowFlag(Qt::FramelessWindowHint, false);
    showNormal();
    setGeometry(m_savedGeometry);
    m_sizeButton->show();
    m_closeButton->show();
    m_bar->show();
    Layout();
    MoveVideo();
    update();
}

void CMeetVideoZoomDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Out of full screen first; otherwise Escape closes, and closing gives the tile its video back.
        if (m_fullScreen)
            LeaveFullScreen();
        else
            close();
        return;
    }
    // Enter never closes the window.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

void CMeetVideoZoomDlg::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_fullScreen) {
        LeaveFullScreen();
        return;
    }
    QDialog::mouseDoubleClickEvent(event);
}

void CMeetVideoZoomDlg::closeEvent(QCloseEvent* event)
{
    KillTimer(GetSafeHwnd(), TIMER_REPAINT);
    // The order matters: GiveTileBack needs m_attached still set, and m_attached must be false
    // before LeaveFullScreen, whose MoveVideo would otherwise pull the video back into this
    // window.
    GiveTileBack();
    m_attached = false;
    LeaveFullScreen();
    QDialog::closeEvent(event);
}

// Works as a one-shot: the first tick stops the timer, then both places of the tile and the
// picture area here are repainted.
void CMeetVideoZoomDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != TIMER_REPAINT)
        return;
    KillTimer(GetSafeHwnd(), TIMER_REPAINT);
    if (!m_attached)
        return;
    RepaintWindowArea(m_savedTile.window, m_savedTile.remoteRect);
    RepaintWindowArea(m_savedTile.window, m_savedTile.localRect);
    update(m_videoArea);
}
