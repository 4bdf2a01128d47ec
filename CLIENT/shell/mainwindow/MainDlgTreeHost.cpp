#include "MainDlg.h"

#include "ChatDlg.h"
#include "ContactTreeCtrl.h"
#include "ContactsArea.h"
#include "FriendController.h"
#include "MediaController.h"
#include "SessionState.h"
#include "TrayController.h"

#include <QKeyEvent>

#include <memory>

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
    m_ctl.contactsArea->RecentUpdateUser(FindUser(uid));
}

void CMainDlg::UserRecordLeaving(UserRecord& record, UserRecord* successor)
{
    CChatDlg* chat = FindChatWindow(record.uid);
    if (chat == nullptr && successor == nullptr)
        m_ctl.media->ForgetMediaRoute(record.uid);
    if (chat == nullptr || chat->m_pPeer != &record)
        return;
    if (successor == nullptr) {
        // The window keeps talking to the user; the record lives on among the other users.
        auto kept = std::make_unique<UserRecord>(record);
        kept->treeItem = nullptr;
        successor = m_listOtherUsers.emplace_back(std::move(kept)).get();
    }
    chat->m_pPeer = successor;
    chat->OnPeerStatusChanged();
}

void CMainDlg::ChangeUserList(int sourceKind, int toBlack, std::uint32_t uid)
{
    m_ctl.friends->ChangeUserList(sourceKind, toBlack, uid);
}

void CMainDlg::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (HandleTreeKey(key) || key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        return;
    }
    // F1, the window's help request.
    if (key == Qt::Key_F1) {
        m_ctl.trayControl->OnHelpPage();
        event->accept();
        return;
    }
    CSkinDialog::keyPressEvent(event);
}

bool CMainDlg::TreeItemSelected() const
{
    return m_tree && m_tree->GetSelectedItem();
}
