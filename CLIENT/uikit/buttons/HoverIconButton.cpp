/*
 * Draws a push button by hand from one state value and a separate hover flag. The mouse handlers
 * change these two and ask for a repaint, and paintEvent turns them into frame, fill and text
 * colour. The selected state is entered and left through SetSelected alone: the mouse handlers
 * test IsSelected first and record hovering over a selected button in m_hoverSelected instead.
 */
#include "HoverIconButton.h"

#include "DrawHelpers.h"
#include "MyButton.h"
#include "SkinBitmap.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr COLORREF kFrameDark = MakeColorRef(128, 128, 128);
constexpr COLORREF kPressedLight = MakeColorRef(192, 192, 192);
constexpr COLORREF kSelectedLight = MakeColorRef(230, 230, 230);
constexpr int kIconIndent = 5;

QPixmap ReadIcon(UINT id)
{
    QPixmap icon = QPixmap::fromImage(LoadSkinResource(id));
    if (icon.isNull())
        qWarning("hover icon button: skin icon %u cannot be read", id);
    return icon;
}

} // namespace

CHoverIconButton::CHoverIconButton(QWidget* parent)
    : QPushButton(parent)
{
    Init();
}

CHoverIconButton::CHoverIconButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    Init();
}

void CHoverIconButton::Init()
{
    // Without tracking, move events come only while a button is held, and plain hovering would not
    // be noticed.
    setMouseTracking(true);
    // Keeps Enter in a dialog from pressing this button merely because it has the focus.
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
}

int CHoverIconButton::SetIcons(UINT inId, int outId)
{
    const QPixmap in = ReadIcon(inId);
    if (in.isNull()) {
        // A failed read drops both icons, whereas the pixmap overload keeps the old pair when
        // given a null in icon.
        m_iconIn = QPixmap();
        m_iconOut = QPixmap();
        update();
        return 1;
    }
    // Stays null for 0 and for negative ids other than kGreyOutIcon.
    QPixmap out;
    if (outId == kGreyOutIcon)
        out = CMyButton::GreyIcon(in);
    else if (outId > 0)
        out = ReadIcon(static_cast<UINT>(outId));
    return SetIcons(in, out);
}

int CHoverIconButton::SetIcons(const QPixmap& in, const QPixmap& out)
{
    if (!in.isNull()) {
        m_iconIn = in;
        m_iconOut = out;
    }
    update();
    return 0;
}

void CHoverIconButton::SetSelected(int state)
{
    m_state = state;
    update();
}

int CHoverIconButton::TextLeft() const
{
    // The icon is drawn from x = 7, so a 16 pixel wide one covers 7 to 22 and the text starts at
    // 26.
    return m_iconIn.isNull() ? kIconIndent : m_iconIn.width() + 10;
}

void CHoverIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRect r = rect();
    if (m_state == kStatePressed) {
        Draw3dRect(p, r, kFrameDark, kPressedLight);
    } else if (m_state == kStateSelected) {
        Draw3dRect(p, r, kFrameDark, kSelectedLight);
        p.fillRect(r.adjusted(1, 1, -1, -1), ColorRefToQColor(m_frameColor));
    }
    if (!m_iconIn.isNull()) {
        r.setLeft(r.left() + kIconIndent);
        p.save();
        // Cuts an oversized icon at the button's right and bottom edges; the restore below lifts
        // the clip again before the text is drawn.
        p.setClipRect(QRect(QPoint(r.left() + 2, r.top() + 1), r.bottomRight()));
        p.drawPixmap(r.left() + 2, r.top() + 1, m_iconIn);
        p.restore();
    }
    // Sets the left edge absolutely, so the indent added for the icon does not count twice.
    r.setLeft(TextLeft());
    const bool red = m_state == kStateHover || m_hoverSelected;
    p.setPen(red ? QColor(255, 0, 0) : palette().color(QPalette::ButtonText));
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

void CHoverIconButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (!IsSelected())
            m_state = kStatePressed;
        update();
    }
    QPushButton::mousePressEvent(event);
}

void CHoverIconButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (!IsSelected())
            m_state = kStateNormal;
        update();
    }
    QPushButton::mouseReleaseEvent(event);
}

void CHoverIconButton::mouseMoveEvent(QMouseEvent* event)
{
    // The base class runs first, so its own pressed tracking is up to date before the look
    // changes.
    QPushButton::mouseMoveEvent(event);
    const bool over = rect().contains(event->position().toPoint());
    if (over && !IsSelected()) {
        if (m_state != kStateHover)
            update();
        // Assigned on each move inside, but the repaint is asked for only on the change into
        // hover.
        m_state = kStateHover;
    } else if (over && !m_hoverSelected) {
        m_hoverSelected = true;
        update();
    } else if (!over && !IsSelected()) {
        m_state = kStateNormal;
        update();
    }
}

void CHoverIconButton::leaveEvent(QEvent* event)
{
    if (!IsSelected()) {
        m_state = kStateNormal;
        update();
    }
    if (m_hoverSelected) {
        m_hoverSelected = false;
        update();
    }
    QPushButton::leaveEvent(event);
}
