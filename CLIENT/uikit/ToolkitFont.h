#pragma once

#include <QFont>

// The toolkit's font: face "宋体" (Qt picks a substitute where it is missing) at a pixel height and weight;
// bold ones as BoldFromRegularFace makes them.
QFont ToolkitFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// The font in bold, drawn from its family's regular face emboldened where the family has one: the bold
// face of a Chinese family is a second file of some 20 MB, over 3 MB of it resident for a few captions.
QFont BoldFromRegularFace(QFont font);

// Makes a font with Chinese glyphs the application font when the current one has none, so the program's
// texts never show as empty boxes: "Noto Sans CJK SC" (what the set-up installs) when it is there, else the
// first installed font that covers simplified Chinese. Where "宋体" is not installed, the toolkit's font is
// drawn in that Chinese font too. False, with one log line, when no font covers it.
bool UseChineseApplicationFont();
