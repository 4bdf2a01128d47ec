#pragma once

class QPushButton;
class QString;
class QWidget;

// The conference window's buttons take no more room than their text or picture needs, so the window fits a
// small screen: a text button may shrink to its text (the style would keep it 80 pixels wide).
void LetShrinkToText(QPushButton& button);

// An image button of the room's command row: the skin picture of the resource number with the command's name
// as tool tip, or the name itself where the picture cannot be read. objectName "button<control>".
QPushButton* MakeImageButton(QWidget* parent, int control, const QString& name, unsigned icon);
