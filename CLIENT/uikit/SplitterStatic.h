#pragma once

#include "NotifyHeader.h"

#include <QPointer>
#include <QWidget>

// What the bar tells its owner after a drag: WM_NOTIFY with this record, code 1. The bar has no window
// handle of its own (hdr.hwndFrom is 0); owners tell bars apart by their id.
struct SplitterNotify {
    NMHDR hdr;
    std::int32_t nDelta; // pixels moved: positive to the right or downwards
};

// A thin bar between two panes that the user drags up or down (or left and right when it is taller than
// wide). While the user drags, a tracking line stands above every window; on release the bar moves itself
// there and tells its owner how far it went, and the owner resizes the panes and sets the range again.
class CSplitterStatic : public QWidget {
    Q_OBJECT

public:
    static constexpr UINT kNotifyMoved = 1;
    static constexpr int kThickness = 3;

    explicit CSplitterStatic(QWidget* parent = nullptr);
    ~CSplitterStatic() override;

    // Places the bar as a visible child of parent at rect, cut to 3 pixels across; vertical when rect is
    // narrower than high. Until SetRange gives it room the bar can go nowhere.
    bool Create(const QRect& rect, QWidget* parent, int id, HWND owner = 0);
    int Id() const { return m_id; }
    // Allowed positions: before and after pixels around centre in the parent's coordinates, or around the
    // bar's middle at the time of the call when centre is negative.
    void SetRange(int before, int after, int centre = -1);
    bool IsVertical() const { return m_nOrientation == kVertical; }
    int RangeMin() const { return m_nMin; }
    int RangeMax() const { return m_nMax; }
    // The tracking line while a drag is under way, else null.
    QWidget* TrackLine() const;

    // Moves one edge of a window by delta pixels in its parent's coordinates and repaints it:
    // edge 1 the right edge by delta, edge 2 the left edge by -delta.
    static void ChangeWidth(QWidget* window, int delta, int edge);
    // Edge 3 the bottom edge by delta, edge 4 the top edge by -delta.
    static void ChangeHeight(QWidget* window, int delta, int edge);

signals:
    // After every drag, with 0 for one that ended where it began.
    void Moved(int delta);

protected:
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum Orientation { kVertical = 1, kHorizontal = 2 };

    int Middle() const;
    void PlaceTrackLine();

    bool m_bDragging = false;
    Orientation m_nOrientation = kHorizontal;
    int m_xPos = 0; // tracking position in screen coordinates
    int m_yPos = 0;
    int m_nMin = -1; // allowed positions in the parent's coordinates
    int m_nMax = -1;
    int m_nStartPos = 0;
    int m_id = 0;
    HWND m_owner = 0;
    QPointer<QWidget> m_trackLine;
};
