/*
 * Forwards the end of each load, successful or not, to the owner so it can hide its tip; without
 * an owner nothing happens.
 */
#include "VorHtmlView.h"

#include "WebPopupWnd.h"

CVorHtmlView::CVorHtmlView(QWidget* parent)
    : CWebBrowser2(parent)
{
    setObjectName(QStringLiteral("CVorHtmlView"));
    connect(this, &CWebBrowser2::DownloadComplete, this, [this] {
        if (m_owner)
            m_owner->ShowLoadingTip(false);
    });
}
