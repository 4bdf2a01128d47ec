#pragma once

#include "WinTypes.h"

#include <functional>

// The mixer notification a volume change posts to every window that opened a mixer line: wParam the
// mixer handle, lParam the control id.
inline constexpr UINT MM_MIXM_CONTROL_CHANGE = 0x3D1;

// Which line SelectLine chooses.
inline constexpr int kMixerRecordingLine = 0;
inline constexpr int kMixerSpeakerLine = 1;

// One volume control of the process's mixer: the speakers' master volume or the recording volume, each
// 0..65535 and full at start. The wizard's audio streams play and record at these volumes; a change made
// through any line object reaches every window that opened one.
class CMixerLine {
public:
    CMixerLine() = default;
    ~CMixerLine();
    CMixerLine(const CMixerLine&) = delete;
    CMixerLine& operator=(const CMixerLine&) = delete;

    // Notifications go to window (0 for none). Always true.
    bool Open(HWND window);
    // kMixerSpeakerLine or kMixerRecordingLine; false before Open or for another value.
    bool SelectLine(int which);
    // Both false until a line is selected.
    bool GetValue(DWORD* value) const;
    bool SetValue(DWORD value);

    DWORD Minimum() const { return 0; }
    DWORD Maximum() const { return 65535; }
    UINT_PTR MixerHandle() const { return m_open ? 1 : 0; }
    // 0 until a line is selected.
    DWORD ControlId() const { return m_line < 0 ? 0 : static_cast<DWORD>(m_line + 1); }

private:
    bool m_open = false;
    HWND m_window = 0;
    int m_line = -1;
};

// The volume of a line as a fraction, 0.0 to 1.0.
double MixerVolume(int which);
// Calls listener(which, volume) after each change until removed; returns its key.
int AddMixerListener(std::function<void(int which, double volume)> listener);
void RemoveMixerListener(int key);
// Back to full volume on both lines (a test's clean start).
void ResetMixerVolumes();
