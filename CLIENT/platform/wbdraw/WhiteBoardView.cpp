/*
 * Builds a row of pen buttons above the canvas and keeps the chosen colour and width. A click on a
 * colour or width button stores its value, and ChoosePen hands both to the canvas, so changing one
 * leaves the other as it was. The clear button goes straight to the canvas, which empties itself
 * and reports the clear.
 */
#include "WhiteBoardView.h"

#include "WhiteBoardCanvas.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

WhiteBoardView::WhiteBoardView(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    // Button groups are exclusive by default; two separate ones let one colour and one width be
    // checked at the same time.
    auto* colours = new QButtonGroup(this);
    auto* widths = new QButtonGroup(this);
    AddColourButton(*row, *colours, 0x000000, QString::fromUtf8("黑色"));
    AddColourButton(*row, *colours, 0xFF0000, QString::fromUtf8("红色"));
    AddColourButton(*row, *colours, 0x0000FF, QString::fromUtf8("蓝色"));
    AddColourButton(*row, *colours, 0x008000, QString::fromUtf8("绿色"));
    row->addSpacing(8);
    AddWidthButton(*row, *widths, 2, QString::fromUtf8("细"));
    AddWidthButton(*row, *widths, 4, QString::fromUtf8("中"));
    AddWidthButton(*row, *widths, 8, QString::fromUtf8("粗"));
    row->addSpacing(8);
    auto* clear = new QToolButton(this);
    clear->setText(QString::fromUtf8("清除"));
    clear->setObjectName(QString::fromUtf8("wbClear"));
    row->addWidget(clear);
    row->addStretch();
    column->addLayout(row);
    m_canvas = new WhiteBoardCanvas(this);
    // The stretch of 1 gives the canvas all the height the button row leaves.
    column->addWidget(m_canvas, 1);
    connect(clear, &QToolButton::clicked, this, [this] { m_canvas->ClearByUser(); });
    // Has to come after m_canvas is set, and makes the canvas agree with the buttons checked at
    // the start.
    ChoosePen();
}

void WhiteBoardView::AddColourButton(QHBoxLayout& row, QButtonGroup& group, std::uint32_t colour, const QString& name)
{
    auto* button = new QToolButton(this);
    QPixmap swatch(14, 14);
    swatch.fill(QColor::fromRgb(0xFF000000 | colour));
    button->setIcon(swatch);
    button->setToolTip(name);
    // The button shows only a swatch, so this name is what identifies it to assistive tools and to
    // the tests.
    button->setAccessibleName(name);
    button->setCheckable(true);
    // Compares with the member's initial value, so the black button starts checked.
    button->setChecked(colour == m_colour);
    group.addButton(button);
    row.addWidget(button);
    connect(button, &QToolButton::clicked, this, [this, colour] {
        m_colour = colour;
        ChoosePen();
    });
}

void WhiteBoardView::AddWidthButton(QHBoxLayout& row, QButtonGroup& group, std::uint8_t width, const QString& name)
{
    auto* button = new QToolButton(this);
    button->setText(name);
    button->setCheckable(true);
    button->setChecked(width == m_width);
    group.addButton(button);
    row.addWidget(button);
    connect(button, &QToolButton::clicked, this, [this, width] {
        m_width = width;
        ChoosePen();
    });
}

void WhiteBoardView::ChoosePen()
{
    m_canvas->SetPen(m_colour, m_width);
}
