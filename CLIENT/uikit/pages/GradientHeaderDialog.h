#pragma once

#include "InterfaceColors.h"

#include <QDialog>
#include <QFont>
#include <QString>

// The base of the settings pages that sit beside a category list: a framed area with a 30-pixel band
// shading from white to light blue at the top and a bold title in it.
class CGradientHeaderDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kBandHeight = 30;
    static constexpr COLORREF m_clrFrame = MakeColorRef(115, 121, 131);
    static constexpr COLORREF m_clrTitle = MakeColorRef(0, 0, 0);
    static constexpr COLORREF kBandTop = MakeColorRef(255, 255, 255);
    static constexpr COLORREF kBandBottom = MakeColorRef(132, 178, 255);

    explicit CGradientHeaderDialog(QWidget* parent = nullptr);

    // The page's next painting shows the title.
    void SetHeaderText(const QString& text);
    const QString& HeaderText() const { return m_strHeader; }
    // The colour the band shades to from white, and its height.
    void SetBandColour(COLORREF bottom) { m_bandBottom = bottom; }
    void SetBandHeight(int height) { m_bandHeight = height; }
    COLORREF BandColour() const { return m_bandBottom; }
    int BandHeight() const { return m_bandHeight; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_strHeader;
    QFont m_fontHeader;
    COLORREF m_bandBottom = kBandBottom;
    int m_bandHeight = kBandHeight;
};
