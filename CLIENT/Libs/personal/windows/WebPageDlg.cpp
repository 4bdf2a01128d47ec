#include "WebPageDlg.h"

#include "DialogKeys.h"
#include "WebBrowser2.h"

CWebPageDlg::CWebPageDlg(QWidget* parent)
    : QWidget(parent), m_browser(new CWebBrowser2(this))
{
    setObjectName(QStringLiteral("webPage"));
}

void CWebPageDlg::Navigate(const QString& address)
{
    if (address.isEmpty())
        return;
    m_address = address.left(kMaxAddressLength);
    m_browser->SetSilent(true);
    m_browser->Navigate(m_address);
    m_navigated = true;
}

void CWebPageDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_browser->setGeometry(rect());
}

void CWebPageDlg::keyPressEvent(QKeyEvent* event)
{
    if (!SwallowEnterAndEscape(event))
        QWidget::keyPressEvent(event);
}
