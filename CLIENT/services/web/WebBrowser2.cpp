#include "WebBrowser2.h"

#include "WebAddress.h"
#include "WebEngineSandbox.h"

#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

// The page behind the browser: silent, it shows none of the page's alerts, questions or file choosers;
// navigations of the main frame go only to http and https addresses; pages open no windows of their own.
class CSilentWebPage : public QWebEnginePage {
public:
    explicit CSilentWebPage(QObject* parent) : QWebEnginePage(parent) {}

    bool silent = false;

protected:
    void javaScriptAlert(const QUrl& origin, const QString& text) override
    {
        if (!silent)
            QWebEnginePage::javaScriptAlert(origin, text);
    }
    bool javaScriptConfirm(const QUrl& origin, const QString& text) override
    {
        return !silent && QWebEnginePage::javaScriptConfirm(origin, text);
    }
    bool javaScriptPrompt(const QUrl& origin, const QString& text, const QString& value, QString* result) override
    {
        return !silent && QWebEnginePage::javaScriptPrompt(origin, text, value, result);
    }
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& old, const QStringList& types) override
    {
        return silent ? QStringList() : QWebEnginePage::chooseFiles(mode, old, types);
    }
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        return !isMainFrame || ToWebUrl(url.toString(), nullptr);
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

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

void CWebBrowser2::MakeView()
{
    if (m_view)
        return;
    PrepareWebEngineSandbox();
    m_view = new QWebEngineView(this);
    m_page = new CSilentWebPage(m_view);
    m_page->silent = m_silent;
    m_view->setPage(m_page);
    layout()->addWidget(m_view);
    connect(m_view, &QWebEngineView::loadStarted, this, [this] {
        m_loading = true;
        Q_EMIT DownloadBegin();
    });
    connect(m_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
        m_loading = false;
        Q_EMIT DownloadComplete(ok);
    });
    connect(m_view, &QWebEngineView::titleChanged, this, &CWebBrowser2::TitleChange);
}

int CWebBrowser2::Navigate(const QString& address)
{
    QUrl url;
    if (!ToWebUrl(address, &url))
        return 0;
    MakeView();
    m_view->load(url);
    return 1;
}

void CWebBrowser2::Refresh()
{
    if (m_view)
        m_view->reload();
}

void CWebBrowser2::SetSilent(bool silent)
{
    m_silent = silent;
    if (m_page)
        m_page->silent = silent;
}

QString CWebBrowser2::Title() const
{
    return m_view ? m_view->title() : QString();
}

QString CWebBrowser2::LocationUrl() const
{
    return m_view ? m_view->url().toString() : QString();
}
