#pragma once

#include "WinTypes.h"

#include <QByteArray>
#include <QPointer>

class CCopyDataReceiver;
class CMainDlg;
struct CommandLineRecord;

// The links that another copy of the program hands over under the main window's title ("meet", "joinroom",
// "msg", "grp", "add"). A link runs at once when the lists are in, else it waits in g_PendingCommands until
// they come. "add" and a "meet" naming a server run only after the user said yes. A start without a link on
// the same data folder brings the main window to the front.
class CCommandLinkController {
public:
    explicit CCommandLinkController(CMainDlg& main);

    // False when another window bears the main window's title.
    bool Listen();
    LRESULT OnCopyData(DWORD code, const QByteArray& data);
    void Run(const CommandLineRecord& record);
    void RunPending();

private:
    // The configured conference server or one of the listed rooms' servers.
    bool IsKnownConferenceServer(const char* address) const;
    void RunMeetingLink(const char* rest);
    void RunMessageLink(const char* rest);
    void RunGroupLink(const char* rest);
    void RunAddLink(const char* rest);

    CMainDlg& m_main;
    QPointer<CCopyDataReceiver> m_receiver;
};
