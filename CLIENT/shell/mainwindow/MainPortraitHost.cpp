/*
 * Answers the portrait exchange from the main window's login state and user lists, and from the
 * relay address in the client settings.
 */
#include "MainPortraitHost.h"

#include "ClientSettings.h"
#include "MainDlg.h"
#include "ServerConnection.h"

#include <cstring>

bool CMainPortraitHost::IsLoggedIn() const
{
    // The destroyed test comes first, so login state is not asked of a window already torn down.
    return !m_main.IsDestroyed() && m_main.IsLoginDone();
}

bool CMainPortraitHost::KnowsUser(std::uint32_t uid) const
{
    return m_main.FindUser(uid) != nullptr;
}

int CMainPortraitHost::SendToServer(const char* text)
{
    // Needs a non-null, zero-terminated text.
    const int length = static_cast<int>(std::strlen(text));
    return ::SendToServer(text, length) == 1 ? 1 : 0;
}

std::string CMainPortraitHost::RelayHost() const
{
    return g_ClientSettings.szEndpointAHost;
}

int CMainPortraitHost::RelayPort() const
{
    return g_ClientSettings.nEndpointAPort;
}

void CMainPortraitHost::RefreshUserPortrait(std::uint32_t uid, const QString& path)
{
    m_main.RefreshUserPortrait(uid, path);
}
