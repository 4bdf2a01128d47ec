/*
 * Draws a push button from up to five pictures and can cut its window to the outline of a mask.
 * Both load functions fill a Pictures set and pass it to Apply, which stores it with the drawing
 * options and derives the region. Painting picks a look from the enabled, down, hover and lit
 * states, then goes through DrawFace and DrawImage. The mouse handlers maintain the hover and
 * press flags that painting relies on, while hitButton applies the same outline to clicks.
 */
#include "BitmapRgnButton.h"

#include "ColorTip.h"
#include "DrawHelpers.h"
#include "ProgramFolder.h"
#include "SkinBitmap.h"
#include "SystemColors.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr COLORREF kTipColor = MakeColorRef(231, 236, 247);
constexpr COLORREF kMaskTransparent = MakeColorRef(255, 255, 255);

// An id of 0 means no picture and stays silent; an unreadable picture with another id is logged.
QImage ReadSkinPicture(UINT id)
{
    if (id == 0)
        return {};
    QImage image = LoadSkinResource(id);
    if (image.isNull())
        qWarning("picture button: skin picture %u cannot be read", id);
    return image;
}

QImage ReadPictureFile(const QString& path)
{
    if (path.isEmpty())
        return {};
    return LoadToolbarIcon(ResolveProgramPath(path));
}

// Logging stays in this wrapper because Image repeats the plain read during painting, where a
// missing file would otherwise be logged at every repaint.
QImage ReadLoggedPictureFile(const QString& path)
{
    QImage image = ReadPictureFile(path);
    if (!path.isEmpty() && image.isNull())
        qWarning("picture button: picture file %s cannot be read", qUtf8Printable(path));
    return image;
}

// The alpha byte is dropped, so comparisons with the key colour look at red, green and blue only.
QRgb RgbOf(COLORREF colour)
{
    return ColorRefToQColor(colour).rgb() & RGB_MASK;
}

// The image where the mask is not white, nothing elsewhere; both are taken as they come (already scaled).
QImage MaskedImage(const QImage& image, const QImage& mask, const QSize& size)
{
    QImage out(size, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    const QImage src = image.convertToFormat(QImage::Format_RGB32);
    const QImage shape = mask.convertToFormat(QImage::Format_RGB32);
    const QRgb white = RgbOf(kMaskTransparent);
    // The smallest of the three sizes bounds the loops, so no row is read or written past its end.
    // Whatever lies outside stays transparent.
    const int w = std::min({size.width(), src.width(), shape.width()});
    const int h = std::min({size.height(), src.height(), shape.height()});
    for (int y = 0; y < h; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        const auto* cut = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // RGB32 leaves the top byte without meaning, so it is set to full alpha for the ARGB
            // output.
            if ((cut[x] & RGB_MASK) != white)
                to[x] = from[x] | 0xFF000000u;
        }
    }
    return out;
}

} // namespace

// Each row is cut into runs of non-key pixels, one pixel high. With key K and shape S, the row K S
// S K S gives a run at x 1 of width 2 and one at x 4 of width 1.
QRegion BitmapToRegion(const QImage& mask, COLORREF transparent)
{
    if (mask.isNull())
        return {};
    const QImage rows = mask.convertToFormat(QImage::Format_RGB32);
    const QRgb key = RgbOf(transparent);
    QRegion region;
    QList<QRect> runs;
    for (int y = 0; y < rows.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rows.constScanLine(y));
        runs.clear();
        int x = 0;
        while (x < rows.width()) {
            while (x < rows.width() && (line[x] & RGB_MASK) == key)
                ++x;
            const int start = x;
            while (x < rows.width() && (line[x] & RGB_MASK) != key)
                ++x;
            // A row that ends in key pixels leaves an empty run at its end, which is dropped here.
            if (x > start)
                runs.append(QRect(start, y, x - start, 1));
        }
        // One row's runs form a valid band on their own; the union keeps the whole region in canonical form.
        QRegion band;
        band.setRects(runs.constData(), static_cast<int>(runs.size()));
        region += band;
    }
    return region;
}

CBitmapRgnButton::CBitmapRgnButton(QWidget* parent)
    : QPushButton(parent)
{
    Init();
}

CBitmapRgnButton::CBitmapRgnButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    Init();
}

CBitmapRgnButton::~CBitmapRgnButton() = default;

void CBitmapRgnButton::Init()
{
    m_textColor = GetSysColor(COLOR_BTNTEXT);
    setMouseTracking(true);
    setAutoDefault(false);
}

