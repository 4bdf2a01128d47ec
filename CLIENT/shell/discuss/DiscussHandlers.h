#pragma once

class CDiscussController;
class CUserLists;
struct DiscussMessage;

// The handlers of received discussion messages, one per "cmd". Each answers 1 when the message was taken
// (also when answered with "quit" because no window of its id is open), 0 when it was dropped.
int NmtInviteHandler(CDiscussController& discussions, const CUserLists& users, const DiscussMessage& msg);
int NmtJoinHandler(CDiscussController& discussions, const CUserLists& users, const DiscussMessage& msg);
int NmtListHandler(CDiscussController& discussions, const CUserLists& users, const DiscussMessage& msg);
int NmtMsgHandler(CDiscussController& discussions, const CUserLists& users, const DiscussMessage& msg);
int NmtQuitHandler(CDiscussController& discussions, const CUserLists& users, const DiscussMessage& msg);
int NmtApplyHandler(CDiscussController& discussions, const CUserLists& users, const DiscussMessage& msg);
int NmtKickHandler(CDiscussController& discussions, const CUserLists& users, const DiscussMessage& msg);
