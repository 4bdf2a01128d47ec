#pragma once

#include "WinTypes.h"

#include <QLabel>

#include <string>
#include <string_view>

class QFontMetrics;

// What a link label of the given width draws of a GBK text: the whole text when it fits in the room from
// x = 4 to the right edge, else the longest beginning (whole characters, at most 300 bytes) that stays
// left of a "..." at the right edge; cut reports which.
std::string LinkLabelShownText(std::string_view gbk, const QFontMetrics& metrics, int width, bool* cut);

// A text link: blue and with a hand cursor while the mouse rests on it, a click for the parent, and a text
// that ends in "..." at the right edge when it does not fit. The text is read from the label once, at the
// first painting, and kept; later changes are not shown. It draws in its parent's font.
class CParaLinkLabel : public QLabel {
    Q_OBJECT

public:
    static constexpr COLORREF kHoverColour = RGB(0, 0, 255);
    static constexpr std::size_t kMaxShownBytes = 300;

    explicit CParaLinkLabel(const QString& text, QWidget* parent = nullptr);

    void SetTextColor(COLORREF colour) { m_textColour = colour; }
    void SetColorOnHover(bool on) { m_colourOnHover = on; }
    COLORREF CurrentTextColor() const { return m_textColour; }
    bool IsHovering() const { return m_hovering; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void EndHover();

    COLORREF m_textColour = RGB(0, 0, 0);
    COLORREF m_savedColour = RGB(0, 0, 0);
    bool m_colourOnHover = true;
    bool m_hovering = false;
    std::string m_keptText; // GBK
    bool m_keptValid = false;
};
