#include "SettingsPage.h"

#include "DialogKeys.h"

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
    if (!SwallowEnterAndEscape(event))
        CParaPageDlg::keyPressEvent(event);
}
