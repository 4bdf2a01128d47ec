#include "ColorTip.h"

#include <QPalette>

namespace {

// Where the tip stands from the mouse, as the desktop's tooltips do, so it never lies under the cursor.
constexpr QPoint kCursorOffset(2, 16);

} // namespace

CColorTip::CColorTip(QWidget* control, COLORREF background)
    : QLabel(control, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setMargin(3);
    setAutoFillBackground(true);
    SetBkColor(background);
}

void CColorTip::SetBkColor(COLORREF background)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorRefToQColor(background));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
}

void CColorTip::ShowAt(const QPoint& globalPos)
{
    if (text().isEmpty()) {
        hide();
        return;
    }
    adjustSize();
    move(globalPos + kCursorOffset);
    show();
}
