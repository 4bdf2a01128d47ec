/*
 * Holds the colours and state flags that derived flat buttons paint from. The leave, focus-out and
 * change handlers let QPushButton react first and then call CancelHover, which repaints only if a
 * hover was really on.
 */
#include "FlatButton.h"

#include "SystemColors.h"

#include <QEvent>

CFlatButton::CFlatButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF fore = GetSysColor(COLOR_BTNTEXT);
    m_colors[kBkColorIn] = m_colors[kBkColorOut] = m_colors[kBkColorFocus] = face;
    m_colors[kFgColorIn] = m_colors[kFgColorOut] = m_colors[kFgColorFocus] = fore;
    setMouseTracking(true);
    // Inside a QDialog a push button is auto-default, so it would become the default button on
    // getting the focus.
    setAutoDefault(false);
}

void CFlatButton::ApplyTemplateStyle(unsigned style)
{
    const unsigned low = style & 0xFF;
    // A style of 0x03 turns check box mode on and leaves the default flag alone, because type 3 is
    // neither 0 nor 1.
    m_checkBoxMode = (low & 0x02) != 0;
    SetButtonStyle(low);
}

void CFlatButton::SetButtonStyle(unsigned style)
{
    const unsigned type = style & kTypeMask;
    if (type == kTypeDefPushButton)
        m_default = true;
    else if (type == kTypePushButton)
        m_default = false;
    setDefault(m_default);
    update();
}

QColor CFlatButton::BackgroundColor() const
{
    COLORREF colour = m_colors[kBkColorOut];
    if (m_mouseOver || m_pressed)
        colour = m_colors[kBkColorIn];
    else if (m_focused)
        colour = m_colors[kBkColorFocus];
    return ColorRefToQColor(colour);
}

void CFlatButton::CancelHover()
{
    if (TracksHover() && m_mouseOver) {
        m_mouseOver = false;
        update();
    }
}

void CFlatButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    CancelHover();
}

void CFlatButton::focusOutEvent(QFocusEvent* event)
{
    QPushButton::focusOutEvent(event);
    CancelHover();
}

void CFlatButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        CancelHover();
    // The event comes for activation as well as deactivation, hence the second test.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        CancelHover();
}
