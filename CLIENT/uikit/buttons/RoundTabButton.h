#pragma once

#include "InterfaceColors.h"
#include "WinTypes.h"

#include <QFont>
#include <QString>
#include <QWidget>

// Sent to the owner after every click: wParam the button (CRoundTabButton*), lParam its state.
constexpr UINT WM_ROUND_TAB_CLICK = WM_USER + 1500;

// A header bar with rounded corners and a centred caption: light blue with a gradient at its right end, a
// warmer look under the mouse. The owner keeps a state in it (the main window: 1 open, 2 closed) and hears of
// every click, wherever the mouse button comes up once it went down on the bar.
class CRoundTabButton : public QWidget {
    Q_OBJECT

public:
    static constexpr int kGradientWidth = 150;

    explicit CRoundTabButton(QWidget* parent = nullptr);

    // Places the bar in parent at the rectangle, shows it and sends clicks to owner; false without a parent.
    bool Create(QWidget* parent, HWND owner, int left, int top, int right, int bottom, const QString& caption);
    // Keeps the owner's state for the next click; the look does not depend on it.
    void SetSelected(int state);

    int GetState() const { return m_state; }
    const QString& Caption() const { return m_caption; }
    bool IsHover() const { return m_hover; }
    bool IsPressed() const { return m_pressed; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    HWND m_owner = 0;
    COLORREF m_bkColor = MakeColorRef(255, 255, 255);
    int m_state = 2;
    COLORREF m_normalColor = MakeColorRef(196, 234, 255);
    COLORREF m_normalGradientEnd = MakeColorRef(193, 233, 253);
    COLORREF m_hoverColor = MakeColorRef(212, 239, 255);
    COLORREF m_hoverGradientEnd = MakeColorRef(164, 245, 255);
    bool m_hover = false;
    QString m_caption;
    QFont m_font;
    COLORREF m_textColor = MakeColorRef(49, 73, 148);
    UINT m_clickMessage = WM_ROUND_TAB_CLICK;
    bool m_pressed = false;
};
