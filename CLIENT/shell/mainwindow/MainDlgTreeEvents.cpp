/*
 * Handles double clicks in the contact tree and the window's keys, and starts chats by uid.
 * StartChatWithUser returns 1 only when a window opened; a blacklisted user brings a notice and an
 * unknown one a server query, both with 0.
 */
#include "ContactTreeCtrl.h"
#include "GbkText.h"
#include "MainDlg.h"
#include "MainRequests.h"
#include "Prompter.h"
#include "TrayController.h"

#include <QKeyEvent>

void CMainDlg::OnContactTreeDblClick(HTREEITEM item)
{
    if (!item || !m_tree)
        return;
    // Item data from kFirstUserUid upwards is taken as a uid; smaller values belong to rows that
    // are not users.
    const std::uint32_t data = m_tree->GetItemData(item);
    // Blacklisted users and users in no list open nothing from the tree; a group opened or closed on the
    // double click's first click.
    if (data >= kFirstUserUid && FindContactOrStranger(data))
        StartChatWithUser(data);
}

int CMainDlg::StartChatWithUser(std::uint32_t uid)
{
    if (uid == LoginUid())
        return 0;
    if (UserRecord* user = FindContactOrStranger(uid))
        return OpenChatWindow(user, nullptr) ? 1 : 0;
    if (const UserRecord* black = FindUserInList(&m_listBlack, uid)) {
        Prompter().MessageBox(this,
                              QStringLiteral("用户 %1(%2) 在您的阻止人名单中，不能向阻止人名单中的用户发送留言！")
                                  .arg(GbkToQString(GetUserDisplayName(black)))
                                  .arg(uid),
                              QStringLiteral("提示"), MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    // The query opens no window in this call, so the caller still gets 0.
    MainRequests().SendQueryBsm(uid);
    return 0;
}

void CMainDlg::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // HandleTreeKey sees every key first. Escape, Return and Enter stop here even when it declines
    // them, so they never reach CSkinDialog.
    if (HandleTreeKey(key) || key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        return;
    }
    // F1, the window's help request.
    if (key == Qt::Key_F1) {
        m_trayControl->OnHelpPage();
        event->accept();
        return;
    }
    CSkinDialog::keyPressEvent(event);
}
