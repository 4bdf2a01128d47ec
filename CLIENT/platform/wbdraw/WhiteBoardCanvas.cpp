/*
 * Turns the local user's mouse into strokes, draws them together with strokes fed in from outside,
 * and reports the local ones as encoded messages. A stroke grows in m_stroke while the left button
 * is down; on release, or when it is full, it is kept in m_strokes as own and then sent. Strokes
 * from outside enter through Apply, which keeps and draws them but reports nothing, so messages do
 * not echo between boards. m_picture can be thrown away at any time, since a resize rebuilds it
 * from m_strokes plus the stroke in progress.
 */
#include "WhiteBoardCanvas.h"

#include "WhiteBoardLog.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

using wbdraw::WbKind;
using wbdraw::WbMessage;
using wbdraw::WbPoint;

namespace {

constexpr QRgb kPaper = 0xFFFFFFFF;
// Far beyond any drawing by hand; a flood of messages stops here instead of eating memory.
constexpr std::size_t kMaxBoardPoints = 2'000'000;

// A drag can leave the widget and give negative or large coordinates; they are pinned to the edge
// of what a message holds, so (-5, 40000) becomes (0, 32767).
WbPoint ToPoint(const QPoint& at)
{
    const auto clamp = [](int v) { return static_cast<std::int16_t>(std::clamp(v, 0, 32767)); };
    return {clamp(at.x()), clamp(at.y())};
}

} // namespace

WhiteBoardCanvas::WhiteBoardCanvas(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the background, so paintEvent has to cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    m_stroke.colour = 0x000000;
    m_stroke.width = 2;
}

void WhiteBoardCanvas::SetPen(std::uint32_t colour, std::uint8_t width)
{
    m_stroke.colour = colour & 0xFFFFFF;
    m_stroke.width = static_cast<std::uint8_t>(std::clamp<int>(width, 1, wbdraw::kMaxStrokeWidth));
}

void WhiteBoardCanvas::Apply(const WbMessage& message)
{
    if (message.kind == WbKind::Clear) {
        // All strokes go, own and others' alike, and the count is reset with them because the
        // limit in Keep is measured against it.
        m_strokes.clear();
        m_pointCount = 0;
        m_picture.fill(kPaper);
    } else if (Keep(message, false)) {
        DrawStroke(message, 0);
    }
    update();
}

bool WhiteBoardCanvas::Keep(const WbMessage& stroke, bool own)
{
    // A stroke is kept whole or not at all, and m_pointCount stays the sum of the points in
    // m_strokes.
    if (m_pointCount + stroke.points.size() > kMaxBoardPoints) {
        qCWarning(lcWhiteBoard) << "the board is full: a stroke of" << stroke.points.size() << "points is not kept";
        return false;
    }
    m_strokes.push_back({stroke, own});
    m_pointCount += stroke.points.size();
    return true;
}

void WhiteBoardCanvas::ClearByUser()
{
    WbMessage clear;
    clear.kind = WbKind::Clear;
    Apply(clear);
    Send(clear);
}

std::vector<std::vector<std::uint8_t>> WhiteBoardCanvas::OwnDrawing() const
{
    std::vector<std::vector<std::uint8_t>> messages;
    for (const KeptStroke& kept : m_strokes) {
        if (kept.own)
            messages.push_back(wbdraw::EncodeWbMessage(kept.stroke));
    }
    return messages;
}

void WhiteBoardCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgb(kPaper));
    painter.drawImage(0, 0, m_picture);
}

void WhiteBoardCanvas::resizeEvent(QResizeEvent*)
{
    // A new QImage has undefined pixels, so it is filled before the strokes are drawn again in
    // their order of arrival.
    m_picture = QImage(size(), QImage::Format_RGB32);
    m_picture.fill(kPaper);
    for (const KeptStroke& kept : m_strokes)
        DrawStroke(kept.stroke, 0);
    // The stroke in progress is not in m_strokes yet and would vanish from the picture until
    // released.
    if (m_drawing)
        DrawStroke(m_stroke, 0);
}

void WhiteBoardCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_drawing = true;
    m_stroke.kind = WbKind::Stroke;
    m_stroke.points.clear();
    AddPoint(event->position().toPoint());
}

void WhiteBoardCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (m_drawing)
        AddPoint(event->position().toPoint());
}

void WhiteBoardCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button does not end the stroke.
    if (!m_drawing || event->button() != Qt::LeftButton)
        return;
    AddPoint(event->position().toPoint());
    m_drawing = false;
    SendStroke();
}

void WhiteBoardCanvas::AddPoint(const QPoint& at)
{
    const WbPoint point = ToPoint(at);
    if (!m_stroke.points.empty() && m_stroke.points.back() == point)
        return;
    m_stroke.points.push_back(point);
    DrawStroke(m_stroke, m_stroke.points.size() > 1 ? m_stroke.points.size() - 2 : 0);
    update();
    // A long stroke leaves in several messages, each starting where the last one ended.
    if (m_stroke.points.size() == wbdraw::kMaxStrokePoints) {
        SendStroke();
        m_stroke.points = {point};
    }
}

void WhiteBoardCanvas::SendStroke()
{
    // Keeping comes first, so a stroke refused by a full board is not sent either and OwnDrawing
    // matches what was reported.
    if (m_stroke.points.empty() || !Keep(m_stroke, true))
        return;
    Send(m_stroke);
}

void WhiteBoardCanvas::DrawStroke(const WbMessage& stroke, std::size_t from)
{
    if (stroke.points.empty() || m_picture.isNull())
        return;
    QPainter painter(&m_picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgb(0xFF000000 | stroke.colour), stroke.width, Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    const auto at = [&](std::size_t i) { return QPoint(stroke.points[i].x, stroke.points[i].y); };
    // A click without movement leaves one point, for which the loop below would draw nothing.
    if (stroke.points.size() == 1) {
        painter.drawPoint(at(0));
        return;
    }
    for (std::size_t i = std::max<std::size_t>(from, 1); i < stroke.points.size(); ++i)
        painter.drawLine(at(i - 1), at(i));
}

void WhiteBoardCanvas::Send(const WbMessage& message)
{
    const std::vector<std::uint8_t> bytes = wbdraw::EncodeWbMessage(message);
    if (!bytes.empty() && m_report)
        m_report(bytes);
}
