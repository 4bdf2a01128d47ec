#pragma once

#include <QFont>

// The toolkit's font: face "宋体" (Qt picks a substitute where it is missing) at a pixel height and weight.
QFont ToolkitFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// Makes a font with Chinese glyphs the application font when the current one has none, so the program's
// texts never show as empty boxes: "Noto Sans CJK SC" (what the set-up installs) when it is there, else the
// first installed font that covers simplified Chinese. Where "宋体" is not installed, the toolkit's font is
// drawn in that Chinese font too. False, with one log line, when no font covers it.
bool UseChineseApplicationFont();
