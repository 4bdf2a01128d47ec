/*
 * Paints a link-like label entirely by itself; the mouse handlers only change state and ask for a
 * repaint. A move inside the label starts the hover and swaps in the hover colours, and EndHover
 * puts the old ones back. The text is held as GBK bytes, taken from the window text at first use
 * unless SetLabelText came earlier, and converted for measuring and drawing.
 */
#include "HoverLabel.h"

#include "DrawHelpers.h"
#include "GbkText.h"
#include "PictureHelpers.h"
#include "SkinBitmap.h"
#include "SystemColors.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr COLORREF kHoverBlue = MakeColorRef(0, 0, 255);
constexpr COLORREF kSkinTransparent = MakeColorRef(255, 0, 255);
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;

bool IsDoubleByteStart(char c)
{
    // The cast matters where char is signed, since such bytes would then be negative and the test
    // would fail.
    return static_cast<unsigned char>(c) >= 0x80;
}

} // namespace

std::size_t FitGbkPrefix(std::string_view gbk, const QFontMetrics& fm, int limit)
{
    // Advances by whole characters only: for one ASCII letter and one two-byte character it goes
    // 0, 1, 3, and stays at 1 if the second does not fit. A limit of zero or less gives 0.
    std::size_t fitted = 0;
    while (fitted < gbk.size()) {
        // A lead byte at the very end has no partner: it counts alone.
        const std::size_t next = fitted + (IsDoubleByteStart(gbk[fitted]) && fitted + 1 < gbk.size() ? 2 : 1);
        // The whole prefix is measured afresh each time, because the width of a text need not
        // equal the sum of its characters' widths.
        if (fm.horizontalAdvance(GbkToQString(gbk.substr(0, next))) >= limit)
            break;
        fitted = next;
    }
    return fitted;
}

