/*
 * Draws and runs a frameless dialog's own caption, buttons, border and rounded shape. HitTest()
 * sorts each mouse position into caption, client area or resize edge, and the mouse events then
 * start a button press, a drag or a hover change from that. Button states, m_pressUnderWay and
 * m_dragHit carry a gesture from press to release, and painting reads the states. Changes of
 * style, metrics or size must go through LayoutCaptionButtons(), because painting and hit testing
 * share the rectangles it stores.
 */
#include "SkinDialog.h"

#include "AppFolder.h"
#include "PrivateProfile.h"
#include "ToolkitFont.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWindow>

#include <algorithm>

Q_LOGGING_CATEGORY(lcSkinDialog, "vorlan.uikit.skindialog")

namespace {

// A wider gap would push the buttons over the window text.
constexpr int kMaxButtonGap = 99;

// LoadCaptionBitmaps() puts entry i into m_images[i], so the order here has to match the caption
// image indexes.
constexpr unsigned kCaptionResourceIds[CSkinDialog::kCaptionImageCount] = {
    873, 874, 875, 876, 877, 878, 879, 880, 881, 882, 883, 884, 885,
};

const QString& CloseTip()
{
    static const QString text = QStringLiteral("关闭");
    return text;
}

const QString& MinimiseTip()
{
    static const QString text = QStringLiteral("最小化窗口");
    return text;
}

const QString& MaximiseTip()
{
    static const QString text = QStringLiteral("最大化窗口");
    return text;
}

const QString& RestoreTip()
{
    static const QString text = QStringLiteral("还原窗口");
    return text;
}

// The plain look of a caption button whose pictures are missing: a framed face with a drawn sign.
const QColor kPlainFace(236, 242, 250);
const QColor kPlainHoverFace(255, 240, 207);
const QColor kPlainPressedFace(209, 204, 193);

COLORREF ParsedOr(const char* text, COLORREF fallback)
{
    COLORREF colour = fallback;
    ParseColorRef(text, colour);
    return colour;
}

// Left and top belong to the rectangle, right and bottom do not, so rectangles that share an edge
// never both contain a point.
bool InRect(int left, int top, int right, int bottom, const QPoint& p)
{
    return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom;
}

// HTCAPTION and the other codes without an edge give an empty set, so callers handle moving
// separately.
Qt::Edges EdgesOf(CSkinDialog::HitCode hit)
{
    switch (hit) {
    case CSkinDialog::HTLEFT:
        return Qt::LeftEdge;
    case CSkinDialog::HTRIGHT:
        return Qt::RightEdge;
    case CSkinDialog::HTBOTTOM:
        return Qt::BottomEdge;
    case CSkinDialog::HTBOTTOMLEFT:
        return Qt::BottomEdge | Qt::LeftEdge;
    case CSkinDialog::HTBOTTOMRIGHT:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return {};
    }
}

constexpr COLORREF kBandlessTitleColor = MakeColorRef(11, 91, 152);

} // namespace

CSkinDialog::CSkinDialog(QWidget* parent, unsigned style)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_style(style)
{
    m_captionColor = ParsedOr("RGB(53,101,183)", m_captionColor);
    m_borderColor = ParsedOr("RGB(53,101,183)", m_borderColor);
    m_captionTextColor = ParsedOr("RGB(255,255,255)", MakeColorRef(11, 91, 152));
    m_captionFont = ToolkitFont(13, QFont::Bold);
    m_cursorRowAdjust = m_metrics.cyCaption < 20 ? 8 : 3;
    // Without tracking, moves would arrive only while a mouse button is held, and neither hover
    // pictures nor resize cursors would appear.
    setMouseTracking(true);
    // The top margin keeps a layout's child widgets out of the painted caption.
    setContentsMargins(0, CaptionHeight(), 0, 0);
    UpdateWindowRegion();
    m_initialised = true;
    LayoutCaptionButtons();
}

CSkinDialog::~CSkinDialog() = default;

