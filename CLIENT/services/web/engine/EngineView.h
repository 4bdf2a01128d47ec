#pragma once

#include "WebEngineApi.h"

#include <QWebEngineView>

class CSilentWebPage;

// The engine's view behind a browser, reporting its loads and title to the host.
class CEngineView : public QWebEngineView, public IWebView {
public:
    CEngineView(QWidget* parent, IWebViewHost& host);

    QWidget* Widget() override { return this; }
    void Load(const QUrl& url) override { load(url); }
    void Reload() override { reload(); }
    void SetSilent(bool silent) override;
    QString Title() const override { return title(); }
    QUrl Url() const override { return url(); }

private:
    CSilentWebPage* m_page;
};
