/*
 * Opens the group windows through the maker functions, keeps track of them and closes them. A
 * window is held in a QPointer slot of this object, in a slot of its group's record, or, for
 * prompts and notices that may be open several at a time, in the list m_windows. Groups are looked
 * up without the lock, so these calls belong on the thread that adds and removes groups. The
 * refresh and tell methods pass their news on to free functions.
 */
#include "ClusterWindows.h"

#include "ClusterManager.h"
#include "ClusterRecord.h"
#include "ClusterRoutines.h"
#include "ClusterWindowMakers.h"
#include "IClusterService.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace {

// The single dialog of a kind: the one there is comes to the front; otherwise a new one is made, kept and
// shown. False (and nothing kept) when none could be made.
bool ShowSingleWindow(QPointer<QWidget>& slot, const std::function<QWidget*()>& make)
{
    // QPointer turns null when its widget is destroyed, so a deleted window is made anew, while
    // one that was merely hidden still fills the slot and is reused.
    if (!slot)
        slot = make();
    if (!slot)
        return false;
    RaiseWindow(*slot);
    return true;
}

} // namespace

ClusterWindows& AttachClusterWindows(ClusterManager& manager)
{
    auto windows = std::make_unique<ClusterWindows>(manager.Service());
    // The reference is taken before the move empties the pointer; the object itself stays where it
    // is on the heap.
    ClusterWindows& attached = *windows;
    manager.AttachWindows(std::move(windows));
    return attached;
}

void ClusterWindows::ShowCreateDlg()
{
    ShowSingleWindow(m_createDlg, [this] { return MakeCreateClusterDialog(m_service); });
}

void ClusterWindows::ShowFindDlg()
{
    ShowSingleWindow(m_findDlg, [this] { return MakeFindClusterWizard(m_service); });
}

// Gives 0 when the dialog is up and -1 when the group is unknown or no dialog can be made.
// OpenChatWindow answers 1 and 0 instead, so the two results cannot be tested alike.
int ClusterWindows::ShowInviteDlg(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid)
{
    if (!m_service.FindClusterUnlocked(majorid, minorid))
        return -1;
    if (!m_inviteDlg)
        m_inviteDlg = MakeClusterInviteDialog(m_service);
    if (!m_inviteDlg)
        return -1;
    // Has to come between making and raising, which is why ShowSingleWindow is not used. A dialog
    // already open is switched to the new group and user as well.
    RetargetClusterInviteDialog(m_inviteDlg, majorid, minorid, uid);
    RaiseWindow(*m_inviteDlg);
    return 0;
}

int ClusterWindows::OpenChatWindow(std::uint32_t majorid, std::uint32_t minorid)
{
    // Groups come and go on this thread only; the new window's set-up sends requests to the host, which must
    // not happen under the lock.
    ClusterRecord* group = m_service.FindClusterUnlocked(majorid, minorid);
    if (!group)
        return 0;
    // The slot belongs to the group's record, so there is one chat window per group and a second
    // call raises the first window.
    return ShowSingleWindow(group->chatWindow, [&] { return MakeClusterChatWindow(m_service, *group); }) ? 1 : 0;
}

void ClusterWindows::ShowInfoSheet(std::uint32_t majorid, std::uint32_t minorid)
{
    ClusterRecord* group = m_service.FindClusterUnlocked(majorid, minorid);
    if (!group)
        return;
    // The mode counts only when a sheet is made; one already open keeps its own. With ownerUid
    // 500, own uid 500 gives the owner sheet and 501 the member sheet.
    const int mode = group->ownerUid == m_service.OwnUid() ? CLUSTER_SHEET_OWNER : CLUSTER_SHEET_MEMBER;
    ShowSingleWindow(group->infoSheet, [&] { return MakeClusterInfoSheet(m_service, group, mode); });
}

void ClusterWindows::CreateInfoSheet()
{
    // Made without a group and not raised; later calls keep it while it exists.
    if (!m_hiddenInfoSheet)
        m_hiddenInfoSheet = MakeClusterInfoSheet(m_service, nullptr, CLUSTER_SHEET_HIDDEN);
}

void ClusterWindows::ShowApplyDlg(std::uint32_t majorid, std::uint32_t minorid, QWidget* parent)
{
    // The group is not looked up first, so it need not have a record here. Each call makes a
    // further dialog.
    QWidget* dialog = MakeApplyJoinDialog(m_service, majorid, minorid, parent);
    if (!dialog)
        return;
    RaiseWindow(*dialog);
    AddWindowHolder(&m_windows, dialog);
}

void ClusterWindows::ShowApplicationDlg(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, int html,
                                        const char* text, QWidget* parent)
{
    if (!m_service.FindClusterUnlocked(majorid, minorid))
        return;
    QWidget* dialog = MakeClusterApplicationDialog(m_service, majorid, minorid, uid, html, text, parent);
    if (!dialog)
        return;
    dialog->show();
    AddWindowHolder(&m_windows, dialog);
}

