#pragma once

#include "FriendNoticeHooks.h"

class CMainDlg;

// The friend notices' hooks over the main window's lists, friends and detail windows; they find nobody and
// send nothing once the window has gone.
FriendNoticeHooks MakeFriendNoticeHooks(CMainDlg& dlg);
