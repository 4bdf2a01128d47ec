#pragma once

#include "ContactRemarkText.h"
#include "UserList.h"
#include "UserRecord.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The texts kept in the stored lists: one protocol message per user or group, under the protocol's
// own keys. Pure functions over caller buffers; the store only keeps the texts.

inline constexpr const char* kContactListName = "contact";
inline constexpr const char* kBlackListName = "black";
inline constexpr const char* kUnknownListName = "unknown";
inline constexpr const char* kLoginListName = "login";

// Every writer and reader of a stored text uses a buffer of this size.
inline constexpr std::size_t kListTextSize = 2048;

// The most strangers loaded at login before the oldest are dropped.
inline constexpr std::size_t kMaxStoredStrangers = 100;

// List kinds: 0 "contact", 1 "black", any other value "unknown".
const char* ListNameOfKind(int kind);

// "LST" text of a contact or blacklisted user (uid 1000 or more). Returns 1, or 0 when the buffer
// cannot hold even the command.
int BuildUserText(const UserRecord* record, char* text, std::size_t size);

// "GRP" text of a contact group (uid below 1000).
int BuildGroupText(const UserRecord* record, char* text, std::size_t size);

// The user or the group text, by the record's uid.
int BuildStoredRecordText(const UserRecord* record, char* text, std::size_t size);

// "LST" text written when a stranger is first met.
int BuildStrangerText(std::uint32_t uid, char* text, std::size_t size);

// Rewrites, in an existing stored text, the values of the record's profile keys; keys the text lacks
// are not added, except "UClass". "group" is rewritten for a group entry (with its name) or when
// withGroup is non-zero (with the record's group). Returns 1, or 0 for a null argument.
int WriteUserFields(const UserRecord* record, char* text, std::size_t size, int withGroup);

// Fills a contact's record from its stored text; 0 when the text lacks "tid" or "uid", or its uid
// is not the record's or is the signed-in user's own.
int ReadContactFields(UserRecord* record, const char* text, std::uint32_t loginUid);

// As ReadContactFields without the own-uid test; a stored nick also becomes an empty sign name.
int ReadBlackFields(UserRecord* record, const char* text);

// A stranger's record from its stored text; null when the text lacks "tid", "uid" or a non-zero "total".
std::unique_ptr<UserRecord> ReadStrangerRecord(const char* text);

// Drops the oldest strangers (from the head) when more than kMaxStoredStrangers were loaded, until
// 99 remain; returns the uids dropped, oldest first, so the caller can forget them elsewhere.
std::vector<std::uint32_t> TrimStrangers(UserList* strangers);

// The account name kept in an entry of the machine-wide "login" list; empty when it has none.
std::string ReadLoginUserName(const char* text);
