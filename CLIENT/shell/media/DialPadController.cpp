#include "DialPadController.h"

#include "CallDialDlg.h"
#include "MainDlg.h"

CDialPadController::CDialPadController(CMainDlg& main) : m_main(main)
{
}

void CDialPadController::Run()
{
    if (m_dialPad) {
        m_dialPad->raise();
        return;
    }
    CCallDialDlg dialPad(m_main, &m_main);
    m_dialPad = &dialPad;
    dialPad.exec();
    m_dialPad = nullptr;
}
