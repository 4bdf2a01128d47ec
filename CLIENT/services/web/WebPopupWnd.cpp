#include "WebPopupWnd.h"

#include "LoadingTip.h"
#include "VorHtmlView.h"
#include "WebAddress.h"

#include <QResizeEvent>

CWebPopupWnd::CWebPopupWnd()
    : m_registration(*this, *this), m_view(new CVorHtmlView(this)), m_tip(std::make_unique<CLoadingTip>(this, m_registration.hwnd(), kTipTimer, kDefaultTipDelayMs))
{
    setObjectName(QStringLiteral("CWebPopupWnd"));
    m_view->SetOwner(this);
    m_created = true;
}

CWebPopupWnd::~CWebPopupWnd() = default;

bool CWebPopupWnd::Create(QWidget* parent, int left, int top, int right, int bottom, int id)
{
    setParent(parent);
    setGeometry(left, top, right - left, bottom - top);
    m_id = id;
    show();
    return true;
}

void CWebPopupWnd::Navigate(const QString& address, bool force)
{
    if (!LooksLikeHostName(address))
        return;
    if (!force && m_navigated)
        return;
    m_address = address;
    m_view->SetSilent(true);
    // A refused address starts no load, so it gets no tip that would never go.
    if (m_view->Navigate(m_address))
        ShowLoadingTip(true);
    m_navigated = true;
}

void CWebPopupWnd::ShowLoadingTip(bool show)
{
    m_tip->Show(show);
}

void CWebPopupWnd::SetTipEnabled(bool enabled)
{
    m_tip->SetEnabled(enabled);
}

void CWebPopupWnd::SetTipDelay(UINT milliseconds)
{
    m_tip->SetDelay(milliseconds);
}

CSkinStatic* CWebPopupWnd::LoadingTip() const
{
    return m_tip->Label();
}

void CWebPopupWnd::OnTimer(UINT_PTR nIDEvent)
{
    m_tip->OnTimer(nIDEvent);
}

void CWebPopupWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_created)
        return;
    m_view->setGeometry(rect());
    m_tip->Centre(event->size());
}
