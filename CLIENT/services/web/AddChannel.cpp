/*
 * Hosts one web page in a browser that fills the widget, with a loading tip laid over it. Navigate
 * and NavigateTo differ in how they check the address, then share StartLoad, which silences the
 * browser, starts the load and shows the tip. DownloadComplete later asks the tip to hide, which
 * happens once its window timer comes back through OnTimer.
 */
#include "AddChannel.h"

#include "LoadingTip.h"
#include "WebAddress.h"
#include "WebBrowser2.h"
#include "WebSites.h"

#include <QResizeEvent>

CAddChannel::CAddChannel(QWidget* parent)
    : QWidget(parent),
      m_registration(*this, *this),
      m_browser(new CWebBrowser2(this)),
      m_address(HomePageUrl().left(kMaxAddressLength)),
      m_tip(std::make_unique<CLoadingTip>(this, m_registration.hwnd(), kTipTimer, kTipDelayMs))
{
    setObjectName(QStringLiteral("CAddChannel"));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    m_browser->setGeometry(rect());
    m_browser->SetResizable(true);
    connect(m_browser, &CWebBrowser2::DownloadComplete, this, [this] { ShowLoadingTip(false); });
    // Set last, so a resize that arrives earlier is not laid out.
    m_initialised = true;
}

CAddChannel::~CAddChannel() = default;

void CAddChannel::SetUrl(const QString& address)
{
    // An address longer than 259 characters loses its tail.
    m_address = address.left(kMaxAddressLength);
}

int CAddChannel::Navigate()
{
    if (!LooksLikeHostName(m_address))
        return 0;
    return StartLoad();
}

int CAddChannel::NavigateTo(const QString& address)
{
    if (address.isEmpty())
        return 0;
    m_address = address.left(kMaxAddressLength);
    return StartLoad();
}

int CAddChannel::StartLoad()
{
    m_browser->SetSilent(true);
    // A refused address starts no load, so it gets no tip that would never go.
    const int result = m_browser->Navigate(m_address);
    if (result)
        ShowLoadingTip(true);
    // Set whatever the result: it records that a load was tried, and it is what Refresh and
    // ResizeBrowser wait for.
    m_loaded = true;
    return result;
}

void CAddChannel::Refresh()
{
    if (m_loaded)
        m_browser->Refresh();
}

void CAddChannel::ResizeBrowser()
{
    if (!m_loaded || !m_initialised)
        return;
    m_browser->setGeometry(rect());
    update();
}

void CAddChannel::ShowLoadingTip(bool show)
{
    m_tip->Show(show);
}

void CAddChannel::SetTipEnabled(bool enabled)
{
    m_tip->SetEnabled(enabled);
}

CSkinStatic* CAddChannel::LoadingTip() const
{
    return m_tip->Label();
}

void CAddChannel::OnTimer(UINT_PTR nIDEvent)
{
    m_tip->OnTimer(nIDEvent);
}

void CAddChannel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_initialised)
        return;
    m_browser->setGeometry(rect());
    // The browser follows the widget by itself here, but the tip has a fixed size and has to be
    // centred anew.
    m_tip->Centre(event->size());
}