void ClusterWindows::ShowInvitationDlg(std::uint32_t majorid, std::uint32_t minorid, const char* inviterName,
                                       std::uint32_t uid, const char* text, QWidget* parent)
{
    QWidget* dialog = MakeClusterInvitationDialog(m_service, majorid, minorid, inviterName, uid, text, parent);
    if (!dialog)
        return;
    dialog->show();
    AddWindowHolder(&m_windows, dialog);
}

// All notices end here. Null names become empty texts, so the maker gets a string in either case.
void ClusterWindows::ShowNotice(int kind, std::uint32_t uid, const char* userName, std::uint32_t majorid,
                                std::uint32_t minorid, const char* groupName)
{
    QWidget* dialog = MakeClusterNoticeDialog(m_service, kind, uid, userName ? userName : "", majorid, minorid,
                                              groupName ? groupName : "");
    if (!dialog)
        return;
    RaiseWindow(*dialog);
    AddWindowHolder(&m_windows, dialog);
}

// Without a record of the group the notice still appears, with an empty group name.
void ClusterWindows::ShowSelfNotice(int kind, std::uint32_t majorid, std::uint32_t minorid)
{
    const ClusterRecord* group = m_service.FindClusterUnlocked(majorid, minorid);
    ShowNotice(kind, m_service.OwnUid(), "", majorid, minorid, group ? group->title : "");
}

void ClusterWindows::ShowApplyResultNotice(std::uint32_t uid, const char* userName, std::uint32_t majorid,
                                           std::uint32_t minorid, const char* groupName, int accepted)
{
    // Any non-zero value means accepted: 1 or -1 gives kind 5, 0 gives kind 6.
    ShowNotice(accepted ? 5 : 6, uid, userName, majorid, minorid, groupName);
}

void ClusterWindows::ShowAppointedNotice(std::uint32_t majorid, std::uint32_t minorid)
{
    ShowSelfNotice(7, majorid, minorid);
}

void ClusterWindows::ShowDeposedNotice(std::uint32_t majorid, std::uint32_t minorid)
{
    ShowSelfNotice(8, majorid, minorid);
}

void ClusterWindows::ShowMemberJoinedNotice(std::uint32_t uid, const char* userName, std::uint32_t majorid,
                                            std::uint32_t minorid, const char* groupName)
{
    ShowNotice(3, uid, userName, majorid, minorid, groupName);
}

void ClusterWindows::ShowMemberQuitNotice(std::uint32_t uid, const char* userName, std::uint32_t majorid,
                                          std::uint32_t minorid, const char* groupName)
{
    ShowNotice(1, uid, userName, majorid, minorid, groupName);
}

void ClusterWindows::ShowDestroyedNotice(std::uint32_t uid, const char* userName, std::uint32_t majorid,
                                         std::uint32_t minorid, const char* groupName)
{
    ShowNotice(4, uid, userName, majorid, minorid, groupName);
}

void ClusterWindows::ShowSelfQuitNotice(std::uint32_t uid, const char* userName, std::uint32_t majorid,
                                        std::uint32_t minorid, const char* groupName)
{
    ShowNotice(2, uid, userName, majorid, minorid, groupName);
}

void ClusterWindows::RefreshMemberViews(ClusterRecord& group)
{
    RefreshClusterMemberViews(group);
}

void ClusterWindows::RefreshViews(ClusterRecord& group)
{
    RefreshClusterViews(group);
}

void ClusterWindows::TellMemberLeft(ClusterRecord& group, std::uint32_t uid)
{
    ShowClusterMemberLeft(group, uid);
}

void ClusterWindows::ShowChatMessage(ClusterRecord& group, const ClusterMessageRecord& message,
                                     const UserRecord* sender)
{
    ShowClusterChatMessage(group, message, sender);
}

void ClusterWindows::TellPictureFetched(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t sender,
                                        const std::string& tid, const std::string& timenow, int index)
{
    TellChatWindowPictureFetched(m_service, majorid, minorid, sender, tid, timenow, index);
}

bool ClusterWindows::TellCreateDialog(const ClusterRecord* group, int error)
{
    // False tells the caller that no create dialog was open to hear the outcome.
    if (!m_createDlg)
        return false;
    ::TellCreateDialog(m_createDlg, group, error);
    return true;
}

void ClusterWindows::TellInfoSheetModified(ClusterRecord& group)
{
    ::TellInfoSheetModified(group);
}

ClusterWindowList* ClusterWindows::OpenWindows()
{
    return &m_windows;
}

void ClusterWindows::CloseAll()
{
    // Deleting null does nothing, so empty slots need no test, and a second call finds the slots
    // cleared. The widgets go at once, without deleteLater, so this must not run from inside a
    // handler of one of these dialogs.
    for (QPointer<QWidget>* single : {&m_createDlg, &m_findDlg, &m_inviteDlg, &m_hiddenInfoSheet})
        delete single->data();
    CloseAllWindows(&m_windows);
}
