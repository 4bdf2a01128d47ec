/*
 * Paints and runs a button that can also act as a check box, a menu button or a link. Mouse,
 * focus, enable and click events change a few state flags and ask for a repaint. Pressed() folds
 * those flags into one pressed state, and paintEvent() turns it into frame, background, image,
 * text and focus mark, drawn from back to front. The setters mostly just store what the next paint
 * reads. Of the two subclasses at the end, one replaces the background with gradient faces and the
 * other turns off the rounded mask and the keeping of older bitmaps.
 */
#include "MyButton.h"

#include "BitmapSlider.h"
#include "WindowTable.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <algorithm>

namespace avwizard {

namespace {

QColor Colour(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The alpha of c is lost here, so a colour that goes through Ref() and back through Colour() comes
// out opaque.
COLORREF Ref(const QColor& c)
{
    return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
}

QPixmap GreyCopy(const QPixmap& icon)
{
    // ARGB32 stores one unmultiplied QRgb per pixel, which is what makes the cast of the scan line
    // below valid and lets alpha be copied unchanged.
    QImage image = icon.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // qGray weighs red, green and blue 11:16:5 out of 32, so pure red (255, 0, 0) becomes
            // grey 87.
            const int grey = qGray(line[x]);
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]));
        }
    }
    return QPixmap::fromImage(image);
}