void CSkinDialog::SetCaptionIcon(const QPixmap& icon)
{
    m_captionIcon = icon;
    update();
}

// The buttons are not laid out again here. When they take their size from the pictures, the new
// sizes count from the next LayoutCaptionButtons() call.
void CSkinDialog::LoadCaptionBitmaps()
{
    for (int i = 0; i < kCaptionImageCount; ++i)
        m_images[i].LoadFromResource(kCaptionResourceIds[i], true);
    m_captionTextColor = MakeColorRef(11, 91, 152);
    update();
}

void CSkinDialog::SetSkinStyle(unsigned style)
{
    m_style = style;
    setContentsMargins(0, CaptionHeight(), 0, 0);
    LayoutCaptionButtons();
    update();
}

void CSkinDialog::SetMetrics(const Metrics& metrics)
{
    m_metrics = metrics;
    m_cursorRowAdjust = m_metrics.cyCaption < 20 ? 8 : 3;
    setContentsMargins(0, CaptionHeight(), 0, 0);
    LayoutCaptionButtons();
    update();
}

int CSkinDialog::CaptionHeight() const
{
    return Has(kCaption) ? std::max(kBandHeight, m_metrics.cyCaption) : 0;
}

// Reads the gap between the buttons from the configuration and switches to picture-sized buttons.
// "12" gives a gap of 12, while "abc" or "120" is logged and replaced by kButtonGap. An empty or
// absent entry uses kButtonGap without a warning.
void CSkinDialog::UseGroupCaptionButtons()
{
    char text[10] = {};
    GetPrivateProfileString("interface", "caption_btn_space", "", text, sizeof text,
                            GetAppPath("VorlanConfig.ini").c_str());
    bool isNumber = false;
    const int gap = QByteArray(text).trimmed().toInt(&isNumber);
    if (text[0] && (!isNumber || gap < 0 || gap > kMaxButtonGap))
        qCWarning(lcSkinDialog) << "caption_btn_space is no gap of 0 to" << kMaxButtonGap << ":" << text
                                << "- the buttons stand" << kButtonGap << "apart";
    m_buttonGap = text[0] && isNumber && gap >= 0 && gap <= kMaxButtonGap ? gap : kButtonGap;
    m_imageSizedButtons = true;
    LayoutCaptionButtons();
    update();
}

QSize CSkinDialog::ButtonSize(CaptionImage normal) const
{
    if (!m_imageSizedButtons || !Image(normal).IsLoaded())
        return QSize(kButtonSize, kButtonSize);
    return Image(normal).Image().size();
}

// Places the buttons from right to left, each measured from its right-hand neighbour. With a width
// of 300, cxFrame 4, buttons 20 wide and a gap of 2, close starts at 276, maximise at 254 and
// minimise at 232.
void CSkinDialog::LayoutCaptionButtons()
{
    const int right = width() - m_metrics.cxFrame;
    const int top = m_metrics.cyFrame;
    const QSize close = ButtonSize(kImageCloseNormal);
    const QSize max = ButtonSize(kImageMaxNormal);
    const QSize min = ButtonSize(kImageMinNormal);
    m_closeRect = QRect(QPoint(right - close.width(), top), close);
    m_maxRect = QRect(QPoint(m_closeRect.left() - m_buttonGap - max.width(), top), max);
    // The flag is set here but not cleared, so the maximise place stays reserved if a later style
    // drops kMaximizeBox.
    if (Has(kMaximizeBox))
        m_maximiseButton = true;
    // Without a maximise button, minimise moves into its place and the two rectangles are the
    // same. Code that tests them must therefore look at the style flags or test minimise first.
    m_minRect = m_maximiseButton ? QRect(QPoint(m_maxRect.left() - m_buttonGap - min.width(), top), min) : m_maxRect;
}

