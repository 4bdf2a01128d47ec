#pragma once

#include <QProxyStyle>

// The style of the owner-drawn menus: the menu that shows an entry measures and draws it; the frame
// is a one-pixel shadow line around the menu's background.
class COwnerDrawMenuStyle : public QProxyStyle {
    Q_OBJECT

public:
    COwnerDrawMenuStyle();

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
        QStyleHintReturn* returnData) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
        const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget) const override;
};
