#include "SettingsPage.h"

#include <QKeyEvent>
#include <QPainter>

CSettingsPage::CSettingsPage(PersonalSettingsRecord& record, const QString& title, QWidget* parent)
    : CParaPageDlg(parent), m_record(record)
{
    SetTitle(title);
    SetGradientEnd(RGB(173, 182, 214));
    SetBandHeight(28);
}

void CSettingsPage::paintEvent(QPaintEvent* event)
{
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
    }
    if (m_framed)
        CParaPageDlg::paintEvent(event);
}

void CSettingsPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    CParaPageDlg::keyPressEvent(event);
}