QRegion CSkinDialog::WindowRegion(const QSize& size)
{
    const int w = size.width();
    const int h = size.height();
    if (w <= 0 || h <= 0)
        return {};
    // Rounded rectangle (0, 0, w + 1, h) with a 9 by 9 corner ellipse, then the bottom squared off.
    constexpr int corner = 9;
    const int rw = w + 1;
    // A width of 100 makes rw 101: this upright part covers columns 4 to 96, and the corner
    // circles start at columns 0 and 92. The final intersection cuts off the extra column.
    QRegion region(corner / 2, 0, std::max(0, rw - 2 * (corner / 2)), h);
    region += QRegion(0, corner / 2, rw, std::max(0, h - 2 * (corner / 2)));
    region += QRegion(0, 0, corner, corner, QRegion::Ellipse);
    region += QRegion(rw - corner, 0, corner, corner, QRegion::Ellipse);
    // Fills the last kBandHeight rows to full width. A window no taller than that loses its
    // rounded top corners as well.
    region += QRegion(0, std::max(0, h - kBandHeight), w, std::min(h, kBandHeight));
    return region & QRegion(0, 0, w, h);
}

void CSkinDialog::UpdateWindowRegion()
{
    const QRegion region = WindowRegion(size());
    // A size without area leaves the previous mask in place.
    if (!region.isEmpty())
        setMask(region);
}

// The tests overlap, so their order decides. In a 200 by 100 window with clientTop 30 and
// kThickFrame, point (1, 50) is HTLEFT, but (1, 90) is HTBOTTOMLEFT because the corners are tried
// before the sides.
CSkinDialog::HitCode CSkinDialog::HitTest(const QSize& size, int clientTop, unsigned style, const QPoint& p)
{
    const int w = size.width();
    const int h = size.height();
    if (InRect(5, 5, w + 5, kBandHeight, p))
        return HTCAPTION;
    // Being tested before the edges, the client area leaves them only a thin rim: on the left,
    // just columns 1 and 2 can resize.
    if (InRect(3, clientTop, w - 6, h - 3, p))
        return HTCLIENT;
    if (style & kThickFrame) {
        if (InRect(0, h - 13, 15, h + 2, p))
            return HTBOTTOMLEFT;
        if (InRect(w - 17, h - 13, w - 2, h + 2, p))
            return HTBOTTOMRIGHT;
        if (InRect(1, clientTop, 4, h - 3, p))
            return HTLEFT;
        if (InRect(w - 5, clientTop, w - 1, h - 3, p))
            return HTRIGHT;
        if (InRect(1, h - 3, w - 1, h + 3, p))
            return HTBOTTOM;
    }
    if (!InRect(0, 0, w, h, p))
        return HTNOWHERE;
    // What remains inside the window, such as the rim without kThickFrame, counts as caption above
    // clientTop and as client below it.
    return p.y() < clientTop ? HTCAPTION : HTCLIENT;
}

CSkinDialog::HitCode CSkinDialog::OnNcHitTest(const QPoint& globalPos) const
{
    return HitTest(size(), CaptionHeight(), m_style, mapFromGlobal(globalPos));
}

// Turns a dialog position into the row scale in which the mouse handlers test the button
// rectangles. With a caption height of 31 and cyCaption 26, row 10 becomes 10 - 31 + 26 + 3 = 8.
QPoint CSkinDialog::ButtonPoint(const QPoint& pos) const
{
    const int clientY = pos.y() - CaptionHeight();
    return QPoint(pos.x(), clientY + m_metrics.cyCaption + m_cursorRowAdjust);
}

QString CSkinDialog::CaptionToolTipAt(const QPoint& pos) const
{
    if (!Has(kSysMenu))
        return {};
    if (m_closeRect.contains(pos))
        return CloseTip();
    if (Has(kMinimizeBox) && m_minRect.contains(pos))
        return MinimiseTip();
    if (Has(kMaximizeBox) && m_maxRect.contains(pos))
        return isMaximized() ? RestoreTip() : MaximiseTip();
    return {};
}

// All three states are set together, so highlighting one button also resets the one the pointer
// has left. Only the caption strip is repainted.
void CSkinDialog::SetStates(int minState, int maxState, int closeState)
{
    m_minState = minState;
    m_maxState = maxState;
    m_closeState = closeState;
    update(QRect(0, 0, width(), CaptionHeight()));
}

