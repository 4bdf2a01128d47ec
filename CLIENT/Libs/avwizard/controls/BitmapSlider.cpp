/*
 * Draws a horizontal slider from pictures and turns mouse and keyboard input into a value that it
 * posts to a window. The value lives in m_pos; Pos2Pixel and Pixel2Pos translate between it and
 * the x of the thumb's centre, within the margins. A press or drag that moves the thumb posts
 * WM_BITMAPSLIDER_MOVING, a release or a handled key WM_BITMAPSLIDER_MOVED, while SetPos posts
 * nothing. The range must not be empty, because Pos2Pixel divides by its width.
 */
#include "BitmapSlider.h"

#include "WindowTable.h"
#include "WizardBitmaps.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace avwizard {

// The result has an alpha channel even if no pixel matched, which paintEvent takes as the sign of
// a masked channel. The picture must not be null, since the key pixel's coordinates are clamped to
// its size.
QImage MaskedBitmap(const QImage& picture, COLORREF key, int x, int y)
{
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb keyColour = key == BitmapSlider::kKeyFromPixel
                               ? picture.pixel(std::clamp(x, 0, picture.width() - 1), std::clamp(y, 0, picture.height() - 1))
                               : qRgb(GetRValue(key), GetGValue(key), GetBValue(key));
    for (int row = 0; row < image.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int col = 0; col < image.width(); ++col) {
            // Alpha is left out of the comparison; red, green and blue must match exactly.
            if ((line[col] & 0xFFFFFF) == (keyColour & 0xFFFFFF))
                line[col] = 0;
        }
    }
    return image;
}

namespace {

// Loads one picture, masked when transparent; false when the number names none.
bool LoadPicture(unsigned id, bool transparent, COLORREF key, int x, int y, QImage& into)
{
    const QImage picture = LoadWizardBitmap(id);
    if (picture.isNull())
        return false;
    into = transparent ? MaskedBitmap(picture, key, x, y) : picture;
    return true;
}

} // namespace

BitmapSlider::BitmapSlider(int controlId, HWND notify, QWidget* parent)
    : QWidget(parent), m_controlId(controlId), m_notify(notify)
{
    setFocusPolicy(Qt::StrongFocus);
    m_channelWidth = width();
    m_channelHeight = height();
}

bool BitmapSlider::SetBitmapChannel(unsigned normalId, unsigned activeId, bool transparent, COLORREF key, int keyX,
                                    int keyY)
{
    if (!LoadPair(normalId, activeId, transparent, key, keyX, keyY, m_channel, m_channelActive))
        return false;
    if (!m_channel.isNull()) {
        m_channelWidth = m_channel.width();
        m_channelHeight = m_channel.height();
        resize(m_channelWidth, m_channelHeight);
    }
    return true;
}

bool BitmapSlider::SetBitmapThumb(unsigned normalId, unsigned activeId, bool transparent, COLORREF key, int keyX,
                                  int keyY)
{
    if (!LoadPair(normalId, activeId, transparent, key, keyX, keyY, m_thumb, m_thumbActive))
        return false;
    if (m_thumb.isNull())
        return true;
    m_thumbWidth = m_thumb.width();
    m_thumbHeight = m_thumb.height();
    // Without a channel picture the track is as wide as the widget is at this moment.
    if (m_channel.isNull()) {
        m_channelWidth = width();
        m_channelHeight = height();
    }
    return true;
}

bool BitmapSlider::LoadPair(unsigned normalId, unsigned activeId, bool transparent, COLORREF key, int keyX, int keyY,
                            QImage& normal, QImage& active)
{
    // Emptied first and filled only once the pictures asked for have loaded, so a failure leaves
    // none rather than half a pair. A normalId of 0 removes the pair, whatever activeId says.
    normal = QImage();
    active = QImage();
    update();
    if (normalId == 0)
        return true;
    QImage loadedNormal;
    QImage loadedActive;
    if (!LoadPicture(normalId, transparent, key, keyX, keyY, loadedNormal))
        return false;
    if (activeId && !LoadPicture(activeId, transparent, key, keyX, keyY, loadedActive))
        return false;
    normal = loadedNormal;
    active = loadedActive;
    return true;
}

void BitmapSlider::SetRange(int minimum, int maximum, bool redraw)
{
    m_min = minimum;
    m_max = maximum;
    if (redraw)
        update();
}

void BitmapSlider::SetPos(int value)
{
    // Clamped to the range in force now, so the range is set first.
    m_pos = std::clamp(value, m_min, m_max);
    update();
}

int BitmapSlider::SetPageSize(int size)
{
    return std::exchange(m_page, size);
}

void BitmapSlider::SetMargin(int left, int top, int right, int bottom)
{
    m_marginLeft = left;
    m_marginTop = top;
    m_marginRight = right;
    m_marginBottom = bottom;
}

void BitmapSlider::Enable(bool enabled)
{
    m_enabled = enabled;
    // Once disabled, the slider ignores the release event, so a running drag must give up the
    // mouse grab here.
    if (!enabled && m_dragging) {
        m_dragging = false;
        releaseMouse();
    }
    update();
}

void BitmapSlider::DrawFocusRect(bool draw, bool redraw)
{
    m_drawFocusRect = draw;
    if (redraw)
        update();
}

