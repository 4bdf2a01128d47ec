#include "SplitterStatic.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

CSplitterStatic::CSplitterStatic(QWidget* parent) : QWidget(parent) {}

bool CSplitterStatic::Create(const QRect& rect, QWidget* parent, int id)
{
    if (!parent)
        return false;
    setParent(parent);
    m_id = id;
    setGeometry(rect);
    setCursor(IsVertical() ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    show();
    return true;
}

void CSplitterStatic::SetRange(int up, int down)
{
    m_up = std::max(up, 0);
    m_down = std::max(down, 0);
}

void CSplitterStatic::ChangeWidth(QWidget* window, int delta, int edge)
{
    if (!window)
        return;
    QRect r = window->geometry();
    if (edge == 1)
        r.setRight(r.right() + delta);
    else if (edge == 2)
        r.setLeft(r.left() - delta);
    else
        return;
    window->setGeometry(r);
    window->update();
}

void CSplitterStatic::ChangeHeight(QWidget* window, int delta, int edge)
{
    if (!window)
        return;
    QRect r = window->geometry();
    if (edge == 3)
        r.setBottom(r.bottom() + delta);
    else if (edge == 4)
        r.setTop(r.top() - delta);
    else
        return;
    window->setGeometry(r);
    window->update();
}

int CSplitterStatic::Along(const QPointF& global) const
{
    return static_cast<int>(IsVertical() ? global.x() : global.y());
}

int CSplitterStatic::Clamp(int delta) const
{
    return std::clamp(delta, -m_up, m_down);
}

void CSplitterStatic::paintEvent(QPaintEvent*)
{
    if (!m_dragging)
        return;
    // While dragging, a dotted line shows where the bar will end up.
    QPainter p(this);
    p.setPen(QPen(QColor(120, 140, 180), 1, Qt::DotLine));
    if (IsVertical())
        p.drawLine(width() / 2, 0, width() / 2, height());
    else
        p.drawLine(0, height() / 2, width(), height() / 2);
}

void CSplitterStatic::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_start = Along(event->globalPosition());
    m_delta = 0;
    update();
}

void CSplitterStatic::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        m_delta = Clamp(Along(event->globalPosition()) - m_start);
}

void CSplitterStatic::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    m_delta = Clamp(Along(event->globalPosition()) - m_start);
    update();
    if (m_delta != 0)
        emit Moved(m_delta);
}
