/*
 * Takes Ctrl+A before the line edit sees it; other keys keep the QLineEdit behaviour.
 */
#include "SkinEdit.h"

#include <QKeyEvent>

CSkinEdit::CSkinEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

void CSkinEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier)) {
        selectAll();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
