/*
 * A frameless black window that borrows one member's video and returns it through the restore
 * call. Remember notes whose video it is and where it was drawn; a double click, Escape, command
 * 8, closing and destruction all end in GiveBack. The m_holding flag limits this to one restore
 * call for each Remember.
 */
#include "MeetFullScreenDlg.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kDefaultWidth = 320;
constexpr int kDefaultHeight = 240;

} // namespace

CMeetFullScreenDlg::CMeetFullScreenDlg(QWidget* parent, Restore restore)
    : QDialog(parent), m_restore(std::move(restore))
{
    setObjectName(QStringLiteral("meetFullScreenDlg"));
    setWindowFlag(Qt::FramelessWindowHint, true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    resize(kDefaultWidth, kDefaultHeight);
}

CMeetFullScreenDlg::~CMeetFullScreenDlg()
{
    // The restore call may run from here, so whatever it captured must outlive this window.
    GiveBack();
}

// GiveBack hides the window as well, so it has to be shown after this call, not before.
void CMeetFullScreenDlg::Remember(std::uint32_t uid, HWND window, const RECT& remoteRect)
{
    // Another member takes the window: the one shown before gets its tile back first.
    GiveBack();
    m_uid = uid;
    m_savedWindow = window;
    m_savedRect = remoteRect;
    m_holding = true;
}

void CMeetFullScreenDlg::GiveBack()
{
    hide();
    if (!m_holding)
        return;
    // Cleared before the callback runs, so a nested GiveBack finds nothing left to return.
    m_holding = false;
    if (m_restore)
        m_restore(m_uid, m_savedWindow, m_savedRect);
}

void CMeetFullScreenDlg::OnCommand(UINT id)
{
    if (id == ID_RESTORE)
        GiveBack();
}

void CMeetFullScreenDlg::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QDialog::mouseDoubleClickEvent(event);
        return;
    }
    GiveBack();
}

void CMeetFullScreenDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape gives the video back as a double click does; the window itself stays for the next time.
    if (event->key() == Qt::Key_Escape) {
        GiveBack();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CMeetFullScreenDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void CMeetFullScreenDlg::closeEvent(QCloseEvent* event)
{
    GiveBack();
    QDialog::closeEvent(event);
}
