#pragma once

class CMainDlg;
struct DiscussMessage;

// The main window's handlers of received discussion messages, one per "cmd". Each answers 1 when the
// message was taken (also when answered with "quit" because no window of its id is open), 0 when it
// was dropped.
int NmtInviteHandler(CMainDlg& main, const DiscussMessage& msg);
int NmtJoinHandler(CMainDlg& main, const DiscussMessage& msg);
int NmtListHandler(CMainDlg& main, const DiscussMessage& msg);
int NmtMsgHandler(CMainDlg& main, const DiscussMessage& msg);
int NmtQuitHandler(CMainDlg& main, const DiscussMessage& msg);
int NmtApplyHandler(CMainDlg& main, const DiscussMessage& msg);
int NmtKickHandler(CMainDlg& main, const DiscussMessage& msg);
