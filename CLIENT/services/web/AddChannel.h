#pragma once

#include "WindowTable.h"

#include <QString>
#include <QWidget>

#include <memory>

class CLoadingTip;
class CSkinStatic;
class CWebBrowser2;

// The one web page tab of the program: a browser over the whole page and the "正在加载...." tip while a
// page loads, hidden 200 ms after it has loaded. Channel tabs, side pages, conference windows and dialogs
// show their pages through it.
class CAddChannel : public QWidget, public IWindowReceiver {
    Q_OBJECT

public:
    static constexpr int kMaxAddressLength = 259;
    static constexpr UINT_PTR kTipTimer = 3;
    static constexpr UINT kTipDelayMs = 200;

    // The page starts with the product's home page as its address.
    explicit CAddChannel(QWidget* parent = nullptr);
    ~CAddChannel() override;

    // Keeps the address for a later Navigate.
    void SetUrl(const QString& address);
    // Loads the kept address when it looks like a host name: 1 when the load started, else 0.
    int Navigate();
    // Keeps and loads the address without the host name test; 0 for an empty address, which changes nothing.
    int NavigateTo(const QString& address);
    // Reloads once a page was loaded.
    void Refresh();
    // Fits the browser to the page once a page was loaded.
    void ResizeBrowser();
    // Shows the tip, or hides it after the tip delay; never shows it while the tip is switched off.
    void ShowLoadingTip(bool show);
    void SetTipEnabled(bool enabled);

    QString Url() const { return m_address; }
    bool IsLoaded() const { return m_loaded; }
    CWebBrowser2* Browser() const { return m_browser; }
    CSkinStatic* LoadingTip() const;
    HWND GetSafeHwnd() const { return m_registration.hwnd(); }

    LRESULT OnWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }
    void OnTimer(UINT_PTR nIDEvent) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int StartLoad();

    CWindowRegistration m_registration;
    CWebBrowser2* m_browser;
    bool m_initialised = false;
    QString m_address;
    bool m_loaded = false;
    std::unique_ptr<CLoadingTip> m_tip;
};
