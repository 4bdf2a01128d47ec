/*
 * Hosts one embedded browser that fills the pane. SetUrl must come before Navigate, because the
 * first Navigate uses up the only load.
 */
#include "AddWebDlg.h"

#include "GbkText.h"
#include "WebBrowser2.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAddWeb, "vorlan.groups.chat.web")

CAddWebDlg::CAddWebDlg(QWidget* parent)
    : QWidget(parent)
    , m_browser(new CWebBrowser2(this))
{
    setObjectName(QStringLiteral("webPane"));
    m_browser->SetResizable(true);
    m_browser->setGeometry(rect());
}

void CAddWebDlg::SetUrl(std::string_view address)
{
    m_address = GbkToQString(address).left(kMaxAddressLength);
}

void CAddWebDlg::Navigate()
{
    if (m_navigated)
        return;
    // Set before the attempt, so a refused address is not tried again either.
    m_navigated = true;
    if (m_browser->Navigate(m_address) == 1)
        return;
    qCWarning(lcAddWeb) << "the group web page" << m_address << "is not shown";
    hide();
}

void CAddWebDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_browser->setGeometry(rect());
}
