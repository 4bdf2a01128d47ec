#pragma once

#include "InterfaceColors.h"

#include <QString>
#include <QWidget>

#include <cstdint>

// A progress bar that paints itself: a filled and an empty part and a centred text that changes colour where
// it crosses the border between them. The text is the window text when one is set, else the percentage.
// Range and position are 64-bit, so a transfer's byte counts can be used as they are.
class CPercentProgressCtrl : public QWidget {
    Q_OBJECT

public:
    explicit CPercentProgressCtrl(QWidget* parent = nullptr);

    // Does not repaint; returns the upper end.
    std::int64_t SetRange(std::int64_t lower, std::int64_t upper);
    // Repaints at once, but only when the filled width changes; returns the previous position.
    std::int64_t SetPos(std::int64_t pos);
    std::int64_t GetPos() const { return m_nPos; }
    // A text shown in place of the percentage; an empty one brings the percentage back.
    void SetWindowText(const QString& text);
    const QString& GetWindowText() const { return m_strText; }

    // The filled width for the current size, range and position (may lie outside 0..width).
    std::int64_t FilledWidth() const;
    // What the bar shows as its text.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double Fraction() const;

    std::int64_t m_nPos = 0;
    std::int64_t m_nMax = 100;
    std::int64_t m_nMin = 0;
    QString m_strText;
    std::int64_t m_nBarWidth = -1; // at the last repaint; -1 forces the next one
    COLORREF m_clrBar;
    COLORREF m_clrBack;
    COLORREF m_clrTextOnBack;
    COLORREF m_clrTextOnBar;
};
