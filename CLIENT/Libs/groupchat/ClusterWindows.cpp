#include "ClusterWindows.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcClusterWindows, "vorlan.groups.windows")

// The group windows are not part of this build: every maker reports that no window could be made, and the
// exports that open them take their failure paths.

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

QWidget* MakeClusterNoticeDialog(ClusterManager&, int, std::uint32_t, const char*, std::uint32_t, std::uint32_t,
                                 const char*)
{
    return NoWindow("notice dialog");
}
