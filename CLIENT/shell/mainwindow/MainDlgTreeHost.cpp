#include "MainDlg.h"

#include "ChatDlg.h"
#include "FriendController.h"
#include "SessionState.h"

void CMainDlg::UserStatusApplying(const UserRecord& record)
{
    // The own uid among the lists: the login status stays the one of the own record.
    if (record.uid != 0 && record.uid == LoginUid())
        SetRecordText(g_szLoginStatus, m_ownUser.status);
}

void CMainDlg::RefreshChatPeer(std::uint32_t uid)
{
    if (CChatDlg* chat = FindChatWindow(uid))
        chat->OnPeerStatusChanged();
    RecentUpdateUser(FindUser(uid));
}

std::uint32_t CMainDlg::MenuUserUid() const
{
    return m_dwMenuContactUid >= kFirstUserUid ? m_dwMenuContactUid : 0;
}

void CMainDlg::ChangeUserList(int sourceKind, int toBlack, std::uint32_t uid)
{
    m_friends->ChangeUserList(sourceKind, toBlack, uid);
}
