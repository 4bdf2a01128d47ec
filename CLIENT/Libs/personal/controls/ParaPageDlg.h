#pragma once

#include "WinTypes.h"

#include <QFont>
#include <QString>
#include <QWidget>

// The base of the library's pages: a one-pixel frame and a title band with a 64-step gradient under the
// page's title. It paints no background of its own: a page paints its background before calling
// CParaPageDlg::paintEvent.
class CParaPageDlg : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTitleLeft = 16;
    static constexpr int kTitleRightMargin = 6;

    explicit CParaPageDlg(QWidget* parent = nullptr);

    void SetTitle(const QString& title);
    void SetTitleColor(COLORREF colour);
    void SetFrameColor(COLORREF colour);
    void SetGradientStart(COLORREF colour);
    void SetGradientEnd(COLORREF colour);
    void SetBandHeight(int pixels);
    void SetTitleFont(const QFont& font);

    const QString& Title() const { return m_title; }
    int BandHeight() const { return m_bandHeight; }
    // The band's rectangle: inside the frame, band height high.
    QRect BandRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    COLORREF m_titleColour;
    QFont m_titleFont;
    COLORREF m_frameColour;
    COLORREF m_gradientStart;
    COLORREF m_gradientEnd;
    int m_bandHeight = 30;
};
