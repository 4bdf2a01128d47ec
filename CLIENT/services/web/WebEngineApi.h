#pragma once

// The web engine lives in a library of its own, loaded by file name when the first page opens: a program
// that shows no page never maps the engine's libraries nor makes the GL context the engine needs.

#include <QString>
#include <QUrl>

class QWidget;

// What the engine's view tells the browser that holds it.
class IWebViewHost {
public:
    virtual void OnLoadStarted() = 0;
    virtual void OnLoadFinished(bool ok) = 0;
    virtual void OnTitleChanged(const QString& title) = 0;
    // Whether a navigation of the main frame may go to the address.
    virtual bool AcceptsMainFrameUrl(const QUrl& url) const = 0;

protected:
    ~IWebViewHost() = default;
};

// One view of the engine: a child widget of its parent, which owns it; deleting the view takes the widget.
class IWebView {
public:
    virtual ~IWebView() = default;
    virtual QWidget* Widget() = 0;
    virtual void Load(const QUrl& url) = 0;
    virtual void Reload() = 0;
    // A silent page shows none of its own alerts, questions or file choosers.
    virtual void SetSilent(bool silent) = 0;
    virtual QString Title() const = 0;
    virtual QUrl Url() const = 0;
};

// The library's one export: a new view in parent, reporting to host, which must outlive it.
using PFN_CreateWebView = IWebView* (*)(QWidget* parent, IWebViewHost* host);
inline constexpr char kCreateWebViewExport[] = "VorCreateWebView";
inline constexpr char kWebEngineLibraryFile[] = "libVorweb.so";