void VerticalGradient(QPainter& p, const QRect& r, const QColor& top, const QColor& bottom)
{
    // Inset rectangles of a small button can be empty: at a height of 8, insets of 4 above and
    // below leave nothing to fill.
    if (r.isEmpty())
        return;
    QLinearGradient gradient(r.topLeft(), r.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    p.fillRect(r, gradient);
}

// A one-pixel three-dimensional frame: raised shows the light edge at the top left.
void Frame3D(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    p.setPen(topLeft);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    // Drawn second, so the bottom-right colour wins at the two corners both colours share, bottom
    // left and top right.
    p.setPen(bottomRight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

} // namespace

CMyButton::CMyButton(const QString& text, QWidget* parent, UINT style) : QPushButton(text, parent)
{
    // The check box style is tested as a bit and wins over the default style: a style of 3 gives a
    // check box that is not a default button.
    m_checkBox = (style & BS_CHECKBOX) != 0;
    m_default = !m_checkBox && (style & 0x0F) == BS_DEFPUSHBUTTON;
    // Inside a dialog Qt would otherwise let the focused button take over as the one Enter
    // presses.
    setAutoDefault(false);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    SetDefaultColors(false);
    // The lambda calls OnClicked() at click time, so an override in a subclass is reached although
    // the connection is made in this constructor.
    connect(this, &QPushButton::clicked, this, [this] { OnClicked(); });
}

int CMyButton::SetFlat(bool flat, bool redraw)
{
    m_flat = flat;
    if (redraw)
        update();
    return BTNST_OK;
}

int CMyButton::SetAlign(int align, bool redraw)
{
    if (align < 0 || align > 2)
        return BTNST_INVALIDALIGN;
    m_align = align;
    if (redraw)
        update();
    return BTNST_OK;
}

int CMyButton::SetCheck(int check, bool redraw)
{
    // A push button ignores the value and still reports BTNST_OK; its pressed look comes from the
    // mouse or an open menu.
    if (m_checkBox) {
        m_checked = check != 0;
        if (redraw)
            update();
    }
    return BTNST_OK;
}

int CMyButton::SetDefaultColors(bool redraw)
{
    const COLORREF face = Ref(QApplication::palette().color(QPalette::Button));
    const COLORREF text = Ref(QApplication::palette().color(QPalette::ButtonText));
    // Even indexes are backgrounds and odd ones foregrounds, so each step of 2 fills one pair:
    // pressed or hovered, at rest, focused.
    for (int i = 0; i < 6; i += 2) {
        m_colors[i] = face;
        m_colors[i + 1] = text;
    }
    if (redraw)
        update();
    return BTNST_OK;
}

int CMyButton::SetColor(int index, COLORREF colour, bool redraw)
{
    if (index < 0 || index > BTNST_COLOR_FG_FOCUS)
        return BTNST_INVALIDINDEX;
    m_colors[index] = colour;
    if (redraw)
        update();
    return BTNST_OK;
}

int CMyButton::GetColor(int index, COLORREF* colour) const
{
    if (index < 0 || index > BTNST_COLOR_FG_FOCUS)
        return BTNST_INVALIDINDEX;
    *colour = m_colors[index];
    return BTNST_OK;
}

int CMyButton::OffsetColor(int index, int offset, bool redraw)
{
    if (index < 0 || index > BTNST_COLOR_FG_FOCUS)
        return BTNST_INVALIDINDEX;
    if (offset < -255 || offset > 255)
        return BTNST_BADPARAM;
    const int components[] = { GetRValue(m_colors[index]), GetGValue(m_colors[index]), GetBValue(m_colors[index]) };
    // The one offset shrinks until every component it moves stays inside 0..255.
    int applied = offset;
    // One shared offset keeps the differences between the components. With (200, 250, 10) and
    // offset 20, green allows just 5, so the result is (205, 255, 15). With (10, 100, 200) and
    // offset -30, red allows just -10, giving (0, 90, 190).
    for (int component : components) {
        if (applied > 0 && component + applied > 255)
            applied = std::max(255 - component, 0);
        if (applied < 0 && component + applied < 0)
            applied = std::min(-component, 0);
    }
    return SetColor(index, RGB(static_cast<BYTE>(components[0] + applied), static_cast<BYTE>(components[1] + applied),
                               static_cast<BYTE>(components[2] + applied)),
                    redraw);
}

int CMyButton::SetAlwaysTrack(bool always)
{
    m_alwaysTrack = always;
    return BTNST_OK;
}

int CMyButton::SetBtnCursor(int shape, bool redraw)
{
    // The old cursor goes before the shape is checked, so a refused shape also leaves the button
    // with the usual cursor.
    unsetCursor();
    if (shape == 0)
        return BTNST_OK;
    if (shape < 0 || shape > Qt::LastCursor)
        return BTNST_INVALIDRESOURCE;
    setCursor(QCursor(static_cast<Qt::CursorShape>(shape)));
    if (redraw)
        update();
    return BTNST_OK;
}

int CMyButton::DrawBorder(bool draw, bool redraw)
{
    m_drawBorder = draw;
    if (redraw)
        update();
    return BTNST_OK;
}

int CMyButton::DrawFlatFocus(bool draw, bool redraw)
{
    m_drawFlatFocus = draw;
    if (redraw)
        update();
    return BTNST_OK;
}

void CMyButton::SetTooltipText(const QString& text, bool activate)
{
    // An empty text changes nothing: the tooltip set earlier stays, and so does its on or off
    // state.
    if (text.isEmpty())
        return;
    setProperty("avwizardTip", text);
    ActivateTooltip(activate);
}

void CMyButton::ActivateTooltip(bool activate)
{
    // The text lives in a property of its own because the Qt tooltip is emptied while switched
    // off; switching it on again copies the text back from here.
    const QString tip = property("avwizardTip").toString();
    if (!tip.isEmpty())
        setToolTip(activate ? tip : QString());
}

void CMyButton::DrawTransparent(bool redraw)
{
    m_transparent = true;
    if (redraw)
        update();
}

void CMyButton::SetURL(const QString& url)
{
    // Keeps at most 259 characters; a longer address is cut without any report to the caller.
    m_url = url.left(259);
}

int CMyButton::SetMenu(QMenu* menu, HWND owner, bool redraw)
{
    // The old menu is deleted before the new one is checked, so a refused empty menu leaves the
    // button with no menu at all. The refused menu is deleted too, since ownership passed with the
    // call.
    delete std::exchange(m_menu, nullptr);
    m_menuOwner = 0;
    if (menu && menu->actions().isEmpty()) {
        delete menu;
        return BTNST_INVALIDRESOURCE;
    }
    m_menu = menu;
    if (m_menu) {
        // Passing the window flags keeps the menu a popup; setParent() with the parent alone would
        // reset them and embed it in the button. As a child, it is also deleted with the button.
        m_menu->setParent(this, m_menu->windowFlags());
        m_menuOwner = owner;
    }
    if (redraw)
        update();
    return BTNST_OK;
}

int CMyButton::SetIcon(const QPixmap& hover, const QPixmap& normal)
{
    // Bitmaps may outlive a new icon, but DrawImage() prefers icons, so they stay hidden while a
    // hover icon is set.
    if (!m_keepBitmapsOnSetIcon || hover.isNull()) {
        m_hoverBitmap = QImage();
        m_normalBitmap = QImage();
    }
    m_hoverIcon = hover;
    m_normalIcon = hover.isNull() ? QPixmap() : normal;
    update();
    return hover.isNull() ? BTNST_INVALIDRESOURCE : BTNST_OK;
}

int CMyButton::SetIconGreyed(const QPixmap& hover)
{
    return SetIcon(hover, hover.isNull() ? QPixmap() : GreyCopy(hover));
}

int CMyButton::SetBitmaps(const QImage& hover, COLORREF hoverKey, const QImage& normal, COLORREF normalKey)
{
    // Icons and bitmaps replace each other: icons must go here, or DrawImage() would keep showing
    // them instead of the new pictures. This happens before the null check, so a failing call
    // leaves no image.
    m_hoverIcon = QPixmap();
    m_normalIcon = QPixmap();
    m_hoverBitmap = QImage();
    m_normalBitmap = QImage();
    if (hover.isNull())
        return BTNST_INVALIDRESOURCE;
    // With kKeyFromPixel as the key, the picture's top-left pixel supplies the transparent colour;
    // another key is used as given.
    m_hoverBitmap = MaskedBitmap(hover, hoverKey, 0, 0);
    if (!normal.isNull())
        m_normalBitmap = MaskedBitmap(normal, normalKey, 0, 0);
    update();
    return BTNST_OK;
}

bool CMyButton::Pressed() const
{
    // A checked check box counts as pressed for as long as it is checked, and a push button while
    // its menu is open, even though the mouse button is up by then.
    return isDown() || (m_checkBox && m_checked) || (!m_checkBox && m_menuOpen);
}

void CMyButton::OnClicked()
{
    setFocus(Qt::MouseFocusReason);
    // A check box toggles and stops here, so it opens neither a menu nor an address. For a push
    // button the menu comes before the address.
    if (m_checkBox) {
        m_checked = !m_checked;
        update();
        return;
    }
    if (m_menu) {
        m_menuOpen = true;
        // repaint() draws at once, so the pressed look is on screen before exec() blocks in the
        // menu's own event loop. update() would only queue the paint.
        repaint();
        const QAction* chosen = m_menu->exec(mapToGlobal(rect().bottomLeft()));
        m_menuOpen = false;
        update();
        // No action is returned when the menu is closed without a choice, and then nothing is
        // posted.
        if (chosen)
            PostMessage(m_menuOwner, WM_COMMAND, static_cast<WPARAM>(chosen->data().toInt()), 0);
        return;
    }
    if (!m_url.isEmpty())
        QDesktopServices::openUrl(QUrl(m_url));
}

void CMyButton::EndHover()
{
    if (!m_hover)
        return;
    m_hover = false;
    update();
}

void CMyButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    // Hover is tracked for flat buttons only. With m_alwaysTrack off, the application must also
    // have an active window.
    if (!m_flat || !isEnabled() || (!m_alwaysTrack && !QApplication::activeWindow()))
        return;
    // A drag that enters with the left button held does not light up the button.
    if (QApplication::mouseButtons() & Qt::LeftButton)
        return;
    m_hover = true;
    update();
}

void CMyButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    EndHover();
}

