/*
 * Reports a page's readiness, size changes and closing to its owner window; resizes are reported
 * only between InitPage and ClosePage.
 */
#include "ScrnSharePage.h"

#include "MeetingHost.h"

#include <QCloseEvent>

CScrnSharePage::CScrnSharePage(QWidget* parent, HWND owner, std::uint32_t uid, const QString& title)
    : QWidget(parent), m_owner(owner), m_uid(uid), m_title(title)
{
    // Qt then does not erase the background before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CScrnSharePage::InitPage()
{
    m_ready = true;
    m_rect = {0, 0, 600, 400};
    Notify(kScreenPageReady);
}

void CScrnSharePage::ClosePage()
{
    if (m_closed)
        return;
    // Set before the notice, so a second close, even during it, sends nothing.
    m_closed = true;
    Notify(kScreenPageClosing);
}

LRESULT CScrnSharePage::OnWindowMessage(UINT, WPARAM, LPARAM)
{
    return 0;
}

void CScrnSharePage::resizeEvent(QResizeEvent*)
{
    if (!m_ready || m_closed)
        return;
    m_rect.right = width();
    m_rect.bottom = height();
    Notify(kScreenPageResized);
}

void CScrnSharePage::closeEvent(QCloseEvent* event)
{
    ClosePage();
    event->accept();
}

void CScrnSharePage::Notify(WPARAM code)
{
    ScreenPageNotice notice;
    notice.uid = m_uid;
    notice.rect = m_rect;
    notice.page = this;
    // Sent, not posted, because the notice lives on this stack.
    SendMessage(m_owner, WM_AVWND_NOTIFY, code, reinterpret_cast<LPARAM>(&notice));
}
