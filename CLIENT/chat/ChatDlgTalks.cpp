#include "ChatDlg.h"

#include "ChatRichEd.h"
#include "ChatTalk.h"

CChatTalk& CChatDlg::Talk() const
{
    return *m_talk;
}

void CChatDlg::FocusInput()
{
    if (m_editInput)
        m_editInput->setFocus();
}

void CChatDlg::TouchAskingPeer()
{
    if (m_pMainDlg == nullptr)
        return;
    m_pMainDlg->TouchRecentContact(m_nAddr);
    m_pMainDlg->RefreshUserLink(m_nAddr);
}

void CChatDlg::KeepVideoWindow(std::uint32_t id, QWidget* window)
{
    // One video window per id: an item left by a window that closed itself goes first.
    m_videoWindows.RemoveById(id);
    m_videoWindows.AddTail(id, window);
}
