/*
 * Shows a black, frameless window and reports the user's wish to leave it to the owner window as a
 * message. The window does not hide itself; that is left to the owner.
 */
#include "VideoZoomDialog.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace avwizard {

VideoZoomDialog::VideoZoomDialog(QWidget* parent, HWND owner)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint), m_owner(owner), m_registration(*this, *this)
{
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    resize(280, 160);
}

VideoZoomDialog::~VideoZoomDialog()
{
    TellOwner();
}

void VideoZoomDialog::TellOwner()
{
    SendMessage(m_owner, WM_VIDEO_ZOOM_CLOSED, 0, 0);
}

// QDialog::accept is not called, because it would hide the dialog without the owner's part in it.
void VideoZoomDialog::accept()
{
    TellOwner();
}

// QDialog turns Esc into this call, so that key needs no handling of its own.
void VideoZoomDialog::reject()
{
    TellOwner();
}

void VideoZoomDialog::mouseDoubleClickEvent(QMouseEvent* event)
{
    TellOwner();
    QDialog::mouseDoubleClickEvent(event);
}

// Enter is the view's OK, though it has no button to press.
void VideoZoomDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace avwizard
