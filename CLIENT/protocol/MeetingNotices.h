#pragma once

#include <cstddef>

// The server's "VMT" notices, on the main or the conference connection. HandleVmt routes by "cmd"; ten
// handlers fill a meeting record and raise event 44, the eleventh takes the conference server's cipher
// answer (event 57). Each returns 1 when handled and 0 when the message was dropped (a required field
// missing, a uid or "dst" that is not the signed-in user, an unknown cmd).

int HandleVmt(const char* msg);
int HandleMeetingQuery(const char* msg);
int HandleMeetingControl(const char* msg);
int HandleMeetingData(const char* msg);
int HandleMeetingList(const char* msg);
int HandleMeetingJoin(const char* msg);
int HandleMeetingApply(const char* msg);
int HandleMeetingLeave(const char* msg);
int HandleMeetingInvite(const char* msg);
int HandleMeetingBulletin(const char* msg);
int HandleMeetingProtocol(const char* msg);
int HandleMeetingExtend(const char* msg);

// Replaces "127.0.0.1" or "localhost" by the main server's address text (cut to size), so that a
// conference server that names itself by a loopback address is reached where the main server is.
void MapLoopbackToServer(char* address, std::size_t size);
