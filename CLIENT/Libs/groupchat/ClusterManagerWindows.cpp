/*
 * Opens, raises and closes the group library's windows for the manager. A window that may exist
 * only once sits in a QPointer slot, either in the manager (create, find, invite, hidden sheet) or
 * in the group's record (chat window, info sheet), and a further call brings it forward or leaves
 * it as it is. Dialogs that may stand several at a time are made anew on each call and noted in
 * m_windows. The notices all end in ShowNotice, which the small methods at the end call with a
 * kind number. Groups are looked up without the lock, so these calls belong on the user-interface
 * thread.
 */
#include "ClusterManager.h"

#include "ClusterRoutines.h"
#include "ClusterWindows.h"

#include <QWidget>

#include <algorithm>
#include <functional>

namespace {

// The manager's single dialog of a kind: the one there is comes to the front; otherwise a new one is
// made, kept and shown. False (and nothing kept) when none could be made.
bool ShowSingleWindow(QPointer<QWidget>& slot, const std::function<QWidget*()>& make)
{
    // A QPointer reads null again once its window is destroyed, so a fresh one is made then; a
    // window merely hidden is still in the slot and is reused.
    if (!slot)
        slot = make();
    if (!slot)
        return false;
    RaiseWindow(*slot);
    return true;
}

} // namespace

void AddWindowHolder(ClusterWindowList* list, QWidget* window)
{
    // Duplicates are not looked for: a window added twice has two entries, and RemoveWindowHolder
    // takes out only the first.
    if (list && window)
        list->emplace_back(window);
}

void RemoveWindowHolder(ClusterWindowList* list, QWidget* window)
{
    if (!list)
        return;
    // An entry whose window is already destroyed reads null and no longer matches, so a window
    // must be removed while it still exists.
    const auto held = std::find(list->begin(), list->end(), window);
    if (held != list->end())
        list->erase(held);
}

void CloseAllWindows(ClusterWindowList* list)
{
    if (!list)
        return;
    // Taken out first: a window that removes its own entry while it closes finds the list already empty.
    const ClusterWindowList windows = std::move(*list);
    // A moved-from list has no promised content; clearing it makes it empty for certain.
    list->clear();
    for (const QPointer<QWidget>& window : windows) {
        // Closing one window may destroy another of the list; that entry then reads null and is
        // passed over.
        if (window)
            window->close();
    }
}

void ClusterManager::ShowCreateDlg()
{
    ShowSingleWindow(m_createDlg, [this] { return MakeCreateClusterDialog(Service()); });
}

void ClusterManager::ShowFindDlg()
{
    ShowSingleWindow(m_findDlg, [this] { return MakeFindClusterWizard(Service()); });
}

int ClusterManager::ShowInviteDlg(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid)
{
    // Both an unknown group and a dialog that could not be made give -1; 0 means the dialog is up.
    if (!FindClusterUnlocked(majorid, minorid))
        return -1;
    if (!m_inviteDlg)
        m_inviteDlg = MakeClusterInviteDialog(Service());
    if (!m_inviteDlg)
        return -1;
    // One dialog serves all groups, so it is pointed at this group and user on each call, even
    // when it is already open for another group.
    RetargetClusterInviteDialog(m_inviteDlg, majorid, minorid, uid);
    RaiseWindow(*m_inviteDlg);
    return 0;
}

int ClusterManager::OpenChatWindow(std::uint32_t majorid, std::uint32_t minorid)
{
    // Groups come and go on this thread only; the new window's set-up sends requests to the host, which must
    // not happen under the lock.
    ClusterRecord* group = FindClusterUnlocked(majorid, minorid);
    if (!group)
        return 0;
    // The slot belongs to the group's record, so two groups can have a chat window each, while a
    // second call for the same group raises the one it has. Gives 1 when a window is up, else 0.
    return ShowSingleWindow(group->chatWindow, [&] { return MakeClusterChatWindow(Service(), *group); }) ? 1 : 0;
}

void ClusterManager::ShowInfoSheet(std::uint32_t majorid, std::uint32_t minorid)
{
    ClusterRecord* group = FindClusterUnlocked(majorid, minorid);
    if (!group)
        return;
    // The mode counts only when a sheet is made; one that still exists is just raised. A
    // vice-manager gets the member's mode, as only the owner's uid is compared.
    const int mode = group->ownerUid == m_ownUid ? CLUSTER_SHEET_OWNER : CLUSTER_SHEET_MEMBER;
    ShowSingleWindow(group->infoSheet, [&] { return MakeClusterInfoSheet(Service(), group, mode); });
}