bool CBitmapRgnButton::LoadBitmaps(UINT normal, UINT pressed, UINT hover, UINT disabled, UINT mask,
    short imageMode, short drawEdge, short focusInset)
{
    Pictures pictures;
    pictures.normal.image = ReadSkinPicture(normal);
    pictures.pressed.image = ReadSkinPicture(pressed);
    pictures.hover.image = ReadSkinPicture(hover);
    pictures.disabled.image = disabled == 0 ? pictures.normal.image : ReadSkinPicture(disabled);
    pictures.mask.image = ReadSkinPicture(mask);
    // A picture that was not asked for counts as read; only a requested one that came back null
    // makes the result false.
    const bool allRead = (normal == 0 || !pictures.normal.image.isNull())
        && (pressed == 0 || !pictures.pressed.image.isNull()) && (hover == 0 || !pictures.hover.image.isNull())
        && !(disabled != 0 && pictures.disabled.image.isNull()) && (mask == 0 || !pictures.mask.image.isNull());
    // Applied even after a failed read, so the pictures that did load are used.
    Apply(std::move(pictures), imageMode, drawEdge, focusInset);
    return allRead;
}

bool CBitmapRgnButton::LoadBitmapFiles(const QString& normal, const QString& pressed, const QString& hover,
    const QString& disabled, const QString& mask, short imageMode, short drawEdge, short focusInset)
{
    Pictures pictures;
    pictures.normal = {ReadLoggedPictureFile(normal), normal};
    pictures.pressed = {ReadLoggedPictureFile(pressed), pressed};
    pictures.hover = {ReadLoggedPictureFile(hover), hover};
    // The normal picture's path goes along with its image, so Image can later read the disabled
    // look again from the same file.
    const QString disabledPath = disabled.isEmpty() ? normal : disabled;
    pictures.disabled = {disabled.isEmpty() ? pictures.normal.image : ReadLoggedPictureFile(disabled), disabledPath};
    pictures.mask = {ReadLoggedPictureFile(mask), mask};
    bool allRead = true;
    for (const Picture* picture : {&pictures.normal, &pictures.pressed, &pictures.hover, &pictures.disabled,
             &pictures.mask})
        allRead = allRead && (picture->path.isEmpty() || !picture->image.isNull());
    Apply(std::move(pictures), imageMode, drawEdge, focusInset);
    return allRead;
}

void CBitmapRgnButton::Apply(Pictures pictures, short imageMode, short drawEdge, short focusInset)
{
    m_pictures = std::move(pictures);
    m_imageWidth = m_pictures.normal.image.width();
    m_imageHeight = m_pictures.normal.image.height();
    m_imageMode = std::clamp<int>(imageMode, kImageNatural, kImageTiled);
    m_drawEdge = drawEdge != 0;
    m_focusInset = std::max<int>(0, focusInset);
    const QImage& mask = m_pictures.mask.image;
    if (!mask.isNull()) {
        m_region = BitmapToRegion(mask, kMaskTransparent);
        if (m_region.isEmpty())
            qWarning("picture button: the mask has no opaque pixel; the button keeps its rectangle");
        // Sizing comes before shaping, because ApplyShape clips to the current rectangle. The
        // explicit call after it is still needed: a resize to the same size sends no event, and a
        // hidden widget gets its event later.
        if (m_imageMode == kImageNatural)
            resize(mask.size());
        ApplyShape();
    }
    update();
}

// m_region keeps the whole outline and only the clipped copy becomes the window mask. A
// 100-pixel-wide shape on an 80-pixel-wide button loses its right 20 columns, and they return when
// the button grows. If nothing of the shape is inside, the button stays a full rectangle.
void CBitmapRgnButton::ApplyShape()
{
    const QRegion shown = m_region.intersected(rect());
    if (shown.isEmpty())
        clearMask();
    else
        setMask(shown);
}

// The tip is created on first use as a child of the button, so Qt deletes it along with the
// button.
void CBitmapRgnButton::SetTooltipText(const QString& text)
{
    if (!m_tooltip)
        m_tooltip = new CColorTip(this, kTipColor);
    m_tooltip->setText(text);
    m_tooltip->SetBkColor(kTipColor);
}

// A missing file picture is tried again at each use, so it appears once the file becomes readable.
// Skin pictures carry no path and stay null.
const QImage& CBitmapRgnButton::Image(Picture& picture)
{
    if (picture.image.isNull() && !picture.path.isEmpty())
        picture.image = ReadPictureFile(picture.path);
    return picture.image;
}