void CSkinDialog::OnNcMouseMove(const QPoint& pos)
{
    // During a press the pressed picture must stay, so hovering changes nothing until the release.
    if (m_pressUnderWay)
        return;
    const QPoint p = ButtonPoint(pos);
    if (m_minRect.contains(p))
        SetStates(kStateHover, kStateNormal, kStateNormal);
    else if (m_closeRect.contains(p))
        SetStates(kStateNormal, kStateNormal, kStateHover);
    else if (m_maxRect.contains(p))
        SetStates(kStateNormal, kStateHover, kStateNormal);
    else
        SetStates(kStateNormal, kStateNormal, kStateNormal);
}

void CSkinDialog::OnNcLButtonDown(const QPoint& pos)
{
    if (!Has(kSysMenu))
        return;
    const QPoint p = ButtonPoint(pos);
    if (Has(kMinimizeBox) && m_minRect.contains(p))
        SetStates(kStatePressed, kStateNormal, kStateNormal);
    else if (m_closeRect.contains(p))
        SetStates(kStateNormal, kStateNormal, kStatePressed);
    else if (Has(kMaximizeBox) && m_maxRect.contains(p))
        SetStates(kStateNormal, kStatePressed, kStateNormal);
    else {
        // Leaving m_pressUnderWay false tells mousePressEvent() that no button was hit and that
        // the caption may be dragged.
        SetStates(kStateNormal, kStateNormal, kStateNormal);
        return;
    }
    m_pressUnderWay = true;
    // The grab brings the release to this dialog even when the pointer has left it; OnLButtonUp()
    // and CancelPress() end it.
    grabMouse();
}

void CSkinDialog::OnLButtonUp(const QPoint& pos)
{
    if (!m_pressUnderWay)
        return;
    releaseMouse();
    // Cleared before the action, because minimising can deactivate the window and changeEvent()
    // would then call CancelPress() on a press that is already over.
    m_pressUnderWay = false;
    // The release point picks the action, so letting go away from the buttons does nothing.
    const QPoint p = ButtonPoint(pos);
    if (m_minRect.contains(p) && Has(kMinimizeBox))
        showMinimized();
    else if (m_closeRect.contains(p) && Has(kSysMenu))
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    else if (m_maxRect.contains(p) && Has(kMaximizeBox))
        isMaximized() ? showNormal() : showMaximized();
    SetStates(kStateNormal, kStateNormal, kStateNormal);
}

void CSkinDialog::OnMouseMove()
{
    if (!m_pressUnderWay)
        SetStates(kStateNormal, kStateNormal, kStateNormal);
}

void CSkinDialog::OnMouseLeave()
{
    if (!m_pressUnderWay)
        SetStates(kStateNormal, kStateNormal, kStateNormal);
}

// True when the point lies in the block from minimise to close, widened by 3 pixels at the sides
// and 6 above and below. Quick clicks on or just beside a button then do not maximise the window.
bool CSkinDialog::OnNcLButtonDblClk(const QPoint& pos)
{
    const QPoint p = ButtonPoint(pos);
    const QRect buttons(QPoint(m_minRect.left() - 3, m_minRect.top() - 6),
        QPoint(m_closeRect.right() + 3, m_closeRect.bottom() + 6));
    return buttons.contains(p);
}

// Ends a press without any action. changeEvent() calls it when the window loses activation, as the
// release might then never be handled as a click.
void CSkinDialog::CancelPress()
{
    if (!m_pressUnderWay)
        return;
    m_pressUnderWay = false;
    releaseMouse();
    SetStates(kStateNormal, kStateNormal, kStateNormal);
}

