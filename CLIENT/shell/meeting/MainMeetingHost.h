#pragma once

#include <memory>

class CMainDlg;
class IMeetingHost;

// The main window as its conference windows see it.
std::unique_ptr<IMeetingHost> MakeMeetingHost(CMainDlg& mainWindow);
