#include "MainDlg.h"

#include "CallDialDlg.h"
#include "ChatDlg.h"
#include "GbkText.h"

void CMainDlg::OnDialPad()
{
    if (m_pDialPad) {
        m_pDialPad->raise();
        return;
    }
    CCallDialDlg dialPad(*this, this);
    m_pDialPad = &dialPad;
    dialPad.exec();
    m_pDialPad = nullptr;
}

CChatDlg* CMainDlg::OpenCallWindow(UserRecord* user)
{
    if (!user)
        return nullptr;
    const bool open = FindChatWindow(user->uid) != nullptr;
    CChatDlg* chat = OpenChatWindow(user, nullptr);
    if (!chat)
        return nullptr;
    if (!open)
        chat->setWindowTitle(QStringLiteral("呼叫 %1").arg(GbkToQString(GetUserDisplayName(user))));
    chat->RequestAudio();
    return chat;
}
