#pragma once

class CCallDialDlg;
class CMainDlg;

// Command 1442 of the main window: runs the dial pad modally, one at a time.
class CDialPadController {
public:
    explicit CDialPadController(CMainDlg& main);

    void Run();
    // The running dial pad, else null.
    CCallDialDlg* DialPad() const { return m_dialPad; }

private:
    CMainDlg& m_main;
    CCallDialDlg* m_dialPad = nullptr;
};
