#pragma once

#include "WebBrowser2.h"

class CWebPopupWnd;

// The HTML view of a web window: a browser that tells its owner when a page has loaded, so the owner can
// take its loading tip away.
class CVorHtmlView : public CWebBrowser2 {
    Q_OBJECT

public:
    explicit CVorHtmlView(QWidget* parent = nullptr);

    void SetOwner(CWebPopupWnd* owner) { m_owner = owner; }
    CWebPopupWnd* Owner() const { return m_owner; }

private:
    CWebPopupWnd* m_owner = nullptr;
};
