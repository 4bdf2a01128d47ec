/*
 * Takes a side window out of the main window's list once.
 */
#include "SideWindowEntry.h"

#include "MainDlg.h"

void SideWindowEntry::Forget()
{
    if (m_forgotten)
        return;
    m_forgotten = true;
    if (m_main)
        m_main->ForgetSideWindow(m_key);
}
