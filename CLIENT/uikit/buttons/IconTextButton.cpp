/*
 * Paints a flat button whose look is worked out afresh at each repaint. paintEvent first derives
 * m_pressed, m_focused and m_disabled from the widget, and the background, border, icon and title
 * steps then read them. Hovering comes from mouseMoveEvent through m_mouseOver, and the checked
 * state from clicks in check-box mode.
 */
#include "IconTextButton.h"

#include "DrawHelpers.h"
#include "MyButton.h"
#include "SystemColors.h"

#include <QMouseEvent>
#include <QPainter>

CIconTextButton::CIconTextButton(QWidget* parent)
    : CIconTextButton(QString(), parent)
{
}

CIconTextButton::CIconTextButton(const QString& text, QWidget* parent)
    : CFlatButton(text, parent)
{
    // The other constructor delegates to this one, so a click is connected once and toggles once.
    connect(this, &QAbstractButton::clicked, this, &CIconTextButton::OnClicked);
}

int CIconTextButton::SetIcon(const QPixmap& in, const QPixmap& out)
{
    if (!in.isNull()) {
        m_iconIn = in;
        m_iconOut = out;
    }
    update();
    return 0;
}

void CIconTextButton::SetSelectedLook(bool on)
{
    if (m_selectedLook == on)
        return;
    m_selectedLook = on;
    update();
}

void CIconTextButton::OnClicked()
{
    if (!m_checkBoxMode)
        return;
    m_checked = !m_checked;
    update();
}

void CIconTextButton::mouseMoveEvent(QMouseEvent* event)
{
    CFlatButton::mouseMoveEvent(event);
    // With the left button held, a move can end hovering but not start it.
    if ((event->buttons() & Qt::LeftButton) && !m_mouseOver)
        return;
    if (!rect().contains(event->position().toPoint())) {
        CancelHover();
        return;
    }
    if (!m_mouseOver) {
        m_mouseOver = true;
        update();
    }
}

int CIconTextButton::OnDrawBackground(QPainter& p, const QRect& r)
{
    p.fillRect(r, BackgroundColor());
    return 0;
}

int CIconTextButton::OnDrawBorder(QPainter& p, const QRect& r)
{
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    if (m_pressed)
        Draw3dRect(p, r, shadow, highlight);
    else
        Draw3dRect(p, r, highlight, shadow);
    return 0;
}

const QPixmap& CIconTextButton::CurrentIcon() const
{
    // In check-box mode hovering leaves the icon alone, so that the in icon marks a checked or
    // pressed button.
    const bool inLook = m_checkBoxMode ? (m_checked || m_pressed) : (m_pressed || m_mouseOver);
    if (inLook || m_iconOut.isNull())
        return m_iconIn;
    return m_iconOut;
}

// Also moves caption's left edge past the icon when there is a title. In a 100 by 30 button a 16
// by 16 icon lands at (3, 7) and a caption starting at 0 then starts at 19; without a title the
// icon's left is (100 - 16) / 2 = 42.
QRect CIconTextButton::IconRect(const QSize& icon, bool hasTitle, bool pressed, QRect& caption) const
{
    const QRect r = rect();
    QRect image(r.topLeft(), icon);
    if (hasTitle) {
        image.moveLeft(r.left() + 3);
        caption.setLeft(caption.left() + icon.width() + 3);
    } else {
        image.moveLeft(r.left() + (r.width() - icon.width()) / 2);
    }
    image.moveTop(r.top() + (r.height() - icon.height()) / 2);
    // The one-pixel shift shows a push; a check box stays pressed while checked, so its content
    // keeps still.
    if (pressed && !m_checkBoxMode)
        image.translate(1, 1);
    return image;
}

void CIconTextButton::DrawTitle(QPainter& p, QRect caption)
{
    if (m_pressed && !m_checkBoxMode)
        caption.translate(1, 1);
    const QString title = text();
    if (p.fontMetrics().horizontalAdvance(title) > caption.width())
        return;
    const bool inLook = m_mouseOver || m_pressed;
    CMyButton::DrawCentredTitle(p, caption, title, m_disabled,
        ColorRefToQColor(m_colors[inLook ? kFgColorIn : kFgColorOut]));
}

void CIconTextButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Must come before the drawing steps, which read m_pressed. A checked box counts as pressed
    // even with the mouse button up.
    m_pressed = m_selectedLook || (m_checkBoxMode ? (isDown() || m_checked) : isDown());
    m_focused = hasFocus();
    m_disabled = !isEnabled();
    const QRect r = rect();
    OnDrawBackground(p, r);
    if (m_pressed || m_mouseOver)
        OnDrawBorder(p, r);

    const bool hasTitle = !text().isEmpty();
    QRect caption = r;
    if (!m_iconIn.isNull()) {
        const QPixmap& icon = CurrentIcon();
        // IconRect narrows caption here, so the title has to be drawn afterwards.
        CMyButton::DrawStateIcon(p, IconRect(icon.size(), hasTitle, m_pressed, caption).topLeft(), icon, m_disabled);
    }
    if (hasTitle)
        DrawTitle(p, caption);
}
