/*
 * Runs the dial pad as a modal dialog on the stack; m_dialPad is set just while exec() runs, so a
 * second command raises the running one.
 */
#include "DialPadController.h"

#include "CallDialDlg.h"

CDialPadController::CDialPadController(CUserLists& users, IAudioLevels& audio, ICallWindows& calls, QWidget& window)
    : m_users(users), m_audio(audio), m_calls(calls), m_window(window)
{
}

void CDialPadController::Run()
{
    if (m_dialPad) {
        m_dialPad->raise();
        return;
    }
    CCallDialDlg dialPad(m_users, m_audio, m_calls, &m_window);
    m_dialPad = &dialPad;
    dialPad.exec();
    m_dialPad = nullptr;
}
