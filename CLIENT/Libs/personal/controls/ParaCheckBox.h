#pragma once

#include <QCheckBox>

// The check box of the settings pages: the box at the left edge and the text 20 pixels to the right, in its
// own 12-pixel font. It paints no background, and looks the same focused, hovered or disabled.
class CParaCheckBox : public QCheckBox {
    Q_OBJECT

public:
    static constexpr int kBoxSize = 13;
    static constexpr int kTextLeft = 20;

    explicit CParaCheckBox(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
