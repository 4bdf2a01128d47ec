/*
 * Draws a check box by hand: the style supplies the indicator, built from the checked state alone
 * with a default palette, and the text follows in black. Toggling stays with QCheckBox.
 */
#include "ParaCheckBox.h"

#include "ToolkitFont.h"

#include <QPainter>
#include <QStyleOptionButton>

CParaCheckBox::CParaCheckBox(const QString& text, QWidget* parent)
    : QCheckBox(text, parent)
{
    setFont(ToolkitFont(12));
}

void CParaCheckBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOptionButton box;
    box.initFrom(this);
    box.state = QStyle::State_Enabled | (isChecked() ? QStyle::State_On : QStyle::State_Off);
    // Centres the box vertically: at height 20 it starts at (20 - 13) / 2 = 3.
    box.rect = QRect(0, (height() - kBoxSize) / 2, kBoxSize, kBoxSize);
    box.palette = QPalette();
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &p, this);
    p.setFont(font());
    p.setPen(Qt::black);
    p.drawText(rect().adjusted(kTextLeft, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}
