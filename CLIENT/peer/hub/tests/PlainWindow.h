#pragma once

#include "WindowTable.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

#include <cstdlib>

// A shown window of the window table in one plain colour.
class PlainWindow final : public QWidget, public IWindowReceiver {
public:
    PlainWindow(const QColor& colour, const QRect& geometry) : m_registration(*this, *this)
    {
        setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, colour);
        setPalette(palette);
        setGeometry(geometry);
        show();
    }

    HWND hwnd() const { return m_registration.hwnd(); }
    LRESULT OnWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }

private:
    CWindowRegistration m_registration;
};

// Close enough for a colour that went through JPEG.
inline bool Near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24
        && std::abs(a.blue() - b.blue()) < 24;
}
