#pragma once

#include "WinTypes.h"

#include <QLineEdit>

// A hot key box: the next key pressed with its modifiers becomes the box's key, kept as a virtual key and
// the hot key modifier bits (shift 1, control 2, alt 4).
class CHotKeyEdit : public QLineEdit {
    Q_OBJECT

public:
    static constexpr WORD kShift = 1;
    static constexpr WORD kControl = 2;
    static constexpr WORD kAlt = 4;

    explicit CHotKeyEdit(QWidget* parent = nullptr);

    void SetHotKey(WORD virtualKey, WORD modifiers);
    WORD VirtualKey() const { return m_virtualKey; }
    WORD Modifiers() const { return m_modifiers; }
    // Modifiers in the high byte, virtual key in the low byte.
    WORD Value() const { return static_cast<WORD>((m_modifiers << 8) | (m_virtualKey & 0xFF)); }

    // The virtual key of a Qt key (letters, digits, F1 to F12); 0 for others.
    static WORD VirtualKeyOf(int qtKey);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowKey();

    WORD m_virtualKey = 0;
    WORD m_modifiers = 0;
};