// Lets the window system move or resize the dialog where it can. Otherwise the start values are
// stored and mouseMoveEvent() does the work; m_dragHit other than HTNOWHERE marks that a drag is
// running.
void CSkinDialog::StartDrag(HitCode hit, const QPoint& globalPos)
{
    // There is no window handle until the native window has been created.
    QWindow* window = windowHandle();
    if (window) {
        const bool started = hit == HTCAPTION ? window->startSystemMove() : window->startSystemResize(EdgesOf(hit));
        if (started)
            return;
    }
    m_dragHit = hit;
    m_dragStart = globalPos;
    m_dragGeometry = geometry();
}

void CSkinDialog::UpdateCursor(HitCode hit)
{
    switch (hit) {
    case HTLEFT:
    case HTRIGHT:
        setCursor(Qt::SizeHorCursor);
        break;
    case HTBOTTOM:
        setCursor(Qt::SizeVerCursor);
        break;
    case HTBOTTOMLEFT:
        setCursor(Qt::SizeBDiagCursor);
        break;
    case HTBOTTOMRIGHT:
        setCursor(Qt::SizeFDiagCursor);
        break;
    default:
        unsetCursor();
        break;
    }
}

void CSkinDialog::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const HitCode hit = HitTest(size(), CaptionHeight(), m_style, pos);
    if (event->button() != Qt::LeftButton || hit == HTCLIENT || hit == HTNOWHERE) {
        QDialog::mousePressEvent(event);
        return;
    }
    // The buttons lie inside the caption, so they get the press first, and a drag starts only if
    // none took it.
    if (hit == HTCAPTION)
        OnNcLButtonDown(pos);
    // A maximised window is not dragged by its caption.
    if (!m_pressUnderWay && !(hit == HTCAPTION && isMaximized()))
        StartDrag(hit, event->globalPosition().toPoint());
    event->accept();
}

void CSkinDialog::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_dragHit != HTNOWHERE) {
        // The distance is taken from the start of the drag and applied to the starting geometry,
        // so rounding or a limit reached on the way does not add up.
        const QPoint delta = event->globalPosition().toPoint() - m_dragStart;
        QRect g = m_dragGeometry;
        if (m_dragHit == HTCAPTION) {
            g.moveTopLeft(g.topLeft() + delta);
        } else {
            const Qt::Edges edges = EdgesOf(m_dragHit);
            // The right edge stays fixed and the minimum width limits the left one. From left 100
            // and right 299 with a minimum of 150, a pull of 100 to the right stops at 149, which
            // leaves a width of 151.
            if (edges & Qt::LeftEdge)
                g.setLeft(std::min(g.left() + delta.x(), g.right() - minimumWidth()));
            if (edges & Qt::RightEdge)
                g.setRight(std::max(g.right() + delta.x(), g.left() + minimumWidth()));
            if (edges & Qt::BottomEdge)
                g.setBottom(std::max(g.bottom() + delta.y(), g.top() + minimumHeight()));
        }
        setGeometry(g);
        return;
    }
    if (m_pressUnderWay)
        return;
    const HitCode hit = HitTest(size(), CaptionHeight(), m_style, pos);
    UpdateCursor(hit);
    if (hit == HTCLIENT)
        OnMouseMove();
    else
        OnNcMouseMove(pos);
    QDialog::mouseMoveEvent(event);
}

void CSkinDialog::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a drag run by the dialog itself gets here with m_dragHit set, since StartDrag() leaves
    // it alone when the system takes over.
    if (m_dragHit != HTNOWHERE) {
        m_dragHit = HTNOWHERE;
        event->accept();
        return;
    }
    if (m_pressUnderWay) {
        OnLButtonUp(event->position().toPoint());
        event->accept();
        return;
    }
    QDialog::mouseReleaseEvent(event);
}

void CSkinDialog::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const HitCode hit = HitTest(size(), CaptionHeight(), m_style, pos);
    if (hit != HTCAPTION) {
        QDialog::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    // Double-clicks around the buttons are swallowed; elsewhere on the caption they switch between
    // maximised and normal, if the style has a maximise box.
    if (OnNcLButtonDblClk(pos) || !Has(kMaximizeBox))
        return;
    isMaximized() ? showNormal() : showMaximized();
}