void CMyButton::focusOutEvent(QFocusEvent* event)
{
    QPushButton::focusOutEvent(event);
    EndHover();
}

void CMyButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    // Disabling the button or switching windows can happen with the mouse still over it, so hover
    // is ended here without waiting for a leave event.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::ActivationChange)
        EndHover();
}

void CMyButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    if (!m_roundRegion)
        return;
    // The mask follows the size, so it is rebuilt on each resize; the pixels outside the rounded
    // corners are neither drawn nor clickable.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 2.5, 2.5);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void CMyButton::OnDrawBackground(QPainter& p, const QRect& r)
{
    COLORREF colour = m_colors[BTNST_COLOR_BK_OUT];
    // Hover and pressed come before focus, so the focus colour shows only on a focused button that
    // is otherwise at rest.
    if (m_hover || Pressed())
        colour = m_colors[BTNST_COLOR_BK_IN];
    else if (Focused())
        colour = m_colors[BTNST_COLOR_BK_FOCUS];
    p.fillRect(r, Colour(colour));
}

void CMyButton::OnDrawBorder(QPainter& p, const QRect& r)
{
    const QPalette& pal = palette();
    if (Pressed())
        Frame3D(p, r.adjusted(0, 0, -1, -1), pal.color(QPalette::Dark), pal.color(QPalette::Light));
    else
        Frame3D(p, r.adjusted(0, 0, -1, -1), pal.color(QPalette::Light), pal.color(QPalette::Dark));
}

