#pragma once

#include "WebEngineApi.h"

#include <QString>
#include <QWidget>

#include <memory>

// The embedded browser the web pages drive: navigate, refresh, silent (no dialogs of the page's own) and
// resizable, with the start and end of every load reported as DownloadBegin and DownloadComplete. The
// engine is loaded by the first navigation only, so a window that never shows a page costs nothing.
class CWebBrowser2 : public QWidget, private IWebViewHost {
    Q_OBJECT

public:
    explicit CWebBrowser2(QWidget* parent = nullptr);
    ~CWebBrowser2() override;

    // 1 when the load started; 0, logged, for an address that is not http or https or when the engine
    // cannot be loaded.
    int Navigate(const QString& address);
    // Reloads the current page; nothing before the first navigation.
    void Refresh();
    void SetSilent(bool silent);
    bool IsSilent() const { return m_silent; }
    // Whether the page's scripts may resize the window that holds it.
    void SetResizable(bool resizable) { m_resizable = resizable; }
    bool IsResizable() const { return m_resizable; }

    QString Title() const;
    QString LocationUrl() const;
    bool IsLoading() const { return m_loading; }
    // The engine's view: null until the first navigation.
    QWidget* View() const { return m_view ? m_view->Widget() : nullptr; }

Q_SIGNALS:
    void DownloadBegin();
    void DownloadComplete(bool ok);
    void TitleChange(const QString& title);

private:
    bool MakeView();

    void OnLoadStarted() override;
    void OnLoadFinished(bool ok) override;
    void OnTitleChanged(const QString& title) override;
    bool AcceptsMainFrameUrl(const QUrl& url) const override;

    // Deleted before the host part of this object goes.
    std::unique_ptr<IWebView> m_view;
    bool m_silent = false;
    bool m_resizable = false;
    bool m_loading = false;
};
