#pragma once

#include "DiscussLinks.h"

class CMainDlg;

// The discussions' links into the main window's controllers, read when used: the discussions are made
// before some of them.
DiscussLinks MakeDiscussLinks(CMainDlg& main);