void ClusterManager::CreateInfoSheet()
{
    // This sheet has no group and is not raised here; a second call finds the slot filled and does
    // nothing.
    if (!m_hiddenInfoSheet)
        m_hiddenInfoSheet = MakeClusterInfoSheet(Service(), nullptr, CLUSTER_SHEET_HIDDEN);
}

void ClusterManager::ShowApplyDlg(std::uint32_t majorid, std::uint32_t minorid, QWidget* parent)
{
    // The group is not looked up: who applies to join need not have it in the list.
    QWidget* dialog = MakeApplyJoinDialog(Service(), majorid, minorid, parent);
    if (!dialog)
        return;
    RaiseWindow(*dialog);
    AddWindowHolder(&m_windows, dialog);
}

void ClusterManager::ShowApplicationDlg(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, int html,
                                        const char* text, QWidget* parent)
{
    // An application for a group that has left the list meanwhile is dropped without a dialog.
    if (!FindClusterUnlocked(majorid, minorid))
        return;
    QWidget* dialog = MakeClusterApplicationDialog(Service(), majorid, minorid, uid, html, text, parent);
    if (!dialog)
        return;
    dialog->show();
    AddWindowHolder(&m_windows, dialog);
}

void ClusterManager::ShowInvitationDlg(std::uint32_t majorid, std::uint32_t minorid, const char* inviterName,
                                       std::uint32_t uid, const char* text, QWidget* parent)
{
    // No lookup here either, since an invited user does not have the group yet; the ids and the
    // inviter's name come from the caller.
    QWidget* dialog = MakeClusterInvitationDialog(Service(), majorid, minorid, inviterName, uid, text, parent);
    if (!dialog)
        return;
    dialog->show();
    AddWindowHolder(&m_windows, dialog);
}

// Kinds by caller: 1 ShowMemberQuitNotice, 2 ShowSelfQuitNotice, 3 ShowMemberJoinedNotice, 4
// ShowDestroyedNotice, 5 and 6 ShowApplyResultNotice, 7 ShowAppointedNotice, 8 ShowDeposedNotice.
// A new kind must be known to the dialog as well.
void ClusterManager::ShowNotice(int kind, std::uint32_t uid, const char* userName, std::uint32_t majorid,
                                std::uint32_t minorid, const char* groupName)
{
    QWidget* dialog = MakeClusterNoticeDialog(Service(), kind, uid, userName ? userName : "", majorid, minorid,
                                              groupName ? groupName : "");
    if (!dialog)
        return;
    RaiseWindow(*dialog);
    AddWindowHolder(&m_windows, dialog);
}

void ClusterManager::ShowSelfNotice(int kind, std::uint32_t majorid, std::uint32_t minorid)
{
    // A group not in the list still gets its notice, only with an empty title.
    const ClusterRecord* group = FindClusterUnlocked(majorid, minorid);
    ShowNotice(kind, m_ownUid, "", majorid, minorid, group ? group->title : "");
}

void ClusterManager::ShowApplyResultNotice(std::uint32_t uid, const char* userName, std::uint32_t majorid,
                                           std::uint32_t minorid, const char* groupName, int accepted)
{
    // Any nonzero accepted gives kind 5, zero gives 6.
    ShowNotice(accepted ? 5 : 6, uid, userName, majorid, minorid, groupName);
}

void ClusterManager::ShowAppointedNotice(std::uint32_t majorid, std::uint32_t minorid)
{
    ShowSelfNotice(7, majorid, minorid);
}

void ClusterManager::ShowDeposedNotice(std::uint32_t majorid, std::uint32_t minorid)
{
    ShowSelfNotice(8, majorid, minorid);
}

void ClusterManager::ShowMemberJoinedNotice(std::uint32_t uid, const char* userName, std::uint32_t majorid,
                                            std::uint32_t minorid, const char* groupName)
{
    ShowNotice(3, uid, userName, majorid, minorid, groupName);
}

void ClusterManager::ShowMemberQuitNotice(std::uint32_t uid, const char* userName, std::uint32_t majorid,
                                          std::uint32_t minorid, const char* groupName)
{
    ShowNotice(1, uid, userName, majorid, minorid, groupName);
}

// The group's name comes from the caller, so the notice needs no group record and can be shown
// after the group has left the list.
void ClusterManager::ShowDestroyedNotice(std::uint32_t uid, const char* userName, std::uint32_t majorid,
                                         std::uint32_t minorid, const char* groupName)
{
    ShowNotice(4, uid, userName, majorid, minorid, groupName);
}

void ClusterManager::ShowSelfQuitNotice(std::uint32_t uid, const char* userName, std::uint32_t majorid,
                                        std::uint32_t minorid, const char* groupName)
{
    ShowNotice(2, uid, userName, majorid, minorid, groupName);
}
