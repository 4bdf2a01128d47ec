/*
 * Paints push buttons with an icon or bitmap, a title and hover, pressed and check-box looks; a
 * derived class swaps the face for gradients. A paint event runs DrawItem, which first stores the
 * pressed, focused and disabled state in members that the drawing steps read, so those steps
 * depend on being called from it. The image step shrinks the caption rectangle that the title step
 * then uses. A click ends in OnClicked, which toggles the check, opens the menu or opens the URL.
 */
#include "MyButton.h"

#include "DrawHelpers.h"
#include "MemoryDC.h"
#include "PictureHelpers.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

namespace {

constexpr int kMaxUrlChars = 259;

// Joins two crossing bars and four corner ellipses into one shape. With an ellipse of 5 the radius
// is 2, so the bars leave out a 2 by 2 square at each corner and the ellipses round it. A size of
// zero or less gives an empty region.
QRegion RoundedRegion(int w, int h, int ellipse)
{
    if (w <= 0 || h <= 0)
        return {};
    const int r = ellipse / 2;
    QRegion region(r, 0, std::max(0, w - 2 * r), h);
    region += QRegion(0, r, w, std::max(0, h - 2 * r));
    region += QRegion(0, 0, ellipse, ellipse, QRegion::Ellipse);
    region += QRegion(w - ellipse, 0, ellipse, ellipse, QRegion::Ellipse);
    region += QRegion(0, h - ellipse, ellipse, ellipse, QRegion::Ellipse);
    region += QRegion(w - ellipse, h - ellipse, ellipse, ellipse, QRegion::Ellipse);
    return region;
}

// Negative when the image is larger than its space: 16 in 10 gives -3, so it sticks out equally on
// both sides.
int Centred(int extent, int size)
{
    return (extent - size) / 2;
}

} // namespace

CMyButton::CMyButton(QWidget* parent)
    : CFlatButton(QString(), parent)
{
    Init();
}

CMyButton::CMyButton(const QString& text, QWidget* parent)
    : CFlatButton(text, parent)
{
    Init();
}

CMyButton::~CMyButton() = default;

void CMyButton::Init()
{
    SetDefaultColors(false);
    // Connected during construction, so OnClicked runs before handlers an owner connects later;
    // those already see the new check state.
    connect(this, &QAbstractButton::clicked, this, &CMyButton::OnClicked);
}

void CMyButton::SetIcon(const QPixmap& in, const QPixmap& out)
{
    m_in.icon = in;
    // DrawItem looks at the first icon to decide whether there is one, so clearing it drops the
    // second as well.
    m_out.icon = in.isNull() ? QPixmap() : out;
    update();
}

void CMyButton::SetIconGreyOut(const QPixmap& in)
{
    SetIcon(in, GreyIcon(in));
}

void CMyButton::SetBitmaps(const QImage& in, COLORREF inKey, const QImage& out, COLORREF outKey)
{
    m_in.bitmap = in;
    m_in.key = inKey;
    m_out.bitmap = out;
    m_out.key = outKey;
    update();
}

void CMyButton::SetCheck(bool checked, bool repaint)
{
    // Outside check-box mode the call is ignored, and m_checked keeps its value.
    if (!m_checkBoxMode)
        return;
    m_checked = checked;
    if (repaint)
        update();
}

void CMyButton::SetDefaultColors(bool repaint)
{
    // Reads the application's palette for this kind of widget, so a palette set on the button
    // itself does not change these colours.
    const QPalette pal = QApplication::palette(this);
    const COLORREF face = QColorToColorRef(pal.color(QPalette::Button));
    const COLORREF text = QColorToColorRef(pal.color(QPalette::ButtonText));
    m_colors[kBkColorIn] = m_colors[kBkColorOut] = m_colors[kBkColorFocus] = face;
    m_colors[kFgColorIn] = m_colors[kFgColorOut] = m_colors[kFgColorFocus] = text;
    if (repaint)
        update();
}

void CMyButton::SetColor(ColorIndex index, COLORREF colour, bool repaint)
{
    if (index < 0 || index >= kColorCount)
        return;
    m_colors[index] = colour;
    if (repaint)
        update();
}

void CMyButton::SetTooltipText(const QString& text, bool activate)
{
    // The text is remembered even when the tooltip is switched off.
    m_tooltip = text;
    setToolTip(activate ? text : QString());
}

