#pragma once

#include <QWidget>

// A thin bar between two panes that the user drags up or down (or left and right when it is taller
// than wide). The bar itself stays put; when the button comes up it reports how far it was dragged,
// limited to its range, and the owner moves the panes.
class CSplitterStatic : public QWidget {
    Q_OBJECT

public:
    explicit CSplitterStatic(QWidget* parent = nullptr);

    // Places the bar as a visible child of parent at rect; id is its control id.
    bool Create(const QRect& rect, QWidget* parent, int id);
    int Id() const { return m_id; }
    // How far one drag may go: up (or left) and down (or right) in pixels.
    void SetRange(int up, int down);
    bool IsVertical() const { return height() > width(); }

    // Moves one edge of a window by delta pixels in its parent's coordinates and repaints it:
    // edge 1 the right edge by delta, edge 2 the left edge by -delta.
    static void ChangeWidth(QWidget* window, int delta, int edge);
    // Edge 3 the bottom edge by delta, edge 4 the top edge by -delta.
    static void ChangeHeight(QWidget* window, int delta, int edge);

signals:
    void Moved(int delta);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int Along(const QPointF& global) const;
    int Clamp(int delta) const;

    int m_id = 0;
    int m_up = 0;
    int m_down = 0;
    bool m_dragging = false;
    int m_start = 0;
    int m_delta = 0;
};
