#pragma once

#include "MeetingLinks.h"

#include <memory>

class CMainDlg;
class IHeadPanelHost;
class IMeetingHost;
class IPeerServices;

// The main window's own peer services, reporting to it.
std::unique_ptr<IPeerServices> MakePeerServices(CMainDlg& mainWindow);
// The main window as its header panel sees it.
std::unique_ptr<IHeadPanelHost> MakeHeadPanelHost(CMainDlg& mainWindow);
// The main window as its conference windows see it.
std::unique_ptr<IMeetingHost> MakeMeetingHost(CMainDlg& mainWindow);
// The conference rooms' links into the main window's controllers, read when used: the rooms are made
// before some of them.
MeetingLinks MakeMeetingLinks(CMainDlg& mainWindow);
