/*
 * Lets callers paint into a QImage through a QPainter whose life is tied to the object. The
 * constructors size the bitmap and begin painting. The destructors end it, and CMemoryDC's also
 * copies the bitmap to its target.
 */
#include "MemoryDC.h"

#include <QPaintDevice>

namespace {

QRect ClipBox(const QPainter& target)
{
    if (target.hasClipping())
        return target.clipBoundingRect().toAlignedRect();
    const QPaintDevice* device = target.device();
    return device ? QRect(0, 0, device->width(), device->height()) : QRect();
}

bool IsPrinting(const QPainter& target)
{
    return target.device() && target.device()->devType() == QInternal::Printer;
}

} // namespace

CMemoryDC::CMemoryDC(QPainter& target)
    : m_target(target)
    , m_offscreen(!IsPrinting(target))
{
    if (!m_offscreen)
        return;
    m_rect = ClipBox(target).normalized();
    if (m_rect.isEmpty())
        return;
    m_bitmap = QImage(m_rect.size(), QImage::Format_ARGB32_Premultiplied);
    m_bitmap.fill(Qt::transparent);
    m_painter.begin(&m_bitmap);
    // With a clip box at (10, 20), a point drawn at (10, 20) lands on bitmap pixel (0, 0).
    m_painter.translate(-m_rect.topLeft());
}

CMemoryDC::~CMemoryDC()
{
    if (!m_offscreen || m_bitmap.isNull())
        return;
    // Painting must end before the bitmap is read.
    m_painter.end();
    m_target.drawImage(m_rect.topLeft(), m_bitmap);
}

COffscreenDC::COffscreenDC(int width, int height)
    : m_height(height > 0 ? height : 0)
    , m_width(width > 0 ? width : 0)
{
    if (m_width == 0 || m_height == 0)
        return;
    m_bitmap = QImage(m_width, m_height, QImage::Format_RGB32);
    m_bitmap.fill(Qt::black);
    m_painter.begin(&m_bitmap);
}

COffscreenDC::~COffscreenDC()
{
    if (m_painter.isActive())
        m_painter.end();
}

QImage COffscreenDC::takeImage()
{
    // A second call finds the painter already ended and returns the same bitmap.
    if (m_painter.isActive())
        m_painter.end();
    return m_bitmap;
}
