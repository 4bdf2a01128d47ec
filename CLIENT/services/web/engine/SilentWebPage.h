#pragma once

#include <QWebEnginePage>

class IWebViewHost;

// The page behind a view: silent, it shows none of the page's alerts, questions or file choosers; the host
// decides where the main frame may go; pages open no windows of their own.
class CSilentWebPage : public QWebEnginePage {
public:
    CSilentWebPage(QObject* parent, const IWebViewHost& host) : QWebEnginePage(parent), m_host(host) {}

    bool silent = false;

protected:
    void javaScriptAlert(const QUrl& origin, const QString& text) override;
    bool javaScriptConfirm(const QUrl& origin, const QString& text) override;
    bool javaScriptPrompt(const QUrl& origin, const QString& text, const QString& value, QString* result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& old, const QStringList& types) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    const IWebViewHost& m_host;
};
