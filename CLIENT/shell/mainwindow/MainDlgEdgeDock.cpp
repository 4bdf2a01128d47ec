/*
 * Slides the main window out at a screen edge and brings it back when the cursor reaches the strip
 * left visible. CheckEdgeDock compares cursor and window on each call: a cursor inside arms the
 * hiding, and a cursor outside an armed window triggers it. OnMoveEdgeDock deals with a window
 * moved against or away from an edge, and RestoreMainWindow with one brought back to the user.
 * They share m_bEdgeArmed and m_bEdgeHidden, and the hidden flag has to follow the real position,
 * since it decides which way the next check moves the window.
 */
#include "MainDlg.h"

#include "ClientSettings.h"
#include "UserOptions.h"
#include "UserSettings.h"
#include "WindowPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace {

// What stays on the screen of a window slid out at an edge.
constexpr int kEdgeStrip = 3;

// The screen's work area as the docking counts it: x limit and y limit are the first column and row past it.
struct WorkArea {
    int left;
    int top;
    int xLimit;
    int yLimit;
};

WorkArea AreaOf(const QRect& available)
{
    // QRect::right() is the last column inside the rectangle, hence the 1: an area 1920 wide
    // starting at 0 has right() 1919 and xLimit 1920.
    return {available.left(), available.top(), available.right() + 1, available.bottom() + 1};
}

// The window rectangle with exclusive right and bottom edges.
struct Edges {
    int left;
    int top;
    int right;
    int bottom;
};

Edges EdgesOf(const QRect& r)
{
    return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

} // namespace

