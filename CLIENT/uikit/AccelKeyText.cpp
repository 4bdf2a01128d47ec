/*
 * Builds a shortcut's menu text from its flag bits and key. GetText writes the modifiers in the
 * fixed order Ctrl, Shift, Alt, then the key, which VirtualKeyName names by range or from the
 * table. Flags 0x0D with key 'S' give "Ctrl+Shift+S".
 */
#include "AccelKeyText.h"

#include <array>

namespace {

constexpr WORD kEscape = 27;

struct KeyName {
    WORD key;
    const char* name;
};

// The names of a US keyboard layout for the keys that are not a letter, digit or function key.
constexpr std::array kKeyNames = {
    KeyName{0x08, "Backspace"}, KeyName{0x09, "Tab"}, KeyName{0x0D, "Enter"}, KeyName{0x13, "Pause"},
    KeyName{0x14, "Caps Lock"}, KeyName{0x1B, "Esc"}, KeyName{0x20, "Space"}, KeyName{0x21, "Page Up"},
    KeyName{0x22, "Page Down"}, KeyName{0x23, "End"}, KeyName{0x24, "Home"}, KeyName{0x25, "Left"},
    KeyName{0x26, "Up"}, KeyName{0x27, "Right"}, KeyName{0x28, "Down"}, KeyName{0x2D, "Insert"},
    KeyName{0x2E, "Delete"}, KeyName{0x6A, "Num *"}, KeyName{0x6B, "Num +"}, KeyName{0x6D, "Num -"},
    KeyName{0x6E, "Num Del"}, KeyName{0x6F, "Num /"}, KeyName{0x90, "Num Lock"}, KeyName{0x91, "Scroll Lock"},
    KeyName{0xBA, ";"}, KeyName{0xBB, "="}, KeyName{0xBC, ","}, KeyName{0xBD, "-"}, KeyName{0xBE, "."},
    KeyName{0xBF, "/"}, KeyName{0xC0, "`"}, KeyName{0xDB, "["}, KeyName{0xDC, "\\"}, KeyName{0xDD, "]"},
    KeyName{0xDE, "'"},
};

} // namespace

QString VirtualKeyName(WORD key)
{
    // Virtual key codes of digits and capital letters equal their ASCII codes; lower-case codes
    // mean other keys, 0x63 being "Num 3".
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return QString(QChar(key));
    if (key >= 0x60 && key <= 0x69)
        return QStringLiteral("Num %1").arg(key - 0x60);
    // The + 1 is there because 0x70 is F1: 0x74 gives "F5", and 0x87 gives "F24".
    if (key >= 0x70 && key <= 0x87)
        return QStringLiteral("F%1").arg(key - 0x70 + 1);
    for (const KeyName& entry : kKeyNames) {
        if (entry.key == key)
            return QString::fromLatin1(entry.name);
    }
    return {};
}

void CAccelKeyText::GetText(QString& text) const
{
    // Cleared first, so a null entry yields an empty text.
    text.clear();
    if (!m_pAccel)
        return;
    if (m_pAccel->fVirt & FCONTROL)
        text += QStringLiteral("Ctrl+");
    if (m_pAccel->fVirt & FSHIFT)
        text += QStringLiteral("Shift+");
    if (m_pAccel->fVirt & FALT)
        text += QStringLiteral("Alt+");
    // Without FVIRTKEY the key is a character; the escape character has no printable form and is
    // left out.
    if (m_pAccel->fVirt & FVIRTKEY)
        text += VirtualKeyName(m_pAccel->key);
    else if (m_pAccel->key != kEscape)
        text += QChar(m_pAccel->key);
}
