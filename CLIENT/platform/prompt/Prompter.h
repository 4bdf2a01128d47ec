#pragma once

#include "WinTypes.h"

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

// Message-box styles and answers, with their usual values.
constexpr UINT MB_OK = 0x00;
constexpr UINT MB_OKCANCEL = 0x01;
constexpr UINT MB_YESNOCANCEL = 0x03;
constexpr UINT MB_YESNO = 0x04;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON2 = 0x100;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// A font as the font chooser shows it: face, size and effects, plus the text colour.
struct PromptFont {
    QFont font;
    QColor color;
};

// Everything that stops to ask the user: message boxes and the file and font choosers. Windows call
// Prompter(); tests install a CScriptedPrompter that answers instead of a person.
class IPrompter {
public:
    virtual ~IPrompter() = default;

    // type: one button set, an optional icon and MB_DEFBUTTON2; returns the IDxxx of the button chosen
    // (closing the box counts as IDCANCEL where there is one, else as the only or the last button).
    virtual int MessageBox(QWidget* parent, const QString& text, const QString& caption, UINT type) = 0;
    // filter as Qt writes it ("Pictures (*.bmp *.jpg)"); an empty result means cancelled.
    virtual QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                    const QString& filter) = 0;
    // Asks before replacing an existing file.
    virtual QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& suggestedPath,
                                    const QString& filter) = 0;
    // The same chooser for a caller that asks about an existing file itself.
    virtual QString GetSaveFileNameUnasked(QWidget* parent, const QString& caption, const QString& suggestedPath,
                                           const QString& filter)
    {
        return GetSaveFileName(parent, caption, suggestedPath, filter);
    }
    // A folder chooser; an empty result means cancelled.
    virtual QString GetFolderName(QWidget* parent, const QString& caption) = 0;
    // Starts from font; on OK stores the choice there and returns true.
    virtual bool ChooseFont(QWidget* parent, PromptFont& font) = 0;
};

// The prompter in use: the widget one unless SetPrompter installed another.
IPrompter& Prompter();
// Installs prompter (nullptr goes back to the widget one); returns the previous one (nullptr for the widget one).
IPrompter* SetPrompter(IPrompter* prompter);
