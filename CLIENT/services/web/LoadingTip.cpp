/*
 * Shows a label at once and hides it after a delay, using a timer on the owner's window that the
 * owner passes back through OnTimer.
 */
#include "LoadingTip.h"

#include "SkinStatic.h"
#include "WindowTable.h"

#include <QSize>

CLoadingTip::CLoadingTip(QWidget* parent, HWND owner, UINT_PTR timerId, UINT delayMs)
    : m_label(new CSkinStatic(QStringLiteral("正在加载...."), parent)), m_owner(owner), m_timerId(timerId), m_delayMs(delayMs)
{
    m_label->setObjectName(QStringLiteral("loadingTip"));
    m_label->SetTransparent(true);
    m_label->setGeometry(0, 0, 80, 15);
    m_label->hide();
}

void CLoadingTip::Show(bool show)
{
    if (!m_enabled) {
        m_label->hide();
        return;
    }
    if (show) {
        // Drops a hide still pending from an earlier load, which would otherwise take the new tip
        // away.
        KillTimer(m_owner, m_timerId);
        m_label->raise();
        m_label->show();
        return;
    }
    SetTimer(m_owner, m_timerId, m_delayMs);
}

bool CLoadingTip::OnTimer(UINT_PTR timerId)
{
    if (timerId != m_timerId)
        return false;
    KillTimer(m_owner, m_timerId);
    m_label->hide();
    return true;
}

void CLoadingTip::Centre(const QSize& client)
{
    // Half of 80 by 16 is taken off the middle: a 400 by 300 client puts the label at 160, 142.
    m_label->setGeometry(client.width() / 2 - 40, client.height() / 2 - 8, 80, 16);
}
