/*
 * Builds the side pages' button columns from tables of VmtPageButton. MakeVmtButtonColumn colours
 * the page, makes each button through MakeVmtButton and returns a map by control id, which the
 * width and lookup functions read. A click passes the command of the button's table row to the
 * sink.
 */
#include "VmtPageButtons.h"

#include "HoverIconButton.h"

#include <QPalette>
#include <QVBoxLayout>

#include <algorithm>

CHoverIconButton* MakeVmtButton(QWidget* parent, const VmtPageButton& spec, const VmtCommandSink& sink)
{
    auto* button = new CHoverIconButton(parent);
    button->setObjectName(QString::number(spec.control));
    button->setFixedHeight(kVmtButtonHeight);
    SetVmtButtonLook(*button, spec.text, spec.icon);
    const unsigned command = spec.command;
    // The lambda holds its own copies of sink and command, so neither argument has to outlive this
    // call. With an empty sink a click does nothing.
    QObject::connect(button, &CHoverIconButton::clicked, button, [sink, command] {
        if (sink)
            sink(command);
    });
    return button;
}

void SetVmtButtonLook(CHoverIconButton& button, const char* text, unsigned icon)
{
    button.setText(QString::fromUtf8(text));
    button.SetIcons(icon, 0);
}

void SetVmtButtonMark(CHoverIconButton& button, bool on)
{
    button.SetSelected(on ? CHoverIconButton::kStateSelected : CHoverIconButton::kStateNormal);
}

void PaintVmtBackground(QWidget& page)
{
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, kVmtPageBackground);
    page.setPalette(palette);
    // A plain child widget does not fill itself with the palette's window colour unless this is
    // on.
    page.setAutoFillBackground(true);
}

VmtButtonMap MakeVmtButtonColumn(QWidget& page, std::span<const VmtPageButton> specs, const VmtCommandSink& sink)
{
    PaintVmtBackground(page);
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(kVmtColumnMargin, kVmtColumnMargin, kVmtColumnMargin, kVmtColumnMargin);
    column->setSpacing(1);
    VmtButtonMap buttons;
    for (const VmtPageButton& spec : specs) {
        CHoverIconButton* button = MakeVmtButton(&page, spec, sink);
        // The map only points at the buttons; the page owns them as their parent. Of two rows with
        // the same id, the map would keep the later one.
        buttons[spec.control] = button;
        column->addWidget(button);
    }
    column->addStretch();
    return buttons;
}

int VmtColumnWidth(const VmtButtonMap& buttons)
{
    // The text is drawn up to the button's right edge; a little room keeps it clear of the frame.
    constexpr int kTextEnd = 4;
    int widest = 0;
    for (const auto& [control, button] : buttons)
        widest = std::max(widest, button->TextLeft() + button->fontMetrics().horizontalAdvance(button->text()));
    // A widest button whose text ends at 100 gives 100 + 4 + 2 * 2 = 108.
    return widest + kTextEnd + 2 * kVmtColumnMargin;
}

CHoverIconButton* FindVmtButton(const VmtButtonMap& buttons, int control)
{
    const auto found = buttons.find(control);
    return found == buttons.end() ? nullptr : found->second;
}
