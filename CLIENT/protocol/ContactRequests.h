#pragma once

#include <cstdint>

// Requests with which the main program keeps the user's lists on the main server: the contact and black
// lists, user details, presence, adding and removing contacts, contact groups, authorization and user
// search. Each builds one message in a buffer of its own and sends it on the main connection; 1 when
// bytes were written, 0 otherwise (no main connection, nothing written, or a required field that did
// not go in; other fields that do not go in are left out). uids are written unsigned.

// Why details were asked for: the answer carries the tid of the kind ("inf_mee", "inf_fre", ...).
constexpr int INFO_KIND_MEETING = 0;
constexpr int INFO_KIND_FRIEND = 1;
constexpr int INFO_KIND_NEW = 2;
constexpr int INFO_KIND_SEE = 3;
constexpr int INFO_KIND_INIT = 4;
constexpr int INFO_KIND_MESSAGE = 5;

// Why a contact is added: tids "add_unk", "add_bla", "add_qry", "add_bak" with the uid.
constexpr int ADD_KIND_UNKNOWN = 0;
constexpr int ADD_KIND_BLACK = 1;
constexpr int ADD_KIND_QUERY = 2;
constexpr int ADD_KIND_BACKUP = 3;

// The contact list request, then the black list request; 0 when the first was not written (the second
// is not tried), else whether the second was.
int SendListRequest();
// Any kind other than the six asks as INFO_KIND_INIT.
int SendInfoRequest(std::uint32_t uid, int kind);
int SendStatusChange(const char* status);
int BuildDeleteContact(std::uint32_t uid, int black);
// 0 for a kind other than the four.
int SendAddContact(std::uint32_t uid, int kind);
int SendBlackListAdd(std::uint32_t uid);

// Sent only for the signed-in user's own uid.
int SendGroupListRequest(std::uint32_t uid);
int SendGroupAdd(const char* group);
int SendGroupDelete(const char* group);
int SendGroupRename(const char* oldGroup, const char* newGroup);
int SendGroupMove(const char* group, std::uint32_t uid);

// Answer to uid's request to add the signed-in user.
int SendAuthAnswer(std::uint32_t uid, const char* item, const char* result);
// Asks uid for permission (kind 0 "aut_qry", any other "aut_bak").
int BuildAuthRequest(std::uint32_t uid, const char* item, const char* request, int kind, const char* content);

// "QRY" with "cond" conditionKey and a field conditionKey holding conditionValue; tid "qry_%010d".
int SendQuery(const char* conditionKey, const char* conditionValue, std::int32_t serial);
int SendQueryBsm(std::uint32_t uid);
int SendQuerySta(std::uint32_t uid);
int SendQueryQtc(std::uint32_t uid);
