/*
 * Creates the group library's windows and passes events to those already open, while callers see
 * only QWidget and records. The makers allocate a dialog, run its Initialize where there is such a
 * step, and return it without showing it here. The other functions find a group's chat window or
 * info sheet through the pointers in its ClusterRecord, cast them to the real class and call it. A
 * window that is not open simply gets no call, so callers need not check first.
 */
#include "ClusterWindowMakers.h"

#include "ApplyJoinDlg.h"
#include "ClusterApplicationDlg.h"
#include "ClusterChatDlg.h"
#include "ClusterInfoSheet.h"
#include "ClusterInvitationDlg.h"
#include "ClusterInviteDlg.h"
#include "ClusterRecord.h"
#include "ClusterSysMsgDlg.h"
#include "CreateClusterDlg.h"
#include "FindClusterDlg.h"
#include "GbkText.h"
#include "IClusterService.h"

#include <QApplication>

// Built in two steps: the constructor first, then Initialize on the complete object. The window
// keeps working with this group, so pass the stored record and not a temporary.
QWidget* MakeClusterChatWindow(IClusterService& manager, ClusterRecord& group)
{
    auto* window = new ClusterChatDlg(manager, group);
    window->Initialize();
    return window;
}

namespace {

// qobject_cast gives null both for an empty pointer and for a widget of another class, so one test
// by the caller covers both.
ClusterChatDlg* ChatWindowOf(const ClusterRecord& group)
{
    return qobject_cast<ClusterChatDlg*>(group.chatWindow.data());
}

CClusterInfoSheet* InfoSheetOf(const ClusterRecord& group)
{
    return qobject_cast<CClusterInfoSheet*>(group.infoSheet.data());
}

} // namespace

QWidget* MakeClusterInfoSheet(IClusterService& manager, ClusterRecord* group, int mode)
{
    auto* sheet = new CClusterInfoSheet(manager, group, mode);
    sheet->Initialize();
    return sheet;
}

// Unlike the chat window and the info sheet, this dialog, the find dialog and the invite dialog
// are ready after construction; no Initialize call follows.
QWidget* MakeCreateClusterDialog(IClusterService& manager)
{
    return new CCreateClusterDlg(manager);
}

QWidget* MakeFindClusterWizard(IClusterService& manager)
{
    return new CFindClusterDlg(manager);
}

QWidget* MakeClusterInviteDialog(IClusterService& manager)
{
    return new CClusterInviteDlg(manager);
}

// Points an existing invite dialog at another group and user instead of making a new one; a null
// or different dialog is ignored.
void RetargetClusterInviteDialog(QWidget* dialog, std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid)
{
    if (auto* invite = qobject_cast<CClusterInviteDlg*>(dialog))
        invite->Retarget(majorid, minorid, uid);
}

// As a Qt child the dialog is deleted along with parent, if one is given and still owns it then.
QWidget* MakeApplyJoinDialog(IClusterService& manager, std::uint32_t majorid, std::uint32_t minorid, QWidget* parent)
{
    auto* dialog = new CApplyJoinDlg(manager, majorid, minorid, parent);
    dialog->Initialize();
    return dialog;
}

QWidget* MakeClusterApplicationDialog(IClusterService& manager, std::uint32_t majorid, std::uint32_t minorid,
                                      std::uint32_t uid, int html, const char* text, QWidget* parent)
{
    auto* dialog = new CClusterApplicationDlg(manager, majorid, minorid, uid, html, text, parent);
    dialog->Initialize();
    return dialog;
}

QWidget* MakeClusterInvitationDialog(IClusterService& manager, std::uint32_t majorid, std::uint32_t minorid,
                                     const char* inviterName, std::uint32_t uid, const char* text, QWidget* parent)
{
    auto* dialog = new CClusterInvitationDlg(manager, majorid, minorid, inviterName, uid, text, parent);
    dialog->Initialize();
    return dialog;
}

QWidget* MakeClusterNoticeDialog(IClusterService& manager, int kind, std::uint32_t uid, const char* userName,
                                 std::uint32_t majorid, std::uint32_t minorid, const char* groupName)
{
    auto* dialog = new CClusterSysMsgDlg(manager);
    // The notice is set before Initialize, so the details are in place when that runs. Mind the
    // order: SetNotice takes both ids before the two names, while this function has userName ahead
    // of the ids.
    dialog->SetNotice(kind, uid, majorid, minorid, userName, groupName);
    dialog->Initialize();
    return dialog;
}

// The two views are tested separately, as either can be open without the other.
void RefreshClusterMemberViews(ClusterRecord& group)
{
    if (ClusterChatDlg* window = ChatWindowOf(group))
        window->FillMemberList();
    if (CClusterInfoSheet* sheet = InfoSheetOf(group))
        sheet->RefreshMembers();
}

void RefreshClusterViews(ClusterRecord& group)
{
    if (ClusterChatDlg* window = ChatWindowOf(group))
        window->UpdateTitle();
    if (CClusterInfoSheet* sheet = InfoSheetOf(group))
        sheet->RefreshPages();
}

void ShowClusterMemberLeft(ClusterRecord& group, std::uint32_t uid)
{
    // The notice is converted to GBK before it reaches ShowTip, and the line break is added to the
    // converted bytes.
    if (ClusterChatDlg* window = ChatWindowOf(group))
        window->ShowTip(QStringToGbk(MemberQuitNoticeText(uid, group.title, group.majorid, group.minorid)) + "\r\n");
}

void ShowClusterChatMessage(ClusterRecord& group, const ClusterMessageRecord& message, const UserRecord* sender)
{
    ClusterChatDlg* window = ChatWindowOf(group);
    if (!window)
        return;
    // The window marks the pictures it placed in its own copy; the history keeps the message as it came.
    ClusterMessageRecord shown = message;
    window->ShowMessage(sender, shown);
    // Qt ignores the alert when the window is already active. A duration of 0 would keep it going
    // until the window is activated.
    QApplication::alert(window, 1);
}

void TellChatWindowPictureFetched(IClusterService& manager, std::uint32_t majorid, std::uint32_t minorid,
                                  std::uint32_t sender, const std::string& tid, const std::string& timenow, int index)
{
    // Looked up by its ids at this moment, so a group that is no longer known ends the call
    // quietly.
    const ClusterRecord* group = manager.FindClusterUnlocked(majorid, minorid);
    if (ClusterChatDlg* window = group ? ChatWindowOf(*group) : nullptr)
        window->OnPictureDownloaded(sender, tid, timenow, index);
}

// A non-null group means success and error is then ignored; with a null group, error goes to
// OnCreateFailed.
void TellCreateDialog(QWidget* dialog, const ClusterRecord* group, int error)
{
    auto* create = qobject_cast<CCreateClusterDlg*>(dialog);
    if (!create)
        return;
    if (group)
        create->OnCreated(*group);
    else
        create->OnCreateFailed(error);
}

// Only the info sheet is told; a changed title reaches the chat window through
// RefreshClusterViews.
void TellInfoSheetModified(ClusterRecord& group)
{
    if (CClusterInfoSheet* sheet = InfoSheetOf(group))
        sheet->OnModifyDone();
}
