#include "ClusterWindows.h"

#include "ClusterChatDlg.h"
#include "ClusterSysMsgDlg.h"
#include "ClusterManager.h"

#include <QApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcClusterWindows, "vorlan.groups.windows")

// The group windows not part of this build report that they could not be made, and the exports that open
// them take their failure paths.

namespace {

QWidget* NoWindow(const char* what)
{
    qCInfo(lcClusterWindows) << "the group" << what << "is not part of this build";
    return nullptr;
}

} // namespace

QWidget* MakeClusterChatWindow(ClusterManager& manager, ClusterRecord& group)
{
    auto* window = new ClusterChatDlg(manager, group);
    window->Initialize();
    return window;
}

namespace {

ClusterChatDlg* ChatWindowOf(const ClusterRecord& group)
{
    return qobject_cast<ClusterChatDlg*>(group.chatWindow.data());
}

} // namespace

QWidget* MakeClusterInfoSheet(ClusterManager&, ClusterRecord*, int)
{
    return NoWindow("information sheet");
}

QWidget* MakeCreateClusterDialog(ClusterManager&)
{
    return NoWindow("create dialog");
}

QWidget* MakeFindClusterWizard(ClusterManager&)
{
    return NoWindow("find wizard");
}

QWidget* MakeClusterInviteDialog(ClusterManager&)
{
    return NoWindow("invite dialog");
}

void RetargetClusterInviteDialog(QWidget*, std::uint32_t, std::uint32_t, std::uint32_t) {}

QWidget* MakeApplyJoinDialog(ClusterManager&, std::uint32_t, std::uint32_t, QWidget*)
{
    return NoWindow("apply dialog");
}

QWidget* MakeClusterApplicationDialog(ClusterManager&, std::uint32_t, std::uint32_t, std::uint32_t, int, const char*,
                                      QWidget*)
{
    return NoWindow("application dialog");
}

QWidget* MakeClusterInvitationDialog(ClusterManager&, std::uint32_t, std::uint32_t, const char*, std::uint32_t,
                                     const char*, QWidget*)
{
    return NoWindow("invitation dialog");
}

QWidget* MakeClusterNoticeDialog(ClusterManager& manager, int kind, std::uint32_t uid, const char* userName,
                                 std::uint32_t majorid, std::uint32_t minorid, const char* groupName)
{
    auto* dialog = new CClusterSysMsgDlg(manager);
    dialog->SetNotice(kind, uid, majorid, minorid, userName, groupName);
    dialog->Initialize();
    return dialog;
}

void RefreshClusterMemberViews(ClusterRecord& group)
{
    if (ClusterChatDlg* window = ChatWindowOf(group))
        window->FillMemberList();
}

void RefreshClusterViews(ClusterRecord& group)
{
    if (ClusterChatDlg* window = ChatWindowOf(group))
        window->UpdateTitle();
}

void ShowClusterChatMessage(ClusterRecord& group, const ClusterMessageRecord& message, const UserRecord* sender)
{
    ClusterChatDlg* window = ChatWindowOf(group);
    if (!window)
        return;
    // The window marks the pictures it placed in its own copy; the history keeps the message as it came.
    ClusterMessageRecord shown = message;
    window->ShowMessage(sender, shown);
    QApplication::alert(window, 1);
}

void TellChatWindowPictureFetched(ClusterManager& manager, std::uint32_t majorid, std::uint32_t minorid,
                                  std::uint32_t sender, const std::string& tid, const std::string& timenow, int index)
{
    const ClusterRecord* group = manager.FindClusterUnlocked(majorid, minorid);
    if (ClusterChatDlg* window = group ? ChatWindowOf(*group) : nullptr)
        window->OnPictureDownloaded(sender, tid, timenow, index);
}

void TellCreateDialog(QWidget*, const ClusterRecord*, int) {}
