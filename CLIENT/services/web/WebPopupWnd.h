#pragma once

#include "WindowTable.h"

#include <QString>
#include <QWidget>

#include <memory>

class CLoadingTip;
class CSkinStatic;
class CVorHtmlView;

// A plain child window with an HTML view over its whole area and the "正在加载...." tip while a page
// loads. It loads a page once unless forced to load again; the main window, the chat window's side page
// and the present dialog show their pages in it.
class CWebPopupWnd : public QWidget, public IWindowReceiver {
    Q_OBJECT

public:
    static constexpr int kViewId = 11237;
    static constexpr UINT_PTR kTipTimer = 1;
    static constexpr UINT kDefaultTipDelayMs = 200;

    CWebPopupWnd();
    ~CWebPopupWnd() override;

    // Makes the window a visible child of parent over the rectangle (right and bottom just outside).
    bool Create(QWidget* parent, int left, int top, int right, int bottom, int id);
    void SetTipDelay(UINT milliseconds);
    // Loads the address when it looks like a host name, once unless force is set.
    void Navigate(const QString& address, bool force);
    // Shows the tip, or hides it after the tip delay; never shows it while the tip is switched off.
    void ShowLoadingTip(bool show);
    void SetTipEnabled(bool enabled);

    QString Url() const { return m_address; }
    bool IsNavigated() const { return m_navigated; }
    int Id() const { return m_id; }
    CVorHtmlView* View() const { return m_view; }
    CSkinStatic* LoadingTip() const;
    HWND GetSafeHwnd() const { return m_registration.hwnd(); }

    LRESULT OnWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }
    void OnTimer(UINT_PTR nIDEvent) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CWindowRegistration m_registration;
    QString m_address;
    CVorHtmlView* m_view;
    bool m_navigated = false;
    bool m_created = false;
    std::unique_ptr<CLoadingTip> m_tip;
    int m_id = 0;
};
