#pragma once

#include "InterfaceColors.h"

#include <QFont>
#include <QLabel>

// A plain text label with its own font and colours, word-wrapped from the top, over a solid
// background or transparently over its parent.
class CSkinStatic : public QLabel {
    Q_OBJECT

public:
    explicit CSkinStatic(QWidget* parent = nullptr);
    CSkinStatic(const QString& text, QWidget* parent = nullptr);

    void SetBkColor(COLORREF colour) { m_bkColor = colour; }
    void SetTransparent(bool on) { m_transparent = on; }

    COLORREF m_textColor = MakeColorRef(0, 0, 0);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    COLORREF m_bkColor = MakeColorRef(255, 255, 255);
    QFont m_font;
    bool m_transparent = false;
};
