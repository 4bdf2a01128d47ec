/*
 * Keys other than these three return false with the event's accepted flag left unchanged.
 */
#include "DialogKeys.h"

#include <QKeyEvent>

bool SwallowEnterAndEscape(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return true;
    default:
        return false;
    }
}
