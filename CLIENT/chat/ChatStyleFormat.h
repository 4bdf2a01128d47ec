#pragma once

#include "ChatFontStyle.h"
#include "WinTypes.h"

#include <QFont>
#include <QTextCharFormat>

// The chat style of an input font and its colour (size in twips; 200 when the font names none).
ChatFontStyle ChatStyleOfFont(const QFont& font, COLORREF colour);

// The format a received style is shown in, over base: a style that names no size is shown in
// ownFormat's font and colour.
QTextCharFormat ChatStyleFormat(const ChatFontStyle& style, QTextCharFormat base, const QTextCharFormat& ownFormat);

// The signed-in user's stored chat font, or 10-point "宋体" in black; colour gets its colour.
QFont LoadChatInputFont(COLORREF* colour);

class QWidget;
// The font dialog over the input's current format; a choice is stored as the user's chat font and
// written to font and colour. False when the user cancelled.
bool ChooseChatInputFont(QWidget* parent, const QTextCharFormat& current, QFont* font, COLORREF* colour);
