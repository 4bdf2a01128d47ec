#pragma once

// Handlers of the "SWH" messages that the server relays between clients. HandleSwh reads the common
// fields, checks that the message is meant for the signed-in user and routes by "cmd"; the others read
// their own fields. Each returns 1 when handled and 0 when the message was dropped (a required field
// missing, a "dst" that is not the signed-in user, or a nested message that cannot be read).

int HandleSwh(const char* msg);
// "mcudistr": an invitation to a conference on a conference server; event 60.
int HandleMcuDistribute(const char* msg);
// "dtrans" and "avtcp"; cmd is the word HandleSwh routed on; event 70.
int HandleDirectTransfer(const char* cmd, const char* msg);
// "groupfile"; event 71.
int HandleGroupFile(const char* msg);
// "NTFile"; event 76, its record pointing to the message read (NtFileMessage.h).
int HandleNtFile(const char* msg);
// The fixed fields of an "NTFile" message alone, its message left null; 0 when cmd, tid or src is missing.
int ReadNtFileRecord(const char* msg, struct NtFileRecord& record);
// "newptp" and "virconn"; events 79 and 80.
int HandleNewPtp(const char* msg);
int HandleVirConn(const char* msg);
// "present" and "portrait": events 62 and 85 with the received message text.
int HandlePresent(const char* msg);
int HandlePortrait(const char* msg);
