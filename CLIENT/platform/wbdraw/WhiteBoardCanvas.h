#pragma once

#include "WhiteBoardData.h"

#include <QImage>
#include <QWidget>

#include <functional>

// The drawing surface: the local user's strokes are drawn at once and reported as messages; other
// members' messages are drawn as they come. The strokes are kept, so a board that is hidden or resized
// loses nothing; the picture only caches them at the surface's size.
class WhiteBoardCanvas : public QWidget {
public:
    using Report = std::function<void(const std::vector<std::uint8_t>&)>;

    explicit WhiteBoardCanvas(QWidget* parent);

    void SetReport(Report report) { m_report = std::move(report); }
    void SetPen(std::uint32_t colour, std::uint8_t width);
    void Apply(const wbdraw::WbMessage& message);
    // Clears the board and tells the others.
    void ClearByUser();
    std::size_t PointCount() const { return m_pointCount; }
    // The local user's strokes the board shows, as the messages that reported them.
    std::vector<std::vector<std::uint8_t>> OwnDrawing() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void AddPoint(const QPoint& at);
    void SendStroke();
    bool Keep(const wbdraw::WbMessage& stroke, bool own);
    void DrawStroke(const wbdraw::WbMessage& stroke, std::size_t from);
    void Send(const wbdraw::WbMessage& message);

    QImage m_picture;
    struct KeptStroke {
        wbdraw::WbMessage stroke;
        bool own = false;
    };
    std::vector<KeptStroke> m_strokes;
    std::size_t m_pointCount = 0;
    Report m_report;
    wbdraw::WbMessage m_stroke;
    bool m_drawing = false;
};
