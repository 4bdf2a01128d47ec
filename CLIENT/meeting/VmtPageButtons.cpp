#include "VmtPageButtons.h"

#include "IconTextButton.h"
#include "SkinBitmap.h"

#include <QPalette>
#include <QPixmap>
#include <QVBoxLayout>

CIconTextButton* MakeVmtButton(QWidget* parent, const VmtPageButton& spec, const VmtCommandSink& sink)
{
    auto* button = new CIconTextButton(parent);
    button->setObjectName(QString::number(spec.control));
    button->setFixedHeight(kVmtButtonHeight);
    SetVmtButtonLook(*button, spec.text, spec.icon);
    const unsigned command = spec.command;
    QObject::connect(button, &CIconTextButton::clicked, button, [sink, command] {
        if (sink)
            sink(command);
    });
    return button;
}

void SetVmtButtonLook(CIconTextButton& button, const char* text, unsigned icon)
{
    button.setText(QString::fromUtf8(text));
    button.SetIcon(QPixmap::fromImage(LoadSkinResource(icon)));
}

void PaintVmtBackground(QWidget& page)
{
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, kVmtPageBackground);
    page.setPalette(palette);
    page.setAutoFillBackground(true);
}

VmtButtonMap MakeVmtButtonColumn(QWidget& page, std::span<const VmtPageButton> specs, const VmtCommandSink& sink)
{
    PaintVmtBackground(page);
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(1);
    VmtButtonMap buttons;
    for (const VmtPageButton& spec : specs) {
        CIconTextButton* button = MakeVmtButton(&page, spec, sink);
        buttons[spec.control] = button;
        column->addWidget(button);
    }
    column->addStretch();
    return buttons;
}

CIconTextButton* FindVmtButton(const VmtButtonMap& buttons, int control)
{
    const auto found = buttons.find(control);
    return found == buttons.end() ? nullptr : found->second;
}
