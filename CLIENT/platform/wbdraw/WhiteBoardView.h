#pragma once

#include <QWidget>

#include <cstdint>

class QButtonGroup;
class QHBoxLayout;
class WhiteBoardCanvas;

// One board as a member sees it: pen colours and widths, the clear button and the drawing surface.
class WhiteBoardView : public QWidget {
public:
    explicit WhiteBoardView(QWidget* parent);

    WhiteBoardCanvas& Canvas() { return *m_canvas; }

private:
    void AddColourButton(QHBoxLayout& row, QButtonGroup& group, std::uint32_t colour, const QString& name);
    void AddWidthButton(QHBoxLayout& row, QButtonGroup& group, std::uint8_t width, const QString& name);
    void ChoosePen();

    WhiteBoardCanvas* m_canvas = nullptr;
    std::uint32_t m_colour = 0x000000;
    std::uint8_t m_width = 2;
};
