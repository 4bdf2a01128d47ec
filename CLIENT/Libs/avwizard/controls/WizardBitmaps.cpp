/*
 * Draws the wizard's pictures with QPainter, so no image files are needed. LoadWizardBitmap()
 * picks a drawing function by number, and each call paints a new image on an opaque background
 * from Blank().
 */
#include "WizardBitmaps.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

QImage Blank(int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QImage SidePicture()
{
    QImage image = Blank(108, 307, Qt::white);
    QPainter p(&image);
    QLinearGradient fade(0, 0, 0, 307);
    fade.setColorAt(0, QColor(49, 106, 197));
    fade.setColorAt(1, QColor(181, 207, 242));
    p.fillRect(image.rect(), fade);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // A speaker, a microphone and a camera lens, as plain shapes.
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawRect(30, 60, 14, 22);
    QPainterPath cone;
    // The shapes join edge to edge: the cone starts at x 44, where the box ends (30 + 14), and the
    // column below meets its stem at y 170 and its foot at y 188.
    cone.moveTo(44, 60);
    cone.lineTo(64, 46);
    cone.lineTo(64, 96);
    cone.lineTo(44, 82);
    p.drawPath(cone);
    p.drawRoundedRect(44, 130, 20, 40, 10, 10);
    p.drawRect(52, 170, 4, 18);
    p.drawRect(40, 188, 28, 4);
    p.drawEllipse(QPoint(54, 245), 24, 24);
    p.setBrush(QColor(49, 106, 197));
    p.drawEllipse(QPoint(54, 245), 11, 11);
    return image;
}

QImage Channel(bool active)
{
    QImage image = Blank(302, 17, QColor(181, 207, 242));
    QPainter p(&image);
    p.setPen(QColor(122, 149, 168));
    p.setBrush(active ? QColor(49, 106, 197) : QColor(255, 255, 255));
    // Both variants share this geometry, so one can replace the other at the thumb without a
    // visible step.
    p.drawRect(2, 6, 297, 4);
    return image;
}

// A downward arrow on a magenta key colour.
QImage Thumb(bool dragged)
{
    QImage image = Blank(23, 11, QColor(255, 0, 255));
    // No antialiasing here: blended edge pixels would differ from the key colour and stay visible
    // as a magenta fringe.
    QPainter p(&image);
    QPainterPath arrow;
    // Starting at x 1 leaves pixel (0, 0) in the key colour, which a lookup of the key at that
    // pixel depends on.
    arrow.moveTo(1, 0);
    arrow.lineTo(21, 0);
    arrow.lineTo(21, 5);
    arrow.lineTo(11, 10);
    arrow.lineTo(1, 5);
    arrow.closeSubpath();
    p.setPen(QColor(0, 60, 116));
    p.setBrush(dragged ? QColor(255, 200, 80) : QColor(236, 235, 230));
    p.drawPath(arrow);
    return image;
}

} // namespace

QImage LoadWizardBitmap(unsigned id)
{
    switch (id) {
    case IDB_WIZARD_SIDE:
        return SidePicture();
    case IDB_SLIDER_CHANNEL:
        return Channel(false);
    case IDB_SLIDER_CHANNEL_ON:
        return Channel(true);
    case IDB_SLIDER_THUMB:
        return Thumb(false);
    case IDB_SLIDER_THUMB_DRAG:
        return Thumb(true);
    default:
        return QImage();
    }
}
