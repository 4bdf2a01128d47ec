/*
 * Paints the latest picture stretched over the whole widget; SetPicture stores it and requests a
 * repaint, which Qt carries out later.
 */
#include "VideoFrameView.h"

#include <QPainter>

CVideoFrameView::CVideoFrameView(QWidget* window) : QWidget(window)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CVideoFrameView::SetPicture(QImage picture)
{
    m_picture = std::move(picture);
    update();
}

void CVideoFrameView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(rect(), m_picture);
}
