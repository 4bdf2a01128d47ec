/*
 * Puts a lazily created engine view behind a plain widget. Navigate checks the address, makes the
 * view if there is none and starts the load; the engine reports back through the host methods,
 * which keep the loading state and emit the signals.
 */
#include "WebBrowser2.h"

#include "WebAddress.h"
#include "WebEngineLibrary.h"

#include <QVBoxLayout>

CWebBrowser2::CWebBrowser2(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CWebBrowser2"));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

CWebBrowser2::~CWebBrowser2() = default;

bool CWebBrowser2::MakeView()
{
    if (m_view)
        return true;
    const PFN_CreateWebView create = WebEngineEntry();
    if (!create)
        return false;
    m_view.reset(create(this, this));
    // Hands over a silent setting made before the view existed.
    m_view->SetSilent(m_silent);
    layout()->addWidget(m_view->Widget());
    return true;
}

void CWebBrowser2::OnLoadStarted()
{
    m_loading = true;
    Q_EMIT DownloadBegin();
}

void CWebBrowser2::OnLoadFinished(bool ok)
{
    m_loading = false;
    Q_EMIT DownloadComplete(ok);
}

void CWebBrowser2::OnTitleChanged(const QString& title)
{
    Q_EMIT TitleChange(title);
}

bool CWebBrowser2::AcceptsMainFrameUrl(const QUrl& url) const
{
    // Applies the same rule as Navigate to wherever the page itself tries to go; only the verdict
    // is needed here.
    return ToWebUrl(url.toString(), nullptr);
}

int CWebBrowser2::Navigate(const QString& address)
{
    QUrl url;
    // Checked first, so a refused address does not cause the engine to be loaded.
    if (!ToWebUrl(address, &url))
        return 0;
    if (!MakeView())
        return 0;
    m_view->Load(url);
    // Means only that the load was started; its outcome arrives with DownloadComplete.
    return 1;
}

void CWebBrowser2::Refresh()
{
    if (m_view)
        m_view->Reload();
}

void CWebBrowser2::SetSilent(bool silent)
{
    m_silent = silent;
    if (m_view)
        m_view->SetSilent(silent);
}

QString CWebBrowser2::Title() const
{
    return m_view ? m_view->Title() : QString();
}

QString CWebBrowser2::LocationUrl() const
{
    return m_view ? m_view->Url().toString() : QString();
}
