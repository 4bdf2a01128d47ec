#include "ConnectionKeeper.h"
#include "ContactsArea.h"
#include "DiscussController.h"
#include "MainDlg.h"
#include "MainHeadPanel.h"
#include "MainTimers.h"
#include "MeetingController.h"
#include "PresenceController.h"
#include "ServerConnection.h"
#include "UserLinkController.h"

PresenceHooks CMainDlg::MakePresenceHooks()
{
    PresenceHooks hooks;
    hooks.loginSettled = [this] { return m_bLoginSettled != 0; };
    hooks.online = [this] { return m_bOnline != 0; };
    hooks.discussionOpen = [this] { return !Meetings().Rooms().empty() || !Discussions().Windows().empty(); };
    hooks.contactSignedOut = [this](std::uint32_t uid) { Discussions().RemoveMember(uid); };
    hooks.forgetUserLink = [this](std::uint32_t uid) { UserLinks().ForgetUserLink(uid); };
    hooks.header = [this]() -> IOwnStatusLine* { return ContactsArea().HeadPanel(); };
    hooks.reconnect = [this] { Connection().Reconnect(); };
    hooks.leaveByChoice = [this] { Connection().SetManualOffline(true); };
    hooks.goOffline = [this] {
        m_bOnline = 0;
        CloseServerSocket();
        Connection().GoOffline();
    };
    hooks.otherCommand = [this](unsigned id) { OnCommand(id); };
    hooks.idleTimer = [this](bool on) {
        if (on)
            SetTimer(TIMER_IDLE_CHECK, TIMER_IDLE_CHECK_PERIOD);
        else
            KillTimer(TIMER_IDLE_CHECK);
    };
    return hooks;
}
