/*
 * Slides the main window past an edge of its screen's work area, leaving a strip, and brings it
 * back when the cursor reaches that strip. Check does the regular work: the cursor inside the
 * window arms it, an armed window the cursor has left goes to HideAtEdge, and a hidden one under
 * the cursor goes to ShowFromEdge. OnMove and Restore also end the hidden state, after a move and
 * on the way back from the tray. Docks decides by the value last given to SetSizeType, so that
 * call has to follow each change of the window's state.
 */
#include "EdgeDock.h"

#include "ClientSettings.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <utility>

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

// QRect::right() and bottom() give the last column and row inside, hence the + 1: an area 1920
// wide from 0 has right() 1919 and xLimit 1920.
WorkArea AreaOf(const QRect& available)
{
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

CEdgeDock::CEdgeDock(QWidget& window, EdgeDockHooks hooks) : m_window(window), m_hooks(std::move(hooks))
{
}

// The screen test lets Check and OnMove use screen() without testing it again.
bool CEdgeDock::Docks() const
{
    // Minimised or maximised windows stay where they are, as does the login panel.
    return m_sizeType != 1 && m_sizeType != 2 && m_window.screen() && m_hooks.loginDone();
}

void CEdgeDock::Check()
{
    if (m_window.isMinimized())
        return;
    const QSize minimum = m_hooks.openingSize();
    if (m_window.width() < minimum.width() || m_window.height() < minimum.height())
        m_window.resize(std::max(m_window.width(), minimum.width()), std::max(m_window.height(), minimum.height()));
    if (!Docks())
        return;
    const QPoint cursor = QCursor::pos();
    const QRect window = m_window.geometry();
    const QRect area = m_window.screen()->availableGeometry();
    const bool inside = window.contains(cursor);
    // Auto-hide may be switched off while the window is slid out; the cursor on the strip must
    // still bring it in.
    if (!g_ClientSettings.bAutoHideWindow) {
        if (m_hidden && inside) {
            ShowFromEdge(window, area);
            m_hidden = 0;
        }
        return;
    }
    if (m_hidden) {
        if (inside)
            ShowFromEdge(window, area);
        return;
    }
    if (inside) {
        // Stays set through later slides; only Restore clears it.
        m_armed = 1;
        return;
    }
    // After Restore the cursor may never have entered the window, so losing the focus arms it as
    // well. The flag is cleared so that this counts once for each Restore.
    if (m_restoredFromTray && QGuiApplication::focusWindow() != m_window.windowHandle()) {
        m_armed = 1;
        m_restoredFromTray = 0;
    }
    if (m_armed)
        HideAtEdge(window, area);
}

void CEdgeDock::HideAtEdge(const QRect& window, const QRect& area)
{
    const Edges w = EdgesOf(window);
    const WorkArea a = AreaOf(area);
    QPoint to = window.topLeft();
    // The first matching edge wins, so a window in the top left corner goes up. With height 600
    // and a.top 0 the new y is -600 + 3 + 0 = -597, which leaves rows 0 to 2 in view.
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
    // The strip has to lie above other windows, or the cursor could not reach it; ShowFromEdge and
    // OnMove go back to the keptOnTop setting.
    m_hooks.setTopMost(true);
    m_window.move(to);
    m_hidden = 1;
}

void CEdgeDock::ShowFromEdge(const QRect& window, const QRect& area)
{
    const Edges w = EdgesOf(window);
    const WorkArea a = AreaOf(area);
    QPoint to = window.topLeft();
    // Tests the edges in HideAtEdge's order, so the window returns at the edge it left by: slid
    // out to the left, its top is still below a.top and the second test takes it.
    if (w.top <= a.top)
        to.setY(a.top);
    else if (w.left <= a.left)
        to.setX(a.left);
    else if (w.right >= a.xLimit)
        to.setX(a.xLimit - window.width());
    else if (w.bottom >= a.yLimit)
        to.setY(a.yLimit - window.height());
    m_hooks.setTopMost(m_hooks.keptOnTop());
    if (to != window.topLeft())
        m_window.move(to);
    m_hidden = 0;
}

void CEdgeDock::OnMove()
{
    if (!g_ClientSettings.bAutoHideWindow || !Docks())
        return;
    const QRect window = m_window.geometry();
    const Edges w = EdgesOf(window);
    const WorkArea a = AreaOf(m_window.screen()->availableGeometry());
    const bool atEdge = w.top < a.top + 1 || w.left < a.left + 1 || w.right >= a.xLimit || w.bottom >= a.yLimit;
    if (atEdge) {
        // With the cursor elsewhere the window was not dragged here; returning leaves a slide made
        // by HideAtEdge in place.
        if (!window.contains(QCursor::pos()))
            return;
        // Moved against an edge by the user: the whole window comes onto the screen.
        QPoint to = window.topLeft();
        // Pulls in the second edge of a corner too. At the top right, with width 300, left 1700
        // and xLimit 1920, the right edge is 2000, so x becomes 1920 - 300 = 1620.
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
        m_hooks.setTopMost(m_hooks.keptOnTop());
        if (to != window.topLeft())
            m_window.move(to);
    } else {
        m_hooks.setTopMost(m_hooks.keptOnTop());
    }
    m_hidden = 0;
}

void CEdgeDock::Restore()
{
    if (!m_window.screen())
        return;
    // Disarmed, since the cursor is often still away from the window and the next Check would
    // slide it straight out again.
    m_armed = 0;
    m_window.setWindowState(m_window.windowState() & ~Qt::WindowMinimized);
    const QRect area = m_window.screen()->availableGeometry();
    if (!m_hidden || !g_ClientSettings.bAutoHideWindow) {
        if (const std::optional<QRect> placement = m_hooks.trayPlacement())
            m_window.setGeometry(*placement);
        m_hooks.setTopMost(m_hooks.keptOnTop());
        m_window.show();
    } else {
        m_window.show();
        ShowFromEdge(m_window.geometry(), area);
    }
    m_window.raise();
    m_window.activateWindow();
    m_hidden = 0;
    m_hooks.leftTray();
    m_restoredFromTray = 1;
}
