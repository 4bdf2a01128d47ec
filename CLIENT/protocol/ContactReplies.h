#pragma once

#include <cstdint>

struct UserRecord;

// Handlers of the server messages about contacts and users: the contact and black lists "LST" (event 6),
// the contact-group list "GRP" (31), presence changes "CHG" (5), "ADD" (7: another user added this one),
// authorization "AUT" (13), user details "INF" (12) and search and status answers "QRY" (11). Each
// returns 1 when handled and 0 when the message was dropped (a required field missing, or an "AUT"
// meant for another user).

int HandleLst(const char* msg);
int HandleGrp(const char* msg);
int HandleChg(const char* msg);
int HandleAdd(const char* msg);
int HandleAut(const char* msg);
int HandleInf(const char* msg);
int HandleQry(const char* msg);

// A presence number of the server ("13" online, "15" busy, ...) as the record's keyword and class; any
// number outside 10-18 is "logout", class 1.
void SetPresenceFromNumber(UserRecord& user, std::int32_t number);