void CSkinDialog::leaveEvent(QEvent* event)
{
    OnMouseLeave();
    QDialog::leaveEvent(event);
}

void CSkinDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        CancelPress();
    // The maximise button has to change between its maximise and restore pictures.
    if (event->type() == QEvent::WindowStateChange)
        update();
    QDialog::changeEvent(event);
}

bool CSkinDialog::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = CaptionToolTipAt(help->pos());
        if (text.isEmpty()) {
            // Takes away a caption tip that is still showing before the base class handles the
            // event.
            QToolTip::hideText();
            return QDialog::event(event);
        }
        QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QDialog::event(event);
}

void CSkinDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The mask does not follow the size by itself; an old one would cut off a window that has
    // grown.
    UpdateWindowRegion();
    if (m_initialised) {
        LayoutCaptionButtons();
        update();
    }
}

// The band comes first because the buttons, icon and title stand on it, and the frame last so that
// its outline stays visible.
void CSkinDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    DrawCaptionBand(p);
    DrawCaptionButtons(p);
    DrawCaptionIcon(p);
    DrawFrame(p);
}

void CSkinDialog::DrawCaptionBand(QPainter& p)
{
    if (!Has(kCaption))
        return;
    const int x0 = m_metrics.cxFrame - 4;
    const int y0 = m_metrics.cyFrame - 4;
    // Used below as the band's right edge. With a width of 300 and cxFrame 4 it is 300: the ends
    // cover columns 0 to 14 and 285 to 299, and the middle is stretched over the 270 between them.
    const int bandWidth = width() - m_metrics.cxFrame + 4;
    const CSkinBitmap& band = Image(kImageBand);
    if (band.IsLoaded()) {
        const QImage& image = band.Image();
        const int iw = image.width();
        const int ih = image.height();
        constexpr int end = 15;
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QRect(x0, y0, end, kBandHeight), image, QRect(0, 0, end, ih));
        p.drawImage(QRect(bandWidth - end, y0, end, kBandHeight), image, QRect(iw - end, 0, end, ih));
        // The middle is left out when the window or the picture has no columns between its two
        // 15-pixel ends.
        if (bandWidth > 2 * end && iw > 2 * end)
            p.drawImage(QRect(end, y0, bandWidth - 2 * end, kBandHeight), image, QRect(end, 0, iw - 2 * end, ih));
        p.restore();
    }
    const QString text = windowTitle();
    if (text.isEmpty())
        return;
    p.save();
    p.setFont(m_captionFont);
    // White is meant for the dark band of older skins; without a band the title stands on the light dialog.
    p.setPen(ColorRefToQColor(band.IsLoaded() ? m_captionTextColor : kBandlessTitleColor));
    const QSize extent = p.fontMetrics().size(Qt::TextSingleLine, text);
    // The icon covers columns 4 to 19, so with cxFrame 4 a title starting at 25 clears it by 5
    // pixels.
    const int x = x0 + (m_captionIcon.isNull() ? 5 : 25);
    p.drawText(QRect(QPoint(x, y0 + 8), extent), Qt::AlignLeft | Qt::AlignTop, text);
    p.restore();
}

