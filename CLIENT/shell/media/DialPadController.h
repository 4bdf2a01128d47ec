#pragma once

class CCallDialDlg;
class CUserLists;
class IAudioLevels;
class ICallWindows;
class QWidget;

// Command 1442 of the main window: runs the dial pad modally, one at a time.
class CDialPadController {
public:
    CDialPadController(CUserLists& users, IAudioLevels& audio, ICallWindows& calls, QWidget& window);

    void Run();
    // The running dial pad, else null.
    CCallDialDlg* DialPad() const { return m_dialPad; }

private:
    CUserLists& m_users;
    IAudioLevels& m_audio;
    ICallWindows& m_calls;
    QWidget& m_window;
    CCallDialDlg* m_dialPad = nullptr;
};