void CMyButton::SetURL(const QString& url)
{
    // A longer address is cut at the limit, not refused.
    m_url = url.left(kMaxUrlChars);
}

void CMyButton::SetMenu(QMenu* menu)
{
    m_menu = menu;
}

QPixmap CMyButton::GreyIcon(const QPixmap& icon)
{
    if (icon.isNull())
        return {};
    // This format holds unpremultiplied channels in four bytes a pixel, so a scan line can be read
    // as QRgb and the weights work on the real colours.
    QImage image = icon.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            if ((c & RGB_MASK) == 0)
                continue;
            // Weighted brightness, cut to a whole number: pure red gives 0.299 * 255 = 76. The
            // alpha value is carried over, so soft edges stay soft.
            const int g = static_cast<int>(0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c));
            line[x] = qRgba(g, g, g, qAlpha(c));
        }
    }
    return QPixmap::fromImage(image);
}

bool CMyButton::IsPressed() const
{
    // A checked box keeps the pressed look after release; a menu button keeps it while its menu is
    // open.
    if (m_checkBoxMode)
        return isDown() || m_checked;
    return isDown() || m_menuShown;
}

void CMyButton::OnClicked()
{
    setFocus(Qt::MouseFocusReason);
    // The three uses exclude each other in this order: check box, then menu, then URL. A URL set
    // on a button with a menu is therefore not opened.
    if (m_checkBoxMode) {
        m_checked = !m_checked;
        update();
        return;
    }
    if (m_menu) {
        // exec() blocks until the menu closes, and the repaint requested here happens in its event
        // loop, so the flag must be set first.
        m_menuShown = true;
        update();
        QAction* chosen = m_menu->exec(mapToGlobal(rect().bottomLeft()));
        m_menuShown = false;
        update();
        // Dismissing the menu gives no action and no signal. An action whose data is not a number
        // reports command 0.
        if (chosen)
            emit MenuCommand(chosen->data().toInt());
        return;
    }
    if (!m_url.isEmpty())
        QDesktopServices::openUrl(QUrl::fromUserInput(m_url));
}

void CMyButton::TrackHover(const QPoint& pos)
{
    const bool leftHeld = QGuiApplication::mouseButtons() & Qt::LeftButton;
    // A drag that arrives with the left button already down must not light up the button. One that
    // began while it was lit is still followed, so leaving ends the hover.
    if (leftHeld && !m_mouseOver)
        return;
    if (!m_flat)
        return;
    // Without m_alwaysTrack, hover needs an active window of this program.
    const bool inside = rect().contains(pos) && (m_alwaysTrack || QApplication::activeWindow());
    if (inside && !m_mouseOver) {
        m_mouseOver = true;
        update();
    } else if (!inside) {
        CancelHover();
    }
}

void CMyButton::mouseMoveEvent(QMouseEvent* event)
{
    CFlatButton::mouseMoveEvent(event);
    if ((event->buttons() & Qt::LeftButton) && !m_mouseOver)
        return;
    TrackHover(event->position().toPoint());
}

void CMyButton::enterEvent(QEnterEvent* event)
{
    CFlatButton::enterEvent(event);
    TrackHover(event->position().toPoint());
}

void CMyButton::resizeEvent(QResizeEvent* event)
{
    CFlatButton::resizeEvent(event);
    // The mask depends on the size, so it is rebuilt at each resize. At zero size the region is
    // empty and the former mask stays.
    const QRegion region = RoundedRegion(width(), height(), 5);
    if (!region.isEmpty())
        setMask(region);
}

void CMyButton::OnDrawBackground(QPainter& p, const QRect& r)
{
    p.fillRect(r, BackgroundColor());
}

void CMyButton::OnDrawBorder(QPainter& p, const QRect& r)
{
    const QPalette& pal = palette();
    // Swapping light and dark when pressed makes the same four lines look sunken.
    const QColor topLeft = m_pressed ? pal.color(QPalette::Dark) : pal.color(QPalette::Light);
    const QColor bottomRight = m_pressed ? pal.color(QPalette::Light) : pal.color(QPalette::Dark);
    // The top and left lines stop one pixel short, which leaves the top-right and bottom-left
    // corners to the other colour. In a box 20 wide the top line covers 0 to 18 and the right line
    // sits at 19.
    p.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), topLeft);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), topLeft);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
}

