#pragma once

#include <QRect>

#include <functional>
#include <optional>

class QWidget;

// What the dock asks of the window it slides; the main window fills each.
struct EdgeDockHooks {
    // The size the window opened with: it never stays smaller.
    std::function<QSize()> openingSize;
    std::function<bool()> loginDone;
    std::function<void(bool)> setTopMost;
    // Whether the window stays above others when it is not slid out.
    std::function<bool()> keptOnTop;
    // Where the window stood before it went to the tray, pulled onto the screen; none when it is not there.
    std::function<std::optional<QRect>()> trayPlacement;
    // The window is back from the tray.
    std::function<void()> leftTray;
};

// The main window slid out at a screen edge: when auto-hide is on and the cursor leaves a window that stands
// against an edge, all but a strip goes past the edge, and it comes back when the cursor touches the strip.
// The login panel never slides away: the keys typed into it would go nowhere.
class CEdgeDock {
public:
    CEdgeDock(QWidget& window, EdgeDockHooks hooks);

    // Timer 1024's check: slides the window out or back by the cursor.
    void Check();
    // The check after a move: a window moved against an edge comes wholly onto the screen.
    void OnMove();
    // The way back from the tray or the edge: shown, raised and active.
    void Restore();
    // The window's state as its last resize or state change left it: 1 minimised, 2 maximised, else 0.
    void SetSizeType(int type) { m_sizeType = type; }
    bool IsHidden() const { return m_hidden != 0; }
    bool IsArmed() const { return m_armed != 0; }

private:
    bool Docks() const;
    void HideAtEdge(const QRect& window, const QRect& area);
    void ShowFromEdge(const QRect& window, const QRect& area);

    QWidget& m_window;
    EdgeDockHooks m_hooks;
    int m_hidden = 0;
    int m_sizeType = 0;
    int m_armed = 0;
    int m_restoredFromTray = 0;
};
