#pragma once

#include "InterfaceColors.h"

#include <QLabel>

// The tooltip of one control, in a background colour of its own (the desktop's tooltips share one palette).
// The control shows it on its tooltip event and hides it when pressed or left.
class CColorTip : public QLabel {
    Q_OBJECT

public:
    CColorTip(QWidget* control, COLORREF background);

    void SetBkColor(COLORREF background);
    // Shows the text below and right of the global point; an empty text shows nothing.
    void ShowAt(const QPoint& globalPos);
};
