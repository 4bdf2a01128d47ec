#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Thin wrappers over the local store for everything the program remembers per user, and the option keys.
// Stored values are GBK texts: booleans "true"/"false" (only the exact "true" reads as true), numbers decimal.
// Every output buffer comes with its capacity.

// The uid of the signed-in user, 0 before the login.
extern std::uint32_t g_dwLoginUid;
// Set while the history export works on the record store; record writes wait for it to clear.
extern std::atomic<bool> g_bRecordStoreBusy;
// How a record write waits one step for the export (100 ms); tests replace it.
extern void (*g_pfnRecordStoreWait)();

// Store brackets.
bool OpenUserStore(std::uint32_t uid);
bool CloseUserStore(std::uint32_t uid);
bool OpenMessageStore(std::uint32_t uid);
bool CloseMessageStore(std::uint32_t uid);
bool OpenLoginStore();
bool CloseLoginStore();

// Bracketed: each opens the store, works and closes it; false when any of the three fails.
bool GetTextParam(std::uint32_t uid, const char* key, char* out, std::size_t outSize);
bool SetTextParam(std::uint32_t uid, const char* key, const char* text);
bool SetBoolParam(std::uint32_t uid, const char* key, int value);
bool SetIntParam(std::uint32_t uid, const char* key, int value);

bool InitUserStore(std::uint32_t uid);
bool SaveFontSettings(const char* name, long size, long colour, long bold, long italic, long underline);
bool LoadFontSettings(char* name, std::size_t nameSize, long* size, long* colour, long* bold, long* italic,
                      long* underline);

std::uint32_t SaveMessageRecord(std::uint32_t uid, std::uint32_t folder, const char* text);

// Unbracketed: the caller has opened the settings store; each is one store call.
bool GetSignName(std::uint32_t uid, char* out, std::size_t outSize);
bool SaveSignName(std::uint32_t uid, const char* text);
bool GetSignContent(std::uint32_t uid, char* out, std::size_t outSize);
bool SaveSignContent(std::uint32_t uid, const char* text);
bool GetLoginPortraitParam(std::uint32_t uid, char* out, std::size_t outSize);
bool SetLoginPortraitParam(std::uint32_t uid, const char* text);
bool GetContactPortraitParam(std::uint32_t storeUid, std::uint32_t contactUid, char* out, std::size_t outSize);
bool SetContactPortraitParam(std::uint32_t storeUid, std::uint32_t contactUid, const char* text);
bool GetBackupInfoParam(std::uint32_t storeUid, std::uint32_t uid, char* out, std::size_t outSize);
bool SetBackupInfoParam(std::uint32_t storeUid, std::uint32_t uid, const char* text);
bool GetQuickReply(std::uint32_t uid, int n, char* out, std::size_t outSize);
bool SetQuickReply(std::uint32_t uid, int n, const char* text);
int GetQuickReplyCount(std::uint32_t uid);
bool SetQuickReplyCount(std::uint32_t uid, int count);
bool GetLatelyContact(std::uint32_t uid, int n, char* out, std::size_t outSize);
bool SetLatelyContact(std::uint32_t uid, int n, const char* text);
bool PutBoolValue(std::uint32_t uid, const char* key, int value);
bool PutIntValue(std::uint32_t uid, const char* key, int value);
bool WriteNumber(std::uint32_t uid, const char* key, long value);

// Reading helpers shared by the option loaders: the stored text read as a bool ("true" only) or a decimal
// number (a non-number reads as 0).
bool StoredTextIsTrue(const char* text);
int StoredTextToInt(const char* text);