// The image must not be null: the tiling loops advance by its width and height and would never end
// with 0. DrawFace checks this first. The mask cuts pixels in natural and stretched mode only;
// tiles rely on the window mask alone.
void CBitmapRgnButton::DrawImage(QPainter& p, const QRect& r, const QImage& image)
{
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setClipRect(r);
    if (m_imageMode == kImageTiled) {
        for (int y = r.top(); y <= r.bottom(); y += image.height()) {
            // A 40-pixel tile on a 100-pixel button is drawn at 0, 40 and 80, and the clip cuts
            // the last one.
            for (int x = r.left(); x <= r.right(); x += image.width())
                p.drawImage(QPoint(x, y), image);
        }
    } else if (const QImage& mask = Image(m_pictures.mask); !mask.isNull()) {
        if (m_imageMode == kImageStretched) {
            // Picture and mask are scaled alike and without smoothing. Blended pixels at the
            // mask's edge would no longer be exactly white and would count as part of the shape.
            const QImage scaled = image.scaled(r.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
            const QImage cut = mask.scaled(r.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
            p.drawImage(r.topLeft(), MaskedImage(scaled, cut, r.size()));
        } else {
            p.drawImage(r.topLeft(), MaskedImage(image, mask, r.size()));
        }
    } else if (m_imageMode == kImageStretched) {
        p.drawImage(r, image);
    } else {
        p.drawImage(r.topLeft(), image);
    }
    p.restore();
}

void CBitmapRgnButton::DrawFace(QPainter& p, const QRect& r, Picture& picture, bool sunken)
{
    const QImage& image = Image(picture);
    if (image.isNull())
        p.fillRect(r, ColorRefToQColor(GetSysColor(COLOR_BTNFACE)));
    else
        DrawImage(p, r, image);
    if (m_drawEdge)
        DrawEdge(p, r, sunken);
}

void CBitmapRgnButton::SetLit(bool lit)
{
    if (m_lit == lit)
        return;
    m_lit = lit;
    update();
}

// Disabled wins over pressed, pressed over hover or lit, and normal is the rest. The hover look
// needs both the hover and the normal picture; without either, the normal face is drawn.
void CBitmapRgnButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    const QFontMetrics fm = p.fontMetrics();
    const QString title = text();
    // Centred by the text's own width: a count of characters times an average width misplaces wide ones.
    const int x = (r.width() - fm.horizontalAdvance(title)) / 2;
    const int y = (r.height() - fm.height()) / 2;
    // drawText places text by its baseline, not its top. In a height of 30 with a font height of
    // 16 and an ascent of 13, the top is 7 and the baseline 20.
    const QPoint baseline(x, y + fm.ascent());

    if (!isEnabled()) {
        DrawFace(p, r, m_pictures.disabled, false);
        p.setPen(ColorRefToQColor(GetSysColor(COLOR_BTNHIGHLIGHT)));
        // The highlight copy goes first, one pixel down and right, so the grey text on top looks
        // engraved.
        p.drawText(baseline + QPoint(1, 1), title);
        p.setPen(ColorRefToQColor(GetSysColor(COLOR_GRAYTEXT)));
        p.drawText(baseline, title);
        return;
    }
    if (isDown()) {
        DrawFace(p, r, m_pictures.pressed, true);
    } else if ((m_hover || m_lit) && !Image(m_pictures.hover).isNull() && !Image(m_pictures.normal).isNull()) {
        DrawFace(p, r, m_pictures.hover, false);
    } else {
        DrawFace(p, r, m_pictures.normal, false);
    }
    if (hasFocus() && m_focusInset > 0)
        DrawFocusRect(p, r.adjusted(m_focusInset, m_focusInset, -m_focusInset, -m_focusInset));
    p.setPen(ColorRefToQColor(m_textColor));
    p.drawText(baseline, title);
}

void CBitmapRgnButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    if (!m_region.isEmpty())
        ApplyShape();
}

// An empty mask means that no shape is set, so the whole rectangle takes clicks.
bool CBitmapRgnButton::hitButton(const QPoint& pos) const
{
    const QRegion shape = mask();
    return shape.isEmpty() ? rect().contains(pos) : shape.contains(pos);
}

bool CBitmapRgnButton::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        if (m_tooltip)
            m_tooltip->ShowAt(static_cast<QHelpEvent*>(event)->globalPos());
        // Reporting the event as handled keeps QWidget from showing its own tooltip as well.
        return true;
    }
    return QPushButton::event(event);
}

void CBitmapRgnButton::HideTip()
{
    if (m_tooltip)
        m_tooltip->hide();
}

void CBitmapRgnButton::mousePressEvent(QMouseEvent* event)
{
    HideTip();
    if (event->button() == Qt::LeftButton) {
        // Hover ends with the press, and the tracking flag stops moves from setting it again until
        // the left button is released or focus is lost.
        m_hover = false;
        m_pressTracking = true;
    }
    QPushButton::mousePressEvent(event);
}

void CBitmapRgnButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressTracking = false;
    QPushButton::mouseReleaseEvent(event);
}

void CBitmapRgnButton::mouseMoveEvent(QMouseEvent* event)
{
    // While pressed, the base class keeps the pushed look in step with the cursor (see hitButton).
    if (!m_pressTracking && !m_hover) {
        m_hover = true;
        update();
    }
    QPushButton::mouseMoveEvent(event);
}

void CBitmapRgnButton::leaveEvent(QEvent* event)
{
    HideTip();
    m_hover = false;
    update();
    QPushButton::leaveEvent(event);
}

void CBitmapRgnButton::focusOutEvent(QFocusEvent* event)
{
    // Losing focus ends tracking too, so hover can come back even if no release arrives here.
    m_pressTracking = false;
    QPushButton::focusOutEvent(event);
}
