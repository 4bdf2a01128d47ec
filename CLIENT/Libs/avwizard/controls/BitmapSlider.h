#pragma once

#include "WinTypes.h"

#include <QImage>
#include <QWidget>

namespace avwizard {

// Posted to the notify window while the thumb is dragged, and when a drag ends or a key moved it:
// wParam the slider's control id, lParam the new position.
inline constexpr UINT WM_BITMAPSLIDER_MOVING = WM_USER + 9425;
inline constexpr UINT WM_BITMAPSLIDER_MOVED = WM_USER + 9426;

// A horizontal slider drawn from pictures: a channel (with an optional "active" picture left of the
// thumb) and a thumb (with an optional picture while dragged), each opaque or with a key colour made
// transparent. Callers keep minimum < maximum and a channel wider than the margins and the thumb.
class BitmapSlider : public QWidget {
public:
    // Key colour meaning "the colour of the picture's pixel at (key x, key y)".
    static constexpr COLORREF kKeyFromPixel = 0xFF000000;

    BitmapSlider(int controlId, HWND notify, QWidget* parent);

    // normalId 0 unloads; pictures are the wizard's (LoadWizardBitmap). The control takes the channel's size.
    bool SetBitmapChannel(unsigned normalId, unsigned activeId, bool transparent,
                          COLORREF key = kKeyFromPixel, int keyX = 0, int keyY = 0);
    bool SetBitmapThumb(unsigned normalId, unsigned activeId, bool transparent,
                        COLORREF key = kKeyFromPixel, int keyX = 0, int keyY = 0);
    void SetRange(int minimum, int maximum, bool redraw = false);
    void SetPos(int value);
    int GetPos() const { return m_pos; }
    int GetRangeMin() const { return m_min; }
    int GetRangeMax() const { return m_max; }
    int SetPageSize(int size);
    void SetMargin(int left, int top, int right, int bottom);
    void Enable(bool enabled);
    bool IsEnabled() const { return m_enabled; }
    void DrawFocusRect(bool draw, bool redraw = false);
    bool IsDragging() const { return m_dragging; }

    // The thumb centre of a value and the value of a thumb centre, in control pixels.
    int Pos2Pixel(int value) const;
    int Pixel2Pos(int pixel) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Loads a normal picture and its optional active one into the two places; normalId 0 empties them.
    bool LoadPair(unsigned normalId, unsigned activeId, bool transparent, COLORREF key, int keyX, int keyY,
                  QImage& normal, QImage& active);
    void MoveTo(int mouseX);
    void Notify(UINT message) const;

    int m_controlId;
    HWND m_notify;
    int m_max = 100;
    int m_min = 0;
    int m_pos = 0;
    int m_page = 20;
    int m_channelWidth = 0;
    int m_channelHeight = 0;
    int m_thumbWidth = 0;
    int m_thumbHeight = 0;
    int m_marginLeft = 0;
    int m_marginRight = 0;
    int m_marginTop = 0;
    int m_marginBottom = 0;
    int m_grabOffset = 0;
    bool m_dragging = false;
    bool m_focus = false;
    bool m_drawFocusRect = true;
    bool m_enabled = true;
    QImage m_channel;
    QImage m_channelActive;
    QImage m_thumb;
    QImage m_thumbActive;
};

// The picture with its key colour made transparent (the colour, or with kKeyFromPixel the pixel's at (x, y)).
QImage MaskedBitmap(const QImage& picture, COLORREF key, int x, int y);

} // namespace avwizard
