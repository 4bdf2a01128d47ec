/*
 * Leaves the side window list at most once, while its holder lives.
 */
#include "SideWindowEntry.h"

#include "SideWindows.h"

void SideWindowEntry::Forget()
{
    if (m_forgotten)
        return;
    m_forgotten = true;
    if (m_holder && m_list)
        m_list->ForgetSideWindow(m_key);
}
