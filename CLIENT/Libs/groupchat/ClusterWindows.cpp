#include "ClusterWindows.h"

#include "ClusterSysMsgDlg.h"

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

QWidget* MakeClusterChatWindow(ClusterManager&, ClusterRecord&)
{
    return NoWindow("chat window");
}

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

void RefreshClusterMemberViews(ClusterRecord&) {}

void RefreshClusterViews(ClusterRecord&) {}

void ShowClusterChatMessage(ClusterRecord&, const ClusterMessageRecord&, const UserRecord*) {}

void TellCreateDialog(QWidget*, const ClusterRecord*, int) {}
