#include "ToolkitFont.h"

QFont ToolkitFont(int pixelSize, QFont::Weight weight)
{
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}
