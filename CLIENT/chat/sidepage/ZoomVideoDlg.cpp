/*
 * Shows a peer's video in a frameless window by redirecting the hub's existing display entry to
 * it. TakeEntry saves the entry's window and rectangles and must come before Open, because the hub
 * is left alone while m_bHasEntry is false. After that, size changes and the switch to full screen
 * rewrite the entry's place, and the destructor restores the saved one. The button bar is a
 * separate top-level window that is placed again on each move or resize and shown according to the
 * cursor's position.
 */
#include "ZoomVideoDlg.h"

#include "ChatMediaHost.h"
#include "ChatVideoPage.h"
#include "SkinBitmap.h"
#include "SkinIconButton.h"
#include "VideoFrameEntry.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace {

constexpr int kSmallWidth = 320;
constexpr int kSmallHeight = 240;
constexpr int kLargeWidth = 640;
constexpr int kLargeHeight = 480;
// Three buttons of 70 fill the bar's 210 pixels.
constexpr int kButtonWidth = 70;
constexpr unsigned kZoomBackground = 538;
// The bar shows while the cursor is in this corner of the window.
constexpr int kBarAreaWidth = 250;
constexpr int kBarAreaHeight = 150;
// Where the media hub draws the peer's picture while full screen.
constexpr RECT kFullScreenRect{198, 139, 373, 272};

QRect ScreenRect()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

} // namespace

CFullScreenBar::CFullScreenBar(CZoomVideoDlg* zoom)
    : QDialog(zoom, Qt::Tool | Qt::FramelessWindowHint), m_pZoomDlg(zoom)
{
    setObjectName(QStringLiteral("fullScreenBar"));
    // The bar appears and vanishes with the cursor, and must not take the keyboard from the zoom
    // window when it does.
    setAttribute(Qt::WA_ShowWithoutActivating);
    const auto make = [this](int id, const QString& text, unsigned icon) {
        auto* button = new CSkinIconButton(text, this);
        button->setObjectName(QStringLiteral("button%1").arg(id));
        button->SetIcon(icon);
        button->SetIconSize(16, 16);
        button->SetIconOffset(2, 2);
        return button;
    };
    m_btnFullScreen = make(IDC_FULL_SCREEN, QStringLiteral("全屏"), 917);
    m_btnSize = make(IDC_SIZE, QStringLiteral("大窗口"), 920);
    m_btnExit = make(IDC_EXIT, QStringLiteral("退出"), 919);
    connect(m_btnFullScreen, &QAbstractButton::clicked, zoom, &CZoomVideoDlg::ToggleFullScreen);
    connect(m_btnSize, &QAbstractButton::clicked, zoom, &CZoomVideoDlg::ToggleSize);
    // The zoom window deletes itself on close, and the bar goes with it as its child.
    connect(m_btnExit, &QAbstractButton::clicked, zoom, &QWidget::close);
    resize(kWidth, kHeight);
}

void CFullScreenBar::SetFullScreenText(const QString& text)
{
    m_btnFullScreen->setText(text);
}

void CFullScreenBar::SetSizeText(const QString& text)
{
    m_btnSize->setText(text);
}

void CFullScreenBar::resizeEvent(QResizeEvent*)
{
    const int h = height();
    m_btnFullScreen->setGeometry(0, 0, kButtonWidth, h);
    m_btnSize->setGeometry(kButtonWidth, 0, kButtonWidth, h);
    // The last button takes what is left of the width; max keeps it from going negative on a
    // narrower bar.
    m_btnExit->setGeometry(2 * kButtonWidth, 0, std::max(width() - 2 * kButtonWidth, 0), h);
}

