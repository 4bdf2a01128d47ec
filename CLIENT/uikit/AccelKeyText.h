#pragma once

#include "WinTypes.h"

#include <QString>

// One accelerator-table entry: flag bits, a key (a virtual key with FVIRTKEY, else a character) and a command.
struct ACCEL {
    BYTE fVirt = 0;
    WORD key = 0;
    WORD cmd = 0;
};

constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

// The name a keyboard shows for a virtual key ("S", "F5", "Enter", "Num 3"); empty for an unknown key.
QString VirtualKeyName(WORD key);

// Turns an accelerator entry into the text a menu entry shows at its right edge ("Ctrl+Shift+S").
class CAccelKeyText {
public:
    explicit CAccelKeyText(const ACCEL* accel) : m_pAccel(accel) {}

    void GetText(QString& text) const;

private:
    const ACCEL* m_pAccel;
};
