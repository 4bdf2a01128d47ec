#pragma once

#include "WinTypes.h"

#include <QFont>
#include <QLabel>

// The static text of the settings and information pages: its own background and text colour, its own
// 12-pixel font, the text on one line, left-aligned and centred vertically.
class CParaLabel : public QLabel {
    Q_OBJECT

public:
    explicit CParaLabel(QWidget* parent = nullptr);

    void SetBackgroundColor(COLORREF colour);
    void SetTextColor(COLORREF colour);
    void SetLabelFont(const QFont& font);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    COLORREF m_background;
    COLORREF m_textColour;
    QFont m_font;
};
