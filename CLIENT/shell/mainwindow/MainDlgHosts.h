#pragma once

#include <memory>

class CMainDlg;
class IMeetingHost;
class IPeerServices;

// The main window's own peer services, reporting to it.
std::unique_ptr<IPeerServices> MakePeerServices(CMainDlg& mainWindow);
// The main window as its conference windows see it.
std::unique_ptr<IMeetingHost> MakeMeetingHost(CMainDlg& mainWindow);
