#include "SkinComboBox.h"

#include "DrawHelpers.h"
#include "MemoryDC.h"
#include "SkinBitmap.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>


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
    // The text's ink is centred in the box: fallback fonts for Chinese sit lower in their line than the
    // toolkit font, and the line would otherwise reach the frame.
    const QString text = currentText();
    const QRect ink = QFontMetrics(m_font).tightBoundingRect(text);
    window.setClipRect(rect().adjusted(1, 1, -1, -1));
    window.drawText(QPoint(3, (height() - ink.height()) / 2 - ink.top()), text);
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
