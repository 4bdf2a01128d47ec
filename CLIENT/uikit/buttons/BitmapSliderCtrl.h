#pragma once

#include "InterfaceColors.h"

#include <QImage>
#include <QSlider>

// A slider whose channel and thumb are skin pictures (514, 118 by 7, and 513, 8 by 15) stretched over the
// places the style gives them; range, position, ticks, keys and mouse stay the standard slider's. A picture
// that cannot be read leaves that part in the standard look.
class CBitmapSliderCtrl : public QSlider {
    Q_OBJECT

public:
    static constexpr unsigned kChannelPicture = 514;
    static constexpr unsigned kThumbPicture = 513;

    explicit CBitmapSliderCtrl(QWidget* parent = nullptr);
    CBitmapSliderCtrl(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Kept for the callers; the pictures do not use them.
    void SetThumbColors(COLORREF thumb, COLORREF selectedThumb);
    COLORREF ThumbColor() const { return m_thumbColor; }
    COLORREF SelectedThumbColor() const { return m_selectedThumbColor; }
    // The slider paints its whole face every time, so there is no cached background to drop: with redraw it
    // repaints at once.
    void ResetBackground(bool redraw);

    // The channel as the style places it, and the channel picture's place: grown 2 pixels up and down when
    // horizontal, 1 pixel to each side when vertical.
    QRect GetChannelRect() const;
    QRect ChannelPictureRect() const;
    QRect GetThumbRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Init();

    COLORREF m_thumbColor = 0;
    COLORREF m_selectedThumbColor = 0;
    QImage m_channel;
    QImage m_thumb;
};