void CMyButton::DrawImage(QPainter& p, QRect& text, bool hasText)
{
    // The normal picture is for the resting state. A hovered check box keeps it, and changes
    // picture only when pressed or checked.
    const bool useNormal = !Pressed() && !(!m_checkBox && m_hover);
    const bool icons = !m_hoverIcon.isNull();
    QImage picture;
    if (icons)
        picture = (useNormal && !m_normalIcon.isNull() ? m_normalIcon : m_hoverIcon).toImage();
    else if (!m_hoverBitmap.isNull())
        picture = useNormal && !m_normalBitmap.isNull() ? m_normalBitmap : m_hoverBitmap;
    if (picture.isNull())
        return;
    const QRect r = rect();
    QPoint at;
    // The picture takes its space from the text. For an 84 x 26 button and a 16 x 16 picture,
    // alignment 0 puts it at (3, 5) and starts the text at x 22; alignment 1 starts the text at y
    // 19; alignment 2 puts it at x 65 and ends the text at x 64.
    if (!hasText) {
        at = QPoint((r.width() - picture.width()) / 2, (r.height() - picture.height()) / 2);
    } else if (m_align == 1) {
        at = QPoint((r.width() - picture.width()) / 2, 3);
        text.setTop(at.y() + picture.height());
    } else if (m_align == 2) {
        at = QPoint(r.width() - 3 - picture.width(), (r.height() - picture.height()) / 2);
        text.setRight(text.right() - picture.width() - 3);
    } else {
        at = QPoint(3, (r.height() - picture.height()) / 2);
        text.setLeft(at.x() + picture.width() + 3);
    }
    // Moves with the text in DrawText(), which uses the same condition; a check box stays still,
    // as it may remain pressed for long.
    if (Pressed() && !m_checkBox)
        at += QPoint(1, 1);
    if (!isEnabled() && (icons || m_greyDisabled))
        picture = GreyCopy(QPixmap::fromImage(picture)).toImage();
    p.drawImage(at, picture);
}

void CMyButton::DrawText(QPainter& p, const QRect& area)
{
    QRect r = area;
    if (Pressed() && !m_checkBox)
        r.translate(1, 1);
    // "(&R)" underlines its letter, as the button's shortcut.
    const int flags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
    if (!isEnabled()) {
        // The light copy, one pixel down and right, lies under the dark one and gives disabled
        // text its engraved look.
        p.setPen(palette().color(QPalette::Light));
        p.drawText(r.translated(1, 1), flags, text());
        p.setPen(palette().color(QPalette::Dark));
        p.drawText(r, flags, text());
        return;
    }
    const bool in = m_hover || Pressed();
    p.setPen(Colour(m_colors[in ? BTNST_COLOR_FG_IN : BTNST_COLOR_FG_OUT]));
    p.drawText(r, flags, text());
}

void CMyButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRect r = rect();
    const bool pressed = Pressed();
    const bool focusedOrDefault = Focused() || m_default;
    if (!m_flat && focusedOrDefault && !m_noDefaultFrame) {
        p.setPen(Qt::black);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        // The remaining frames and the background move inside the black frame, which they would
        // otherwise paint over.
        r.adjust(1, 1, -1, -1);
    }
    if (!m_transparent)
        OnDrawBackground(p, r);
    const QPalette& pal = palette();
    if (pressed) {
        if (!m_flat) {
            p.setPen(pal.color(QPalette::Dark));
            p.drawRect(r.adjusted(0, 0, -1, -1));
        } else if (m_drawBorder) {
            OnDrawBorder(p, r);
        }
    } else if (!m_flat) {
        Frame3D(p, r.adjusted(0, 0, -1, -1), pal.color(QPalette::Light), pal.color(QPalette::Shadow));
        Frame3D(p, r.adjusted(1, 1, -2, -2), pal.color(QPalette::Midlight), pal.color(QPalette::Dark));
    } else if (m_hover && m_drawBorder) {
        OnDrawBorder(p, r);
    }
    // Starts from the full button, not from r, so the default frame does not shift the content.
    // DrawImage() must run before DrawText() because it shrinks this rectangle.
    QRect textRect = rect();
    DrawImage(p, textRect, !text().isEmpty());
    if (!text().isEmpty())
        DrawText(p, textRect);
    if (Focused() && (!m_flat || m_drawFlatFocus)) {
        p.setPen(QPen(pal.color(QPalette::WindowText), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(3, 3, -4, -4));
    }
}

ThemedButton::ThemedButton(const QString& text, QWidget* parent) : CMyButton(text, parent)
{
    // Matters once SetFlat(false) is called; a flat button gets no black frame anyway.
    m_noDefaultFrame = true;
}

void ThemedButton::OnDrawBackground(QPainter& p, const QRect& r)
{
    struct Face {
        QColor a, b, c, d;
    };
    const bool disabled = !isEnabled();
    Face face{ QColor(255, 255, 255), QColor(226, 223, 214), QColor(252, 252, 251), QColor(236, 235, 230) };
    bool normal = true;
    // The tests run from weakest to strongest and later ones overwrite earlier ones: focus or
    // default, hover, pressed, disabled. Focus and hover change just a and b, the outer gradient.
    if (Focused() || GetDefault()) {
        face.a = QColor(206, 231, 255), face.b = QColor(105, 130, 238), normal = false;
    }
    if (IsHovered()) {
        face.a = QColor(255, 240, 207), face.b = QColor(229, 151, 0), normal = false;
    }
    if (Pressed()) {
        face = { QColor(209, 204, 193), QColor(242, 241, 238), QColor(229, 228, 221), QColor(226, 226, 218) };
        normal = false;
    }
    if (disabled) {
        const QColor flat(245, 244, 234);
        face = { flat, flat, flat, flat };
        normal = false;
    }
    if (!disabled) {
        p.setPen(QColor(226, 222, 203));
        p.drawLine(r.left(), r.top() + 1, r.left(), r.bottom() - 1);
        p.setPen(QColor(248, 247, 242));
        p.drawLine(r.left() + 2, r.bottom(), r.right(), r.bottom());
        VerticalGradient(p, QRect(QPoint(r.left() + 1, r.top()), QPoint(r.right(), r.bottom() - 1)),
                         QColor(220, 214, 194), QColor(245, 244, 235));
    }
    // The outer gradient is inset by 2 and the inner one by 4, so in the focused and hovered
    // states a and b remain visible as a coloured ring two pixels wide.
    VerticalGradient(p, r.adjusted(2, 2, -2, -2), face.a, face.b);
    VerticalGradient(p, r.adjusted(normal ? 2 : 4, 4, -4, -4), face.c, face.d);
    if (Focused()) {
        // Drawn here because paintEvent() skips its own focus mark for a flat button unless
        // DrawFlatFocus() turned it on.
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawRect(r.adjusted(3, 3, -4, -4));
    }
    const QRectF outline = QRectF(r.adjusted(1, 1, -2, -2));
    p.setBrush(Qt::NoBrush);
    p.setPen(disabled ? QColor(216, 213, 199) : QColor(122, 149, 168));
    p.drawRoundedRect(outline, 2, 2);
    p.setPen(disabled ? QColor(201, 199, 186) : QColor(0, 60, 116));
    p.drawRoundedRect(outline, 3, 3);
}

IconButton::IconButton(const QString& text, QWidget* parent, UINT style) : CMyButton(text, parent, style)
{
    // Set after the base constructor has run; from here on resizeEvent() leaves the button
    // rectangular, and clearMask() removes any mask already present.
    m_roundRegion = false;
    m_keepBitmapsOnSetIcon = false;
    clearMask();
}

} // namespace avwizard
