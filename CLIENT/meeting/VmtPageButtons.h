#pragma once

#include <QColor>

#include <functional>
#include <map>
#include <span>

class CHoverIconButton;
class QWidget;

// One command button of the conference window's side pages: its control id, text, icon and the
// command it hands to the conference window.
struct VmtPageButton {
    int control;
    const char* text;
    unsigned icon;
    unsigned command;
};

using VmtCommandSink = std::function<void(unsigned command)>;
using VmtButtonMap = std::map<int, CHoverIconButton*>;

inline const QColor kVmtPageBackground(215, 232, 249);
inline constexpr int kVmtButtonHeight = 24;
inline constexpr int kVmtColumnMargin = 2;

// A hover icon button named after its control id, forwarding its command to sink when clicked.
CHoverIconButton* MakeVmtButton(QWidget* parent, const VmtPageButton& spec, const VmtCommandSink& sink);
// Sets a button's text and icon (a numbered skin picture; none when the picture is missing).
void SetVmtButtonLook(CHoverIconButton& button, const char* text, unsigned icon);
// A marked button stands for a running activity: it keeps its selected look through presses and hovering.
void SetVmtButtonMark(CHoverIconButton& button, bool on);
void PaintVmtBackground(QWidget& page);
// Paints the page and fills it with a column of the buttons, top down, each kept under its control id.
VmtButtonMap MakeVmtButtonColumn(QWidget& page, std::span<const VmtPageButton> specs, const VmtCommandSink& sink);
// The width that shows every button of the column with its icon and whole text.
int VmtColumnWidth(const VmtButtonMap& buttons);
// The button of a control id; null for one the page does not have.
CHoverIconButton* FindVmtButton(const VmtButtonMap& buttons, int control);
