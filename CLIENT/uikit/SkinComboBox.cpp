#include "SkinComboBox.h"

#include "DrawHelpers.h"
#include "MemoryDC.h"
#include "SkinBitmap.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "ToolkitFont.h"

CSkinComboBox::CSkinComboBox(QWidget* parent)
    : QComboBox(parent),
      m_font(ToolkitFont(12))
{
    setMouseTracking(true);
}

void CSkinComboBox::paintEvent(QPaintEvent*)
{
    COffscreenDC offscreen(width(), height());
    if (!offscreen.painter().isActive())
        return;
    QPainter& p = offscreen.painter();
    p.fillRect(rect(), Qt::white);
    Draw3dRect(p, rect(), InterfaceColors::Get(InterfaceColors::kFrame), InterfaceColors::Get(InterfaceColors::kFrame));
    const QImage button = LoadSkinResource(m_hover ? kDropHoverPicture : kDropPicture);
    const QSize size = button.isNull() ? QSize(15, 16) : button.size();
    // The button's top-right corner sits 2 pixels in from the top-right of the box.
    m_dropRect = QRect(QPoint(width() - 2 - size.width(), 2), size);
    if (!button.isNull())
        p.drawImage(m_dropRect.topLeft(), button);
    const QImage composed = offscreen.takeImage();

    QPainter window(this);
    window.drawImage(0, 0, composed);
    window.setFont(m_font);
    window.setPen(Qt::black);
    window.setBackgroundMode(Qt::OpaqueMode);
    window.setBackground(Qt::white);
    // A font taller than the box's 3-pixel top inset allows is centred, and never paints over the frame.
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    const int top = std::max(1, std::min(3, (height() - QFontMetrics(m_font).height()) / 2));
    window.setClipRect(inside);
    window.drawText(QRect(3, top, width() + 197, height() - 1 - top), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    currentText());
}

void CSkinComboBox::mouseMoveEvent(QMouseEvent* event)
{
    const bool hover = m_dropRect.contains(event->position().toPoint());
    if (hover != m_hover) {
        m_hover = hover;
        update(m_dropRect);
    }
    QComboBox::mouseMoveEvent(event);
}

void CSkinComboBox::leaveEvent(QEvent* event)
{
    m_hover = false;
    update(m_dropRect);
    QComboBox::leaveEvent(event);
}