void CSkinDialog::DrawCaptionButtons(QPainter& p)
{
    if (!Has(kCaption | kSysMenu))
        return;
    auto draw = [&p, this](const QRect& rect, int state, CaptionImage normal, CaptionImage pressed,
                    CaptionImage hover) {
        if (state == kStateHidden)
            return;
        // A missing hover or pressed picture falls back to the normal one, and a missing normal
        // picture to the plain drawing, which still shows the state by its face colour.
        CaptionImage which = state == kStatePressed ? pressed : state == kStateHover ? hover : normal;
        if (!Image(which).IsLoaded())
            which = normal;
        if (Image(which).IsLoaded())
            p.drawImage(rect, Image(which).Image());
        else
            DrawPlainCaptionButton(p, rect, state, normal);
    };
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    draw(m_closeRect, m_closeState, kImageCloseNormal, kImageClosePressed, kImageCloseHover);
    if (m_style & (kMinimizeBox | kMaximizeBox)) {
        // Overrides what the mouse handlers set: without kMaximizeBox the button is hidden, or
        // stays in its normal look if its place is reserved.
        if (!Has(kMaximizeBox))
            m_maxState = m_maximiseButton ? kStateNormal : kStateHidden;
        if (isMaximized())
            draw(m_maxRect, m_maxState, kImageRestoreNormal, kImageRestorePressed, kImageRestoreHover);
        else
            draw(m_maxRect, m_maxState, kImageMaxNormal, kImageMaxPressed, kImageMaxHover);
        // With only a maximise box, minimise is still drawn but does not react to the pointer.
        if (!Has(kMinimizeBox))
            m_minState = kStateNormal;
        draw(m_minRect, m_minState, kImageMinNormal, kImageMinPressed, kImageMinHover);
    }
    p.restore();
}

void CSkinDialog::DrawPlainCaptionButton(QPainter& p, const QRect& rect, int state, CaptionImage button) const
{
    QColor face = kPlainFace;
    if (state == kStatePressed)
        face = kPlainPressedFace;
    else if (state == kStateHover)
        face = kPlainHoverFace;
    p.fillRect(rect, face);
    const QColor ink = ColorRefToQColor(m_borderColor);
    p.setPen(ink);
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws one pixel beyond the rectangle's right and bottom edges, so it is
    // shrunk to keep the frame inside the face.
    p.drawRect(rect.adjusted(0, 0, -1, -1));
    // In a 20 by 20 button this is 9 by 9 from (5, 5); drawRect() adds one pixel each way, leaving
    // 5 free on every side.
    const QRect glyph = rect.adjusted(5, 5, -6, -6);
    switch (button) {
    case kImageCloseNormal:
        p.drawLine(glyph.topLeft(), glyph.bottomRight());
        p.drawLine(glyph.bottomLeft(), glyph.topRight());
        break;
    case kImageMinNormal:
        p.fillRect(QRect(glyph.left(), glyph.bottom() - 1, glyph.width(), 2), ink);
        break;
    case kImageRestoreNormal: {
        const QRect front = glyph.adjusted(0, 3, -3, 0);
        p.drawRect(glyph.adjusted(3, 0, 0, -3));
        // Filling the front window hides the lines of the back one where they overlap.
        p.fillRect(front, face);
        p.drawRect(front);
        break;
    }
    default:
        p.drawRect(glyph);
        p.drawLine(glyph.left(), glyph.top() + 1, glyph.right(), glyph.top() + 1);
        break;
    }
}

void CSkinDialog::DrawCaptionIcon(QPainter& p)
{
    if (m_captionIcon.isNull() || !Has(kCaption))
        return;
    p.drawPixmap(QRect(4, m_metrics.cyFrame + 3, 16, 16), m_captionIcon);
}

void CSkinDialog::DrawFrame(QPainter& p)
{
    if (!Has(kCaption))
        return;
    const QRegion region = WindowRegion(size());
    if (region.isEmpty())
        return;
    // The outline of the region: its pixels with a neighbour outside.
    QRegion inner = region & region.translated(1, 0) & region.translated(-1, 0) & region.translated(0, 1)
        & region.translated(0, -1);
    const QColor caption = ColorRefToQColor(m_captionColor);
    // Paints the whole outline in the caption colour, including the rounded top corners that
    // straight lines would miss. The lines below then repaint the sides under the caption and the
    // bottom row in the border colour.
    for (const QRect& r : region - inner)
        p.fillRect(r, caption);
    const QColor border = ColorRefToQColor(m_borderColor);
    const int top = CaptionHeight();
    p.fillRect(QRect(0, top, 1, height() - top), border);
    p.fillRect(QRect(width() - 1, top, 1, height() - top), border);
    p.fillRect(QRect(0, height() - 1, width(), 1), border);
}