// Places the image and also cuts its space out of caption, which the caller goes on to use for the
// title. Without a title the caption is left alone.
QRect CMyButton::ImageRect(const QSize& image, bool hasTitle, bool pressed, QRect& caption) const
{
    const QRect item = rect();
    const int w = image.width();
    const int h = image.height();
    QRect r(item.left(), item.top(), w, h);
    switch (m_align) {
    case kAlignHoriz:
        if (!hasTitle) {
            r.moveLeft(item.left() + Centred(item.width(), w));
        } else {
            // In a button 100 by 30 a 16 by 16 image lands at x 3, y 7, and the caption then
            // starts at 19.
            r.moveLeft(item.left() + 3);
            caption.setLeft(caption.left() + w + 3);
        }
        r.moveTop(item.top() + Centred(item.height(), h));
        break;
    case kAlignVert:
        r.moveLeft(item.left() + Centred(item.width(), w));
        if (hasTitle) {
            r.moveTop(3);
            caption.setTop(caption.top() + h);
        } else {
            r.moveTop(item.top() + Centred(item.height(), h));
        }
        break;
    case kAlignHorizRight:
        if (!hasTitle) {
            r.moveLeft(item.left() + Centred(item.width(), w));
        } else {
            // The old edges are read before setLeft moves one of them. With the same button and
            // image the caption is 100 - 3 - 16 - 3 = 78 wide from x 3, and the image starts at
            // 81.
            const int oldLeft = caption.left();
            const int oldRight = caption.left() + caption.width();
            caption.setLeft(3);
            caption.setWidth(oldRight - oldLeft - 3 - w - 3);
            r.moveLeft(item.width() - w - 3);
            r.moveTop(item.top() + Centred(item.height(), h));
        }
        break;
    }
    // DrawTitle shifts by the same pixel, so image and title move together when pressed. Check
    // boxes stay still.
    if (pressed && !m_checkBoxMode)
        r.translate(1, 1);
    return r;
}

const CMyButton::ImageEntry& CMyButton::CurrentImage(bool isIcon) const
{
    // In check-box mode hovering does not switch the image; just the pressed or checked state
    // does.
    const bool inLook = m_pressed || (!m_checkBoxMode && m_mouseOver);
    if (inLook)
        return m_in;
    // Without a second image the first serves for both looks.
    const bool hasOut = isIcon ? !m_out.icon.isNull() : !m_out.bitmap.isNull();
    return hasOut ? m_out : m_in;
}

void CMyButton::DrawTheIcon(QPainter& p, bool hasTitle, QRect& caption)
{
    const QPixmap& icon = CurrentImage(true).icon;
    const QRect r = ImageRect(icon.size(), hasTitle, m_pressed, caption);
    DrawStateIcon(p, r.topLeft(), icon, m_disabled);
}

void CMyButton::DrawStateIcon(QPainter& p, const QPoint& at, const QPixmap& icon, bool disabled)
{
    if (!disabled) {
        p.drawPixmap(at, icon);
        return;
    }
    p.save();
    p.setOpacity(0.5);
    p.drawPixmap(at, GreyIcon(icon));
    p.restore();
}

void CMyButton::DrawTheBitmap(QPainter& p, bool hasTitle, QRect& caption)
{
    const ImageEntry& entry = CurrentImage(false);
    const QImage& bitmap = entry.bitmap;
    const QRect r = ImageRect(bitmap.size(), hasTitle, m_pressed, caption);
    // With m_showDisabledBitmap off, a disabled button shows its bitmap in normal colours.
    if (!m_disabled || !m_showDisabledBitmap) {
        DrawTransparentBitmap(p, r.x(), r.y(), r.width(), r.height(), bitmap, 0, 0, bitmap.width(),
            bitmap.height(), entry.key);
        return;
    }
    const QImage grey = GreyIcon(QPixmap::fromImage(bitmap)).toImage();
    p.save();
    p.setOpacity(0.5);
    DrawTransparentBitmap(p, r.x(), r.y(), r.width(), r.height(), grey, 0, 0, grey.width(), grey.height(),
        entry.key);
    p.restore();
}