// Gives the x of the thumb's centre. With a width of 200, a thumb of 20, side margins of 10 and a
// range of 0 to 100, travel is 160 and value 50 gives 10 + 80 + 10 = 100.
int BitmapSlider::Pos2Pixel(int value) const
{
    const long travel = m_channelWidth - m_marginRight - m_thumbWidth - m_marginLeft;
    return m_marginLeft + static_cast<int>(travel * (value - m_min) / (m_max - m_min)) + m_thumbWidth / 2;
}

// Reverses Pos2Pixel, but both cut fractions: in the same example value 33 is drawn at 72, and 72
// gives back 52 / 160 * 100 = 32.5, cut to 32.
int BitmapSlider::Pixel2Pos(int pixel) const
{
    const double travel = m_channelWidth - m_marginRight - m_marginLeft - m_thumbWidth;
    return static_cast<int>((pixel - m_thumbWidth / 2 - m_marginLeft) / travel * (m_max - m_min)) + m_min;
}

void BitmapSlider::Notify(UINT message) const
{
    PostMessage(m_notify, message, static_cast<WPARAM>(m_controlId), m_pos);
}

void BitmapSlider::MoveTo(int mouseX)
{
    const int x = std::clamp(mouseX - m_grabOffset, m_marginLeft + m_thumbWidth / 2,
                             m_channelWidth - m_thumbWidth / 2 - m_marginRight);
    // A thumb already at this pixel keeps its value; converting back could turn 33 into 32 on a
    // mere click.
    if (x == Pos2Pixel(m_pos))
        return;
    m_pos = std::clamp(Pixel2Pos(x), m_min, m_max);
    Notify(WM_BITMAPSLIDER_MOVING);
}

void BitmapSlider::mousePressEvent(QMouseEvent* event)
{
    if (!m_enabled || event->button() != Qt::LeftButton)
        return;
    grabMouse();
    setFocus(Qt::MouseFocusReason);
    m_dragging = true;
    const int x = event->position().toPoint().x();
    const int distance = x - Pos2Pixel(m_pos);
    // A press on the thumb keeps its distance from the pointer: centre 100 and press at 106 give
    // offset 6 and no move. A press beside it brings the centre to the pointer, as far as the
    // margins allow.
    m_grabOffset = std::abs(distance) <= m_thumbWidth / 2 ? distance : 0;
    MoveTo(x);
    update();
}

void BitmapSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !m_enabled)
        return;
    MoveTo(event->position().toPoint().x());
    update();
}

void BitmapSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_enabled || event->button() != Qt::LeftButton)
        return;
    releaseMouse();
    m_dragging = false;
    update();
    // Sent even when the value did not change, so the receiver learns that the drag is over.
    Notify(WM_BITMAPSLIDER_MOVED);
}

void BitmapSlider::keyPressEvent(QKeyEvent* event)
{
    if (!m_enabled) {
        // The base class ignores the key, which lets the parent widget handle it.
        QWidget::keyPressEvent(event);
        return;
    }
    int value = m_pos;
    switch (event->key()) {
    case Qt::Key_PageUp:
        value -= m_page;
        break;
    case Qt::Key_PageDown:
        value += m_page;
        break;
    case Qt::Key_End:
        value = m_max;
        break;
    case Qt::Key_Home:
        value = m_min;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        ++value;
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        --value;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // SetPos cuts an overshoot: 95 plus a page of 10 becomes 100 in a range that ends there.
    SetPos(value);
    Notify(WM_BITMAPSLIDER_MOVED);
}

void BitmapSlider::focusInEvent(QFocusEvent* event)
{
    m_focus = true;
    update();
    QWidget::focusInEvent(event);
}

void BitmapSlider::focusOutEvent(QFocusEvent* event)
{
    m_focus = false;
    update();
    QWidget::focusOutEvent(event);
}

void BitmapSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool transparentChannel = !m_channel.isNull() && m_channel.hasAlphaChannel();
    // A masked channel gets no fill, so that the background behind it shows through its gaps.
    if (!transparentChannel)
        p.fillRect(rect(), palette().window());
    const int centre = Pos2Pixel(m_pos);
    if (!m_channel.isNull()) {
        if (!m_channelActive.isNull() && m_enabled) {
            // The two pictures meet at the thumb's centre: normal to its right, active to its
            // left.
            p.drawImage(QPoint(centre, 0), m_channel, QRect(centre, 0, m_channelWidth - centre, m_channelHeight));
            p.drawImage(QPoint(0, 0), m_channelActive, QRect(0, 0, centre, m_channelHeight));
        } else {
            p.drawImage(QPoint(0, 0), m_channel);
        }
    }
    // A disabled slider shows its track without a thumb.
    if (!m_thumb.isNull() && m_enabled) {
        const QImage& thumb = (m_dragging && !m_thumbActive.isNull()) ? m_thumbActive : m_thumb;
        p.drawImage(QPoint(centre - m_thumbWidth / 2, m_marginTop), thumb);
    }
    if (m_drawFocusRect && m_focus && m_enabled) {
        p.setPen(QPen(palette().windowText().color(), 1, Qt::DotLine));
        // With a pen one pixel wide, drawRect covers one pixel more than the rectangle's size, so
        // the right and bottom edges are pulled in.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace avwizard
