/*
 * Paints a standard slider with skin pictures for its channel and thumb, loaded once at
 * construction. The current style still computes where the parts go, so the pictures follow its
 * geometry. Painting runs from back to front: ticks and any standard groove, then the channel
 * picture, then the thumb.
 */
#include "BitmapSliderCtrl.h"

#include "DrawHelpers.h"
#include "SkinBitmap.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace {

QImage ReadPicture(unsigned id)
{
    QImage picture = LoadSkinResource(id);
    if (picture.isNull())
        qWarning("bitmap slider: skin picture %u cannot be read; that part keeps the standard look", id);
    return picture;
}

} // namespace

CBitmapSliderCtrl::CBitmapSliderCtrl(QWidget* parent)
    : QSlider(parent)
{
    Init();
}

CBitmapSliderCtrl::CBitmapSliderCtrl(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent)
{
    Init();
}

void CBitmapSliderCtrl::Init()
{
    m_channel = ReadPicture(kChannelPicture);
    m_thumb = ReadPicture(kThumbPicture);
}

void CBitmapSliderCtrl::SetThumbColors(COLORREF thumb, COLORREF selectedThumb)
{
    m_thumbColor = thumb;
    m_selectedThumbColor = selectedThumb;
}

void CBitmapSliderCtrl::ResetBackground(bool redraw)
{
    if (redraw)
        repaint();
}

QRect CBitmapSliderCtrl::GetChannelRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
}

// The longer side tells the direction, and a square counts as horizontal. A horizontal channel at
// y 10 with height 4 gives a picture at y 8 with height 8, while a vertical one gains 2 pixels of
// width.
QRect CBitmapSliderCtrl::ChannelPictureRect() const
{
    const QRect channel = GetChannelRect();
    if (channel.height() <= channel.width())
        return channel.adjusted(0, -2, 0, 2);
    return channel.adjusted(-1, 0, 1, 0);
}

QRect CBitmapSliderCtrl::GetThumbRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void CBitmapSliderCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    // The style draws what has no picture: the ticks always, channel or thumb when their picture is missing.
    option.subControls = QStyle::SC_SliderTickmarks;
    // The handle is left out of this first pass, because the channel picture drawn next would
    // cover it.
    if (m_channel.isNull())
        option.subControls |= QStyle::SC_SliderGroove;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &p, this);

    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (!m_channel.isNull()) {
        const QRect channel = ChannelPictureRect();
        p.drawImage(channel, m_channel);
        DrawEdge(p, channel, true);
    }
    if (!m_thumb.isNull()) {
        p.drawImage(GetThumbRect(), m_thumb);
        return;
    }
    // Reached only without a thumb picture; the style's handle is drawn now so that it lies over
    // the channel.
    option.subControls = QStyle::SC_SliderHandle;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &p, this);
}
