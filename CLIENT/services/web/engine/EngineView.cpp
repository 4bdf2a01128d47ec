#include "EngineView.h"

#include "SilentWebPage.h"

CEngineView::CEngineView(QWidget* parent, IWebViewHost& host)
    : QWebEngineView(parent), m_page(new CSilentWebPage(this, host))
{
    setPage(m_page);
    connect(this, &QWebEngineView::loadStarted, this, [&host] { host.OnLoadStarted(); });
    connect(this, &QWebEngineView::loadFinished, this, [&host](bool ok) { host.OnLoadFinished(ok); });
    connect(this, &QWebEngineView::titleChanged, this, [&host](const QString& title) { host.OnTitleChanged(title); });
}

void CEngineView::SetSilent(bool silent)
{
    m_page->silent = silent;
}
