#include "SilentWebPage.h"

#include "WebEngineApi.h"

void CSilentWebPage::javaScriptAlert(const QUrl& origin, const QString& text)
{
    if (!silent)
        QWebEnginePage::javaScriptAlert(origin, text);
}

bool CSilentWebPage::javaScriptConfirm(const QUrl& origin, const QString& text)
{
    return !silent && QWebEnginePage::javaScriptConfirm(origin, text);
}

bool CSilentWebPage::javaScriptPrompt(const QUrl& origin, const QString& text, const QString& value, QString* result)
{
    return !silent && QWebEnginePage::javaScriptPrompt(origin, text, value, result);
}

QStringList CSilentWebPage::chooseFiles(FileSelectionMode mode, const QStringList& old, const QStringList& types)
{
    return silent ? QStringList() : QWebEnginePage::chooseFiles(mode, old, types);
}

bool CSilentWebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame)
{
    return !isMainFrame || m_host.AcceptsMainFrameUrl(url);
}
