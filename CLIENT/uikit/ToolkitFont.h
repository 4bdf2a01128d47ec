#pragma once

#include <QFont>

// The toolkit's font: face "宋体" (Qt picks a substitute where it is missing) at a pixel height and weight.
QFont ToolkitFont(int pixelSize, QFont::Weight weight = QFont::Normal);