CZoomVideoDlg::CZoomVideoDlg(CChatVideoPage* page, IChatMediaHost* media, std::uint32_t ownUid,
                             std::uint32_t peerUid)
    : QDialog(page, Qt::Window | Qt::FramelessWindowHint), m_pPage(page), m_pMedia(media), m_nOwnUid(ownUid),
      m_nPeerUid(peerUid), m_imgBack(LoadSkinResource(kZoomBackground))
{
    setObjectName(QStringLiteral("zoomVideoDlg"));
    setWindowTitle(QStringLiteral("缩放视频"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Without tracking, mouseMoveEvent would come only while a button is held, and the bar would
    // wait for the timer.
    setMouseTracking(true);
    m_pBar = new CFullScreenBar(this);
    m_pBar->hide();
    ::SetTimer(GetSafeHwnd(), TIMER_BAR, kBarPollMs);
}

CZoomVideoDlg::~CZoomVideoDlg()
{
    ::KillTimer(GetSafeHwnd(), TIMER_BAR);
    // The entry goes back before the page hears of the end. m_pPage is a QPointer and is null if
    // the page went first.
    GiveEntryBack();
    if (m_pPage)
        m_pPage->OnZoomClosed();
}

bool CZoomVideoDlg::TakeEntry()
{
    m_bHasEntry = m_pMedia->FindVideoEntry(0, m_nPeerUid, 0, &m_savedWindow, &m_savedLocal, &m_savedRemote);
    return m_bHasEntry;
}

void CZoomVideoDlg::GiveEntryBack()
{
    if (!m_bHasEntry)
        return;
    // Cleared before the call, so a second call does nothing.
    m_bHasEntry = false;
    m_pMedia->SetVideoRect(0, m_nPeerUid, m_savedLocal, m_savedRemote, 0, m_savedWindow);
}

void CZoomVideoDlg::PlaceCentred(int width, int height)
{
    const QRect screen = ScreenRect();
    // On a 1024 by 768 screen the centre is (511, 383), so a 320 by 240 window starts at (351,
    // 263).
    setGeometry(screen.center().x() - width / 2, screen.center().y() - height / 2, width, height);
}

void CZoomVideoDlg::Open()
{
    m_bOpened = true;
    PlaceCentred(kSmallWidth, kSmallHeight);
    show();
    PlaceBar();
    m_pBar->show();
    m_nSizeCommand = kSmallCommand;
    // Hands the entry to this window even if show() brought no resize event. The handler doesn't
    // use its argument, so null will do.
    resizeEvent(nullptr);
}

void CZoomVideoDlg::PlaceBar()
{
    // In a window 320 wide the bar starts at x 110 and ends flush with the right edge.
    const QPoint topRight = mapToGlobal(QPoint(width() - CFullScreenBar::kWidth, 0));
    m_pBar->setGeometry(topRight.x(), topRight.y(), CFullScreenBar::kWidth, CFullScreenBar::kHeight);
}

void CZoomVideoDlg::resizeEvent(QResizeEvent*)
{
    PlaceBar();
    // In full screen the rectangles come from ToggleFullScreen, and a resize must not replace
    // them.
    if (!m_bOpened || m_bFullScreen || !m_bHasEntry)
        return;
    const RECT target = ToWinRect(rect());
    m_pMedia->SetVideoRect(0, m_nPeerUid, target, target, 0, GetSafeHwnd());
}

void CZoomVideoDlg::moveEvent(QMoveEvent*)
{
    PlaceBar();
}

void CZoomVideoDlg::ToggleSize()
{
    // Leaving full screen first restores the remembered size, and the switch below then goes to
    // the other one: from full screen over the small window the result is the large window.
    if (m_bFullScreen)
        LeaveFullScreen();
    if (m_nSizeCommand != kSmallCommand) {
        PlaceCentred(kSmallWidth, kSmallHeight);
        m_nSizeCommand = kSmallCommand;
        // The button names the size the next click gives, not the present one.
        m_pBar->SetSizeText(QStringLiteral("大窗口"));
    } else {
        PlaceCentred(kLargeWidth, kLargeHeight);
        m_nSizeCommand = kLargeCommand;
        m_pBar->SetSizeText(QStringLiteral("小窗口"));
    }
    m_pBar->SetFullScreenText(QStringLiteral("全屏"));
}

void CZoomVideoDlg::LeaveFullScreen()
{
    if (!m_bFullScreen)
        return;
    // Cleared before the window changes, because resizeEvent skips the hub while the flag is set.
    m_bFullScreen = false;
    showNormal();
    if (m_nSizeCommand != kSmallCommand) {
        PlaceCentred(kLargeWidth, kLargeHeight);
        m_pBar->SetSizeText(QStringLiteral("小窗口"));
    } else {
        PlaceCentred(kSmallWidth, kSmallHeight);
        m_pBar->SetSizeText(QStringLiteral("大窗口"));
    }
    m_pBar->SetFullScreenText(QStringLiteral("全屏"));
    // Replaces the full-screen rectangles at the hub even if the steps above caused no resize
    // event.
    resizeEvent(nullptr);
}

void CZoomVideoDlg::ToggleFullScreen()
{
    if (m_bFullScreen) {
        LeaveFullScreen();
        return;
    }
    // Set before showFullScreen so that the resize it causes leaves the hub to the call below.
    m_bFullScreen = true;
    showFullScreen();
    if (m_bHasEntry) {
        const RECT target = ToWinRect(rect());
        m_pMedia->SetVideoRect(0, m_nPeerUid, kFullScreenRect, target, 0, GetSafeHwnd());
    }
    m_pBar->SetFullScreenText(QStringLiteral("退出全屏"));
}

void CZoomVideoDlg::OnTimer(UINT_PTR id)
{
    // The poll notices a cursor that left without a mouse event here. Over the bar it does
    // nothing, so the bar stays while it is in use.
    if (id == TIMER_BAR && !m_pBar->underMouse())
        ShowBarFor(QCursor::pos());
}

void CZoomVideoDlg::ShowBarFor(const QPoint& globalPos)
{
    const QPoint local = mapFromGlobal(globalPos);
    // In a window 640 wide this is x 390 to 639 and y 0 to 149.
    const bool inCorner = local.x() >= width() - kBarAreaWidth && local.x() < width() && local.y() >= 0
        && local.y() < kBarAreaHeight;
    m_pBar->setVisible(inCorner);
}

void CZoomVideoDlg::keyPressEvent(QKeyEvent* event)
{
    // QDialog would close the window on Escape; here the key ends full screen and otherwise does
    // nothing.
    if (event->key() == Qt::Key_Escape) {
        LeaveFullScreen();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CZoomVideoDlg::mouseDoubleClickEvent(QMouseEvent*)
{
    ToggleFullScreen();
}

void CZoomVideoDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_bMouseDown = true;
    // The distance from the window's corner to the cursor stays fixed during a drag, so the window
    // doesn't jump to the cursor.
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CZoomVideoDlg::mouseReleaseEvent(QMouseEvent*)
{
    m_bMouseDown = false;
}

void CZoomVideoDlg::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    ShowBarFor(global);
    if (m_bMouseDown && !m_bFullScreen)
        move(global - m_dragOffset);
}

void CZoomVideoDlg::leaveEvent(QEvent*)
{
    // Moving onto the bar also leaves this window, and hiding it then would take it from under the
    // cursor.
    if (!m_pBar->underMouse())
        m_pBar->hide();
}

void CZoomVideoDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The media hub draws the frames over the background picture.
    if (m_imgBack.isNull())
        p.fillRect(rect(), Qt::black);
    else
        p.drawImage(rect(), m_imgBack);
}
