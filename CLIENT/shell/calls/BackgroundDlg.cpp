#include "BackgroundDlg.h"

#include "InterfaceColors.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>

CBackgroundDlg::CBackgroundDlg(QWidget* parent) : QDialog(parent) {}

bool CBackgroundDlg::SetBackgroundBitmap(unsigned resourceId)
{
    const bool loaded = m_background.Load(resourceId);
    ApplyControlColours();
    return loaded;
}

void CBackgroundDlg::ApplyControlColours()
{
    // Labels and buttons fill their own background only while no picture is loaded.
    const bool opaque = !HasBackground();
    for (QLabel* label : findChildren<QLabel*>())
        label->setAutoFillBackground(opaque);
    for (QAbstractButton* button : findChildren<QAbstractButton*>())
        button->setAutoFillBackground(opaque);
}

void CBackgroundDlg::showEvent(QShowEvent* event)
{
    ApplyControlColours();
    QDialog::showEvent(event);
}

void CBackgroundDlg::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), InterfaceColors::Color(InterfaceColors::kBackground));
    QDialog::paintEvent(event);
}
