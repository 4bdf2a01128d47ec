#include "UserBasicInfoPage.h"

#include "GbkText.h"
#include "ParaDebugTrace.h"
#include "UserRecord.h"
#include "WebPageDlg.h"

#include <QKeyEvent>
#include <QPainter>

CUserBasicInfoPage::CUserBasicInfoPage(const UserInfoBlock& block, QWidget* parent)
    : QWidget(parent), m_webPage(new CWebPageDlg(this))
{
    setObjectName(QStringLiteral("userBasicInfoPage"));
    Refresh(block);
    m_webPage->show();
    m_webPage->Navigate(m_pageAddress);
}

void CUserBasicInfoPage::Refresh(const UserInfoBlock& block)
{
    m_nick = GbkToQString(block.nick);
    m_displayName = GbkToQString(block.signName);
    m_message = GbkToQString(block.signContent);
    m_pageAddress = GbkToQString(block.pageAddress);
}

void CUserBasicInfoPage::Renavigate()
{
    m_webPage->Navigate(m_pageAddress);
}

void CUserBasicInfoPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_webPage->setGeometry(rect());
}

void CUserBasicInfoPage::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::white);
}

void CUserBasicInfoPage::keyPressEvent(QKeyEvent* event)
{
    ParaDebugTrace(3, "PreTranslateMessage(MSG* pMsg) ");
    if (event->key() == Qt::Key_Escape)
        return;
    QWidget::keyPressEvent(event);
}
