/*
 * Turns a key press into a virtual key with modifier bits and shows it as text such as "Ctrl + Alt
 * + A". SetHotKey stores and displays a key silently; only a key press also emits textEdited.
 */
#include "HotKeyEdit.h"

#include <QKeyEvent>
#include <QStringList>

CHotKeyEdit::CHotKeyEdit(QWidget* parent)
    : QLineEdit(parent)
{
    // Read-only keeps ordinary text out, while the keyPressEvent override still receives the keys.
    setReadOnly(true);
    ShowKey();
}

WORD CHotKeyEdit::VirtualKeyOf(int qtKey)
{
    // Qt's codes for letters and digits equal the virtual key codes. Function keys need the shift
    // below: F5 becomes 0x70 + 4 = 0x74.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return static_cast<WORD>(qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return static_cast<WORD>(0x70 + (qtKey - Qt::Key_F1));
    return 0;
}

void CHotKeyEdit::SetHotKey(WORD virtualKey, WORD modifiers)
{
    m_virtualKey = virtualKey;
    m_modifiers = modifiers;
    ShowKey();
}

void CHotKeyEdit::keyPressEvent(QKeyEvent* event)
{
    const WORD key = VirtualKeyOf(event->key());
    // Shift pressed alone maps to 0 as well, so the old key stays until a usable key arrives.
    if (key == 0 || !isEnabled())
        return;
    const Qt::KeyboardModifiers held = event->modifiers();
    WORD modifiers = 0;
    if (held & Qt::ShiftModifier)
        modifiers |= kShift;
    if (held & Qt::ControlModifier)
        modifiers |= kControl;
    if (held & Qt::AltModifier)
        modifiers |= kAlt;
    SetHotKey(key, modifiers);
    // setText never emits textEdited, so the signal is sent by hand.
    Q_EMIT textEdited(text());
}

void CHotKeyEdit::ShowKey()
{
    if (m_virtualKey == 0) {
        setText(QStringLiteral("无"));
        return;
    }
    QStringList parts;
    if (m_modifiers & kControl)
        parts << QStringLiteral("Ctrl");
    if (m_modifiers & kShift)
        parts << QStringLiteral("Shift");
    if (m_modifiers & kAlt)
        parts << QStringLiteral("Alt");
    if (m_virtualKey >= 0x70 && m_virtualKey <= 0x7B)
        parts << QStringLiteral("F%1").arg(m_virtualKey - 0x70 + 1);
    else
        parts << QString(QChar(m_virtualKey));
    setText(parts.join(QStringLiteral(" + ")));
}