void CMyButton::DrawTitle(QPainter& p, QRect caption)
{
    if (m_pressed && !m_checkBoxMode)
        caption.translate(1, 1);
    DrawCentredTitle(p, caption, text(), m_disabled,
        ColorRefToQColor(m_mouseOver || m_pressed ? m_colors[kFgColorIn] : m_colors[kFgColorOut]));
}

void CMyButton::DrawCentredTitle(QPainter& p, const QRect& caption, const QString& title, bool disabled,
    const QColor& colour)
{
    // "登录(&S)" shows as 登录(S) with the S underlined; the button's Alt+S comes with its text.
    const int flags = Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic;
    // Measured with the same flags as the drawing, so line breaks agree. Since the text is drawn
    // from the top, the offset centres it: a 14-pixel text in a 30-pixel caption starts 8 pixels
    // down.
    const QRect measured = p.fontMetrics().boundingRect(caption, flags, title);
    const QRect c(caption.left() + (caption.width() - measured.width()) / 2,
        caption.top() + (caption.height() - measured.height()) / 2, measured.width(), measured.height());
    // A light copy one pixel down and right under the dark text gives the engraved look; colour is
    // ignored here.
    if (disabled) {
        p.setPen(QApplication::palette().color(QPalette::Light));
        p.drawText(c.translated(1, 1), flags, title);
        p.setPen(QApplication::palette().color(QPalette::Dark));
        p.drawText(c, flags, title);
        return;
    }
    p.setPen(colour);
    p.drawText(c, flags, title);
}

void CMyButton::DrawItem(QPainter& p)
{
    // These three must be set before any drawing step, because CurrentImage, OnDrawBorder,
    // DrawTitle and the themed face read them.
    m_pressed = IsPressed();
    m_focused = hasFocus();
    m_disabled = !isEnabled();
    QRect r = rect();
    const QPalette& pal = palette();

    if (!m_flat && !m_noFocusFrame && (m_focused || m_default)) {
        p.save();
        p.setPen(Qt::black);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.restore();
        // Shrinks the area so that the background and edges drawn below stay inside the black
        // frame.
        r.adjust(1, 1, -1, -1);
    }
    if (!m_transparent)
        OnDrawBackground(p, r);

    if (m_pressed) {
        if (m_flat && m_drawBorder)
            OnDrawBorder(p, r);
        else if (!m_flat) {
            p.save();
            p.setPen(pal.color(QPalette::Dark));
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.restore();
        }
    } else if (m_flat) {
        if (m_mouseOver && m_drawBorder)
            OnDrawBorder(p, r);
    } else {
        const int l = r.left();
        const int t = r.top();
        const int rt = r.left() + r.width();
        const int b = r.top() + r.height();
        // Light and Midlight form the outer and inner edge at the top and left, Shadow and Dark at
        // the bottom and right. The dark pair comes last.
        DrawGdiLine(p, l, b - 1, l, t, pal.color(QPalette::Light));
        DrawGdiLine(p, l, t, rt, t, pal.color(QPalette::Light));
        DrawGdiLine(p, l + 1, b - 1, l + 1, t + 1, pal.color(QPalette::Midlight));
        DrawGdiLine(p, l + 1, t + 1, rt, t + 1, pal.color(QPalette::Midlight));
        DrawGdiLine(p, l, b - 1, rt - 1, b - 1, pal.color(QPalette::Shadow));
        DrawGdiLine(p, rt - 1, b - 1, rt - 1, t - 1, pal.color(QPalette::Shadow));
        DrawGdiLine(p, l + 1, b - 2, rt - 2, b - 2, pal.color(QPalette::Dark));
        DrawGdiLine(p, rt - 2, b - 2, rt - 2, t, pal.color(QPalette::Dark));
    }

    const bool hasTitle = !text().isEmpty();
    // Starts from the full button and not from r, so the title does not jump when the focus frame
    // appears.
    QRect caption = rect();
    // An icon takes precedence over a bitmap. This step has to precede DrawTitle because it
    // narrows the caption.
    if (!m_in.icon.isNull())
        DrawTheIcon(p, hasTitle, caption);
    else if (!m_in.bitmap.isNull())
        DrawTheBitmap(p, hasTitle, caption);
    if (hasTitle)
        DrawTitle(p, caption);

    if (m_focused && (!m_flat || m_drawFlatFocus))
        DrawFocusRect(p, r.adjusted(3, 3, -3, -3));
}

void CMyButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    DrawItem(p);
}

CThemedButton::CThemedButton(QWidget* parent)
    : CMyButton(parent)
{
    // Focus shows in the ring colours of the face instead, so DrawItem must not draw its black
    // frame and shrink the area.
    m_noFocusFrame = true;
}

CThemedButton::CThemedButton(const QString& text, QWidget* parent)
    : CMyButton(text, parent)
{
    m_noFocusFrame = true;
}

// Later tests override earlier ones: disabled beats pressed, pressed beats hover, hover beats
// focus. Focus and hover change the ring and its left inset but keep the inner colours; pressed
// and disabled replace the whole face.
CThemedButton::FaceColors CThemedButton::FaceFor(bool focusedOrDefault, bool hover, bool pressed, bool disabled)
{
    FaceColors face{QColor(255, 255, 255), QColor(226, 223, 214), QColor(252, 252, 251), QColor(236, 235, 230), 2};
    if (focusedOrDefault) {
        face.ringTop = QColor(206, 231, 255);
        face.ringBottom = QColor(105, 130, 238);
        face.innerLeftInset = 4;
    }
    if (hover) {
        face.ringTop = QColor(255, 240, 207);
        face.ringBottom = QColor(229, 151, 0);
        face.innerLeftInset = 4;
    }
    if (pressed) {
        face = {QColor(209, 204, 193), QColor(242, 241, 238), QColor(229, 228, 221), QColor(226, 226, 218), 4};
    }
    if (disabled) {
        const QColor flat(245, 244, 234);
        face = {flat, flat, flat, flat, 4};
    }
    return face;
}

void CThemedButton::OnDrawBackground(QPainter& target, const QRect& r)
{
    CMemoryDC mem(target);
    if (!mem.painter().isActive())
        return;
    QPainter& p = mem.painter();
    const int l = r.left();
    const int t = r.top();
    const int rt = r.left() + r.width();
    const int b = r.top() + r.height();

    if (!m_disabled) {
        DrawGdiLine(p, l, t + 1, l, b - 1, QColor(226, 222, 203));
        DrawGdiLine(p, l + 2, b - 1, rt - 1, b - 1, QColor(248, 247, 242));
        FillGradientRows(p, QRect(l + 1, t, rt - l - 1, b - 1 - t), QColor(220, 214, 194), QColor(245, 244, 235));
    }
    const FaceColors face = FaceFor(m_focused || m_default, m_mouseOver, m_pressed, m_disabled);
    // The ring is filled as a solid block and the inner face is laid over it. For 100 by 30 the
    // ring spans x 2 to 97; an inset of 4 puts the inner face at 4 to 95, while an inset of 2
    // hides the ring's left side.
    FillGradientRows(p, QRect(l + 2, t + 2, rt - l - 4, b - t - 4), face.ringTop, face.ringBottom);
    const int innerLeft = l + face.innerLeftInset;
    FillGradientRows(p, QRect(innerLeft, t + 4, rt - 4 - innerLeft, b - t - 8), face.innerTop, face.innerBottom);
    if (m_focused)
        DrawFocusRect(p, QRect(l + 3, t + 3, rt - l - 6, b - t - 6));

    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    // The outline reaches one pixel past this width: 97 from x 1 ends at 98 in a button 100 wide.
    const QRect outline(l + 1, t + 1, rt - l - 3, b - t - 3);
    p.setPen(m_disabled ? QColor(216, 213, 199) : QColor(122, 149, 168));
    p.drawRoundedRect(outline, 2, 2);
    p.setPen(m_disabled ? QColor(201, 199, 186) : QColor(0, 60, 116));
    // Lies on the same rectangle as the paler outline, so it covers the straight sides; the paler
    // one remains just at the corners, where the radii differ.
    p.drawRoundedRect(outline, 3, 3);
    // The top-right corner pixel keeps what lies under the button.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(QRect(rt - 1, t, 1, 1), Qt::transparent);
    p.restore();
}

// Left empty because OnDrawBackground already paints the outline; the base class's border for
// hover and pressed would go over it.
void CThemedButton::OnDrawBorder(QPainter&, const QRect&)
{
}
