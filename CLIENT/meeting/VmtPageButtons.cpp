#include "VmtPageButtons.h"

#include "IconTextButton.h"
#include "SkinBitmap.h"

#include <QPalette>
#include <QPixmap>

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