CHoverLabel::CHoverLabel(QWidget* parent)
    : QLabel(parent)
{
    // Without tracking, moves arrive only while a button is held, and the hover starts in
    // mouseMoveEvent.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

CHoverLabel::CHoverLabel(const QString& text, QWidget* parent)
    : CHoverLabel(parent)
{
    setText(text);
}

void CHoverLabel::SetUnderline(bool on, COLORREF colour)
{
    // Asks for no repaint; the hover handlers call update() themselves afterwards.
    m_underline = on;
    m_underlineColor = colour;
}

void CHoverLabel::SetUnderlineOnHover(bool on)
{
    m_underlineOnHover = on;
    if (on) {
        // A permanent underline is put aside while the hover controls the line, and comes back
        // when this mode is switched off.
        m_savedUnderline = m_underline;
        m_underline = false;
    } else {
        m_underline = m_savedUnderline;
    }
}

void CHoverLabel::SetBitmap(UINT id)
{
    const QImage picture = LoadSkinResource(id);
    if (picture.isNull()) {
        m_bmpPicture = QPixmap();
        return;
    }
    // Magenta is the skins' transparent colour: the label's own background shows through it.
    QImage keyed(picture.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and the pixels in the key colour are not drawn, so they
    // must be transparent beforehand.
    keyed.fill(Qt::transparent);
    QPainter p(&keyed);
    DrawTransparentBitmap(p, 0, 0, picture.width(), picture.height(), picture, 0, 0, picture.width(), picture.height(),
                          kSkinTransparent);
    p.end();
    m_bmpPicture = QPixmap::fromImage(keyed);
}

void CHoverLabel::SetLabelText(const char* text)
{
    m_labelText = text ? text : "";
    // Set for a null or empty text too, so that LabelText does not fall back to the window text.
    m_textSet = true;
}

const std::string& CHoverLabel::LabelText()
{
    // The window text is taken once; later changes go through SetLabelText.
    if (!m_textSet) {
        m_labelText = QStringToGbk(text());
        m_textSet = true;
    }
    return m_labelText;
}

const QPixmap* CHoverLabel::StatePicture(bool& stretched) const
{
    stretched = true;
    // Toggled wins over hover, and a state without its own picture falls through to the next
    // choice.
    if (m_toggled && !m_bmpToggled.isNull())
        return &m_bmpToggled;
    if (m_hover && !m_bmpHover.isNull())
        return &m_bmpHover;
    stretched = false;
    return m_bmpPicture.isNull() ? nullptr : &m_bmpPicture;
}

int CHoverLabel::TextStartX() const
{
    const int h = m_border ? height() - 2 : height();
    bool stretched = false;
    const QPixmap* picture = StatePicture(stretched);
    if (!picture || picture->height() == 0)
        return 4;
    // Picture width scaled to the label's inner height, plus a gap of 4: a 32x16 picture in a
    // label 20 high without border puts the text at 20 * 32 / 16 + 4 = 44.
    return h * picture->width() / picture->height() + 4;
}

void CHoverLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    QRect rc = rect();
    if (m_border) {
        p.setPen(ColorRefToQColor(m_borderColor));
        p.setBrush(ColorRefToQColor(m_bkColor));
        // A one-pixel outline drawn by QPainter reaches one pixel beyond the rectangle's width and
        // height, hence the reduction by one.
        p.drawRect(rc.adjusted(0, 0, -1, -1));
        rc.adjust(1, 1, -1, -1);
    }
    // Same precedence as StatePicture: toggled, then hover, then normal. The picture is drawn
    // unscaled from its top-left corner.
    const QPixmap* background = m_toggled && !m_bmpToggledBk.isNull() ? &m_bmpToggledBk
        : m_hover && !m_bmpHoverBk.isNull()                          ? &m_bmpHoverBk
        : !m_bmpNormalBk.isNull()                                    ? &m_bmpNormalBk
                                                                     : nullptr;
    if (background)
        p.drawPixmap(rc.topLeft(), *background, QRect(QPoint(0, 0), rc.size()));

    bool stretched = false;
    if (const QPixmap* picture = StatePicture(stretched)) {
        if (stretched)
            p.drawPixmap(QRect(rc.left(), rc.top(), rc.height() * picture->width() / picture->height(), rc.height()),
                *picture);
        else
            p.drawPixmap(rc.topLeft(), *picture);
    }

    const int x = TextStartX();
    const std::string& text = LabelText();
    const QString whole = GbkToQString(text);
    const QFontMetrics fm(font());
    // Glyphs from a fallback font (Chinese text in a Latin font) make the line taller than the font says.
    const int lineHeight = std::max(fm.height(), fm.boundingRect(QRect(), kTextFlags, whole).height());
    const int top = rc.top() + (rc.height() - lineHeight) / 2;
    if (!text.empty()) {
        p.setPen(ColorRefToQColor(m_textColor));
        const QRect area = RectLTRB(x, top, width(), height());
        if (fm.horizontalAdvance(whole) <= area.width()) {
            p.drawText(area, kTextFlags, whole);
        } else {
            const QString dots = QStringLiteral("...");
            const int dotsWidth = fm.horizontalAdvance(dots);
            // The dots sit at the right edge and the text gets what is left: with 100 pixels of
            // room and dots 12 wide, the prefix must stay narrower than 88.
            p.drawText(RectLTRB(width() - dotsWidth, top, width(), height()), kTextFlags, dots);
            const std::size_t fits = FitGbkPrefix(text, fm, area.width() - dotsWidth);
            p.drawText(RectLTRB(x, top, width() - dotsWidth, height()), kTextFlags,
                GbkToQString(std::string_view(text).substr(0, fits)));
        }
    }
    if (m_underline) {
        const int y = top + lineHeight + 1;
        // An estimate from the byte count, so a two-byte character counts as two average widths.
        // Six bytes at an average of 7 pixels end the line at x + 40, unless the label's inner
        // edge comes first.
        const int end = std::min(x - 2 + static_cast<int>(text.size()) * fm.averageCharWidth(), rc.left() + rc.width());
        DrawGdiLine(p, x - 2, y, end, y, ColorRefToQColor(m_mouseAway ? m_awayColor : m_underlineColor));
    }
}

void CHoverLabel::mouseMoveEvent(QMouseEvent* event)
{
    m_mouseAway = false;
    // While a button is held, Qt keeps sending moves from outside the label, so the position has
    // to be tested.
    const bool inside = rect().contains(event->position().toPoint());
    if (!m_hover && inside) {
        m_hover = true;
        if (m_underlineOnHover)
            SetUnderline(true, kHoverBlue);
        if (m_colorOnHover) {
            // Runs only when a hover begins; saving again during one would store the hover blue as
            // the normal colour.
            m_savedTextColor = m_textColor;
            m_textColor = kHoverBlue;
        }
        update();
    } else if (m_hover && !inside) {
        EndHover();
    }
    QLabel::mouseMoveEvent(event);
}

void CHoverLabel::EndHover()
{
    // Without this test, leaving with no hover active would overwrite the text colour with a saved
    // value that was never taken.
    if (!m_hover)
        return;
    m_hover = false;
    if (m_underlineOnHover)
        SetUnderline(false, 0);
    if (m_colorOnHover)
        m_textColor = m_savedTextColor;
    update();
}

void CHoverLabel::leaveEvent(QEvent* event)
{
    // Leaving ends the hover too: without a mouse capture no move outside the label arrives.
    m_mouseAway = true;
    EndHover();
    // The away flag alone changes the underline colour, so a repaint is needed even when EndHover
    // had nothing to end.
    update();
    QLabel::leaveEvent(event);
}

void CHoverLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Flipped before the signal, so a slot sees the new state in IsToggled. The base handler
        // still runs after the signal, so a slot must not delete the label directly.
        m_toggled = !m_toggled;
        update();
        emit clicked();
    }
    QLabel::mousePressEvent(event);
}

void CHoverLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    // QWidget's default handling passes a double click on to mousePressEvent, so the toggle flips
    // again and clicked follows doubleClicked.
    QLabel::mouseDoubleClickEvent(event);
}
