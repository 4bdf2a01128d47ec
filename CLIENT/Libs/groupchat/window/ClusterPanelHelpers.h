#pragma once

#include <QPoint>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QWidget;

// What the chat window and its panels share in drawing and menus.

// Height of the header band of the bulletin board and the member panel.
inline constexpr int kPanelBandHeight = 22;

// Paints a side panel's background, rounded frame and header band with its title.
void PaintPanelBand(QWidget& panel, const QString& title);

// Opens a menu of (command, text) entries (command 0: a separator) at a screen point without a loop of its
// own; the chosen command goes to the callback, and the menu deletes itself when it closes.
void PopUpCommandMenu(QWidget& owner, const std::vector<std::pair<int, QString>>& entries, int checked,
                      const QPoint& at, std::function<void(int)> chosen);
