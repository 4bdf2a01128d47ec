/*
 * Gives tests a real, visible widget that is also registered in the window table, so code that
 * takes an HWND can draw on it and the test can then inspect its pixels. Messages sent to it are
 * answered with 0.
 */
#pragma once

#include "WindowTable.h"

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QWidget>

// A shown window of the window table with a plain background that no test pattern colour matches.
class CVideoTestWindow final : public QWidget, public IWindowReceiver {
public:
    static QColor Background() { return QColor(40, 80, 120); }

    CVideoTestWindow(int width, int height) : m_registration(*this, *this)
    {
        setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, Background());
        setPalette(palette);
        resize(width, height);
        show();
    }

    HWND hwnd() const { return m_registration.hwnd(); }
    LRESULT OnWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }

    // One fixed pixel format, without alpha, keeps colour comparisons exact.
    QImage Grab() { return grab().toImage().convertToFormat(QImage::Format_RGB32); }
    bool ShowsBackgroundAt(int x, int y) { return Grab().pixelColor(x, y) == Background(); }

private:
    CWindowRegistration m_registration;
};
