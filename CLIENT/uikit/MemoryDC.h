#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>

#include <optional>

// Paints off screen over a target painter and copies the result back in one step when it goes
// out of scope, at the target's own coordinates. Starts transparent, so whatever the target
// already shows (the parent under a control) stays visible where nothing is drawn.
// A printing target is drawn on directly.
class CMemoryDC {
public:
    explicit CMemoryDC(QPainter& target);
    ~CMemoryDC();
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;

    // The painter to draw with; inactive over an empty clip box.
    QPainter& painter() { return m_offscreen ? m_painter : m_target; }
    QRect rect() const { return m_rect; }
    bool offscreen() const { return m_offscreen; }

private:
    QImage m_bitmap;
    QPainter& m_target;
    QRect m_rect;
    bool m_offscreen;
    QPainter m_painter;
};

// An off-screen bitmap of a fixed size with its own painter.
class COffscreenDC {
public:
    COffscreenDC(int width, int height);
    ~COffscreenDC();
    COffscreenDC(const COffscreenDC&) = delete;
    COffscreenDC& operator=(const COffscreenDC&) = delete;

    // Inactive when the size is empty.
    QPainter& painter() { return m_painter; }
    const QImage& image() const { return m_bitmap; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    // Ends painting and gives the bitmap; the painter is inactive afterwards.
    QImage takeImage();

private:
    QImage m_bitmap;
    int m_height;
    int m_width;
    QPainter m_painter;
};
