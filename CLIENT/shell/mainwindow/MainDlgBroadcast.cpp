/*
 * Opens the chat window that writes to a whole contact group, provided the own user record carries
 * the isGSM flag. The window is keyed by the group id where other chat windows use a uid, so a
 * second request for the same group returns the window already open.
 */
#include "MainDlg.h"

#include "ChatDlg.h"
#include "GbkText.h"
#include "MessageBoxes.h"
#include "Prompter.h"

bool CMainDlg::CheckGroupSendRight()
{
    if (m_ownUser.isGSM)
        return true;
    Prompter().MessageBox(this,
                          QStringLiteral("对不起, 您没有开通群发消息的权限, 如果您需要开通此权限,\r\n"
                                         "请与您的服务提供商或所属的客户服务部联系!"),
                          QStringLiteral("群发消息权限"), MB_OK | MB_ICONINFORMATION);
    return false;
}

CChatDlg* CMainDlg::OpenBroadcastWindow(std::uint32_t groupId)
{
    if (!CheckGroupSendRight())
        return nullptr;
    if (CChatDlg* chat = FindChatWindow(groupId)) {
        chat->RestartShowTimer();
        return chat;
    }
    // A group without a record still gets its window, under the general caption.
    const UserRecord* group = FindGroupRecord(groupId);
    const QString caption = group ? QStringLiteral("向 %1 组发送消息").arg(GbkToQString(RecordText(group->nick)))
                                  : QStringLiteral("向组发送消息");
    // The caption is captured by reference, so the callback may run only during this call.
    CChatDlg* chat = MakeChatWindow(groupId, [groupId, &caption](CChatDlg& made) {
        made.m_nBroadcast = 1;
        made.SetBroadcastGroup(groupId);
        made.SetBroadcastHeader(caption);
    });
    if (!chat)
        return nullptr;
    PlaceNewChatWindow(*chat);
    chat->setWindowTitle(caption);
    return chat;
}
