/*
 * Draws a push button entirely by itself, with QPushButton left to handle clicks and the down
 * state. Mouse moves and leaving the widget keep the hover flag, and paintEvent picks a face from
 * the enabled, down and hover states, then puts the icon and text on it. The icon setters only
 * store their values, so a change shows at the next repaint.
 */
#include "SkinIconButton.h"

#include "MemoryDC.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// Width of the skin picture's left and right ends, which keep their width while the middle
// stretches.
constexpr int kSkinEdge = 10;

void RoundedFace(QPainter& p, const QRect& face, const QColor& pen, const QColor& brush, int cw, int ch)
{
    if (face.width() <= 0 || face.height() <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(pen);
    p.setBrush(brush);
    // A one-pixel pen without antialiasing reaches one pixel beyond the rectangle at the right and
    // bottom, so a 100 by 30 face needs a 99 by 29 outline.
    const QRect outline(face.left(), face.top(), face.width() - 1, face.height() - 1);
    if (cw > 0 && ch > 0)
        p.drawRoundedRect(outline, cw / 2.0, ch / 2.0);
    else
        p.drawRect(outline);
    p.restore();
}

} // namespace

CSkinIconButton::CSkinIconButton(QWidget* parent)
    : QPushButton(parent)
{
    // Without tracking, moves arrive only while a mouse button is held, and the hover face would
    // not appear.
    setMouseTracking(true);
    setAutoDefault(false);
}

CSkinIconButton::CSkinIconButton(const QString& text, QWidget* parent)
    : CSkinIconButton(parent)
{
    setText(text);
}

void CSkinIconButton::SetIcon(unsigned id)
{
    SetIconPixmap(QPixmap::fromImage(LoadSkinResource(id)));
}

void CSkinIconButton::SetIconFile(const QString& path)
{
    SetIconPixmap(QPixmap::fromImage(LoadToolbarIcon(path)));
}

void CSkinIconButton::SetIconPixmap(const QPixmap& icon)
{
    m_icon = icon;
}

void CSkinIconButton::SetIconSize(int width, int height)
{
    m_iconWidth = width;
    m_iconHeight = height;
}

void CSkinIconButton::SetIconOffset(int x, int y)
{
    m_iconOffsetX = x;
    m_iconOffsetY = y;
}

void CSkinIconButton::SetCornerSize(int width, int height)
{
    m_cornerWidth = width;
    m_cornerHeight = height;
}

void CSkinIconButton::SetTooltipText(const QString& text)
{
    m_tooltipText = text;
    setToolTip(text);
}

QRect CSkinIconButton::TextRect(bool pressed) const
{
    const int extra = pressed ? 1 : 0;
    const QRect client = rect();
    // The icon's width is reserved even when there is no icon. With offset 4 and width 20 the text
    // starts at 27, or 28 when pressed; the right edge stays put.
    const int left = m_iconOffsetX + m_iconWidth + 3 + extra;
    const int top = client.top() + 5 + extra;
    return QRect(left, top, client.left() + client.width() - left, client.top() + client.height() - top);
}

QPoint CSkinIconButton::IconPos(bool pressed) const
{
    const int extra = pressed ? 1 : 0;
    return QPoint(m_iconOffsetX + extra, m_iconOffsetY + extra);
}

void CSkinIconButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_hover) {
        m_hover = true;
        update();
    }
    QPushButton::mouseMoveEvent(event);
}

void CSkinIconButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QPushButton::leaveEvent(event);
}

void CSkinIconButton::DrawIcon(QPainter& p, const QPoint& at)
{
    if (m_icon.isNull())
        return;
    p.drawPixmap(QRect(at, QSize(m_iconWidth, m_iconHeight)), m_icon);
}

void CSkinIconButton::DrawRestFace(QPainter& p, const QRect& face, const QPoint& iconAt)
{
    if (m_skin.EnsureLoaded()) {
        const int h = height();
        const int pw = m_skin.Width();
        // Three slices, each stretched to the button's height. For a 60 pixel wide picture on a
        // 120 pixel button, the ends stay 10 wide and the middle 40 become 100.
        m_skin.DrawTransparent(&p, 0, 0, kSkinEdge, h, 0, 0, kSkinEdge, m_skin.Height(), m_transparentColor);
        m_skin.DrawTransparent(&p, kSkinEdge, 0, width() - 2 * kSkinEdge, h, kSkinEdge, 0, pw - 2 * kSkinEdge,
            m_skin.Height(), m_transparentColor);
        m_skin.DrawTransparent(&p, width() - kSkinEdge, 0, kSkinEdge, h, pw - kSkinEdge, 0, kSkinEdge,
            m_skin.Height(), m_transparentColor);
    } else {
        const QColor colour = ColorRefToQColor(m_normalColor);
        RoundedFace(p, face, colour, colour, m_cornerWidth, m_cornerHeight);
    }
    DrawIcon(p, iconAt);
}

void CSkinIconButton::DrawHoverFace(QPainter& p, const QRect& face, const QPoint& iconAt)
{
    RoundedFace(p, face, ColorRefToQColor(m_hoverFrameColor), ColorRefToQColor(m_hoverColor), m_cornerWidth,
        m_cornerHeight);
    DrawIcon(p, iconAt);
}

void CSkinIconButton::paintEvent(QPaintEvent*)
{
    QPainter target(this);
    CMemoryDC mem(target);
    if (!mem.painter().isActive())
        return;
    QPainter& p = mem.painter();
    p.setFont(font());
    const QRect client = rect();
    // This colour stays visible outside rounded corners and along the top and left edges of a
    // pressed face.
    p.fillRect(client, ColorRefToQColor(m_fillColor));

    // Being down outranks hover, so a press from the keyboard shows the pressed face too.
    const bool pressed = isEnabled() && isDown();
    QRect face = client;
    if (!isEnabled()) {
        DrawRestFace(p, face, IconPos(false));
    } else if (pressed) {
        // Only the top left corner moves, so the face shrinks by one pixel each way and stays
        // inside the widget.
        face.setTopLeft(face.topLeft() + QPoint(1, 1));
        DrawHoverFace(p, face, IconPos(true));
    } else if (m_hover) {
        DrawHoverFace(p, face, IconPos(false));
    } else {
        DrawRestFace(p, face, IconPos(false));
    }
    p.setPen(ColorRefToQColor(m_textColor));
    p.drawText(TextRect(pressed), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic, text());
}