bool CMainDlg::IsTopMost() const
{
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void CMainDlg::SetTopMost(bool on)
{
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    if (flags == windowFlags())
        return;
    // Told to the window system directly: changing the widget's flags would hide the window.
    overrideWindowFlags(flags);
    if (QWindow* window = windowHandle())
        window->setFlags(flags);
}

bool CMainDlg::KeptOnTop() const
{
    // Only by the user's option: a window over everything hides the dialogs and chat windows it opens.
    return g_Settings.bAlwaysOnTop != 0;
}

void CMainDlg::CheckEdgeDock()
{
    if (isMinimized())
        return;
    const QSize minimum = m_rcInitial.size();
    if (width() < minimum.width() || height() < minimum.height())
        resize(std::max(width(), minimum.width()), std::max(height(), minimum.height()));
    // The login panel never slides away: the keys typed into it would go nowhere.
    if (m_nLastSizeType == 1 || m_nLastSizeType == 2 || m_nLastSizeType == 4 || !screen() || !m_bLoginDone)
        return;
    const QPoint cursor = QCursor::pos();
    const QRect window = geometry();
    const QRect area = screen()->availableGeometry();
    const bool inside = window.contains(cursor);
    // If the option is switched off while the window is out, the window still comes back once the
    // cursor touches the strip; otherwise nothing moves.
    if (!g_ClientSettings.bAutoHideWindow) {
        if (m_bEdgeHidden && inside) {
            ShowFromEdge(window, area);
            m_bEdgeHidden = 0;
        }
        return;
    }
    if (m_bEdgeHidden) {
        if (inside)
            ShowFromEdge(window, area);
        return;
    }
    // The cursor must have been inside once before the window may hide. RestoreMainWindow clears
    // the flag, so a window just restored does not slide away under a cursor that is still
    // elsewhere.
    if (inside) {
        m_bEdgeArmed = 1;
        return;
    }
    // A restored window that loses the focus is armed without the cursor ever entering it, and can
    // hide in this same call.
    if (m_bRestoredFromTray && QGuiApplication::focusWindow() != windowHandle()) {
        m_bEdgeArmed = 1;
        m_bRestoredFromTray = 0;
    }
    if (m_bEdgeArmed)
        HideAtEdge(window, area);
}

void CMainDlg::HideAtEdge(const QRect& window, const QRect& area)
{
    const Edges w = EdgesOf(window);
    const WorkArea a = AreaOf(area);
    QPoint to = window.topLeft();
    // A window 600 high at the top of an area starting at 0 moves to 0 - 600 + 3 = -597, leaving
    // rows 0 to 2 visible. The top is tested first, so a window in the top left corner goes up,
    // not sideways.
    if (w.top - a.top <= 1)
        to.setY(w.top - w.bottom + kEdgeStrip + a.top);
    else if (w.left - a.left <= 1)
        to.setX(w.left - w.right + kEdgeStrip + a.left);
    else if (w.right >= a.xLimit)
        to.setX(a.xLimit - kEdgeStrip);
    else if (w.bottom >= a.yLimit)
        to.setY(a.yLimit - kEdgeStrip);
    else
        return;
    // On top while it is out, so that other windows do not cover the strip.
    SetTopMost(true);
    move(to);
    m_bEdgeHidden = 1;
}

void CMainDlg::ShowFromEdge(const QRect& window, const QRect& area)
{
    const Edges w = EdgesOf(window);
    const WorkArea a = AreaOf(area);
    QPoint to = window.topLeft();
    // A window that is out lies past the edge it left by, so the first limit it touches or crosses
    // tells where to bring it back.
    if (w.top <= a.top)
        to.setY(a.top);
    else if (w.left <= a.left)
        to.setX(a.left);
    else if (w.right >= a.xLimit)
        to.setX(a.xLimit - window.width());
    else if (w.bottom >= a.yLimit)
        to.setY(a.yLimit - window.height());
    SetTopMost(KeptOnTop());
    if (to != window.topLeft())
        move(to);
    m_bEdgeHidden = 0;
}

void CMainDlg::OnMoveEdgeDock()
{
    if (!g_ClientSettings.bAutoHideWindow || m_nLastSizeType == 1 || m_nLastSizeType == 2 || m_nLastSizeType == 4
        || !screen() || !m_bLoginDone)
        return;
    const QRect window = geometry();
    const Edges w = EdgesOf(window);
    const WorkArea a = AreaOf(screen()->availableGeometry());
    const bool atEdge = w.top < a.top + 1 || w.left < a.left + 1 || w.right >= a.xLimit || w.bottom >= a.yLimit;
    if (atEdge) {
        // With the cursor elsewhere the window is left where it is; otherwise the slide made by
        // HideAtEdge would be undone here.
        if (!window.contains(QCursor::pos()))
            return;
        // Moved against an edge by the user: the whole window comes onto the screen.
        QPoint to = window.topLeft();
        // Both coordinates are worked out so that a window in a corner is corrected in both
        // directions. A window 300 wide whose right edge is at 1930, with xLimit 1920, gets x =
        // 1620.
        const int sidewaysX = w.right >= a.xLimit ? a.xLimit - window.width() : w.left < a.left + 1 ? a.left : w.left;
        const int lowerY = w.bottom >= a.yLimit ? a.yLimit - window.height() : w.top;
        if (w.top < a.top + 1)
            to = QPoint(sidewaysX, a.top);
        else if (w.left < a.left + 1)
            to = QPoint(a.left, lowerY);
        else if (w.right >= a.xLimit)
            to = QPoint(a.xLimit - window.width(), lowerY);
        else
            to.setY(a.yLimit - window.height());
        SetTopMost(KeptOnTop());
        if (to != window.topLeft())
            move(to);
    } else {
        SetTopMost(KeptOnTop());
    }
    m_bEdgeHidden = 0;
}

void CMainDlg::RestoreMainWindow()
{
    if (!screen())
        return;
    m_bEdgeArmed = 0;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    const QRect area = screen()->availableGeometry();
    // A window that is out at an edge keeps its place along that edge and is only slid back; the
    // saved rectangle is used just for one hidden to the tray.
    if (!m_bEdgeHidden || !g_ClientSettings.bAutoHideWindow) {
        if (m_bHiddenToTray) {
            QRect saved = m_rcSaved;
            ClampRectToScreen(saved);
            setGeometry(saved);
        }
        SetTopMost(KeptOnTop());
        show();
    } else {
        show();
        ShowFromEdge(geometry(), area);
    }
    raise();
    activateWindow();
    m_bEdgeHidden = 0;
    m_bHiddenToTray = 0;
    // Lets CheckEdgeDock arm the hiding again once the focus has gone to another window.
    m_bRestoredFromTray = 1;
}

void CMainDlg::ClampRectToScreen(QRect& rect) const
{
    if (const QScreen* screen = this->screen())
        rect = ClampedToArea(m_rcSaved2, rect, screen->availableGeometry());
}

int CMainDlg::SaveWindowRect(int left, int top, int right, int bottom)
{
    return SaveWindowPlacement(g_dwLoginUid, left, top, right, bottom) ? 1 : 0;
}
