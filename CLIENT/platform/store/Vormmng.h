#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The local store: per-user settings, named lists, message records and notices, and the four group tables,
// kept in SQLite files under a root folder (one subfolder per uid; uid 0 is the machine).
// Texts are zero-terminated GBK bytes; every output buffer comes with its capacity and receives a
// terminated text cut GBK-safely to fit. Results are truth values: true = done or found.
// Every access is bracketed by the open and the close of its store for the same uid; opens are counted,
// so a store stays open until each open has been closed.

void VormmngStartup();
void VormmngSetRootFolder(const char* folder);
void VormmngShutdown();
void VormmngFinish();

// Settings: text values under text keys. A uid whose settings store is not open addresses the settings
// store opened most recently (callers keep other users' keys, such as "sign_name_%lu", in their own store).
bool VormmngOpenSettings(std::uint32_t uid);
bool VormmngCloseSettings(std::uint32_t uid, int flag);
bool VormmngInitSettings(std::uint32_t uid);
bool VormmngSetValue(std::uint32_t uid, const char* key, const char* text);
bool VormmngGetValue(std::uint32_t uid, const char* key, char* out, std::size_t outSize);
// Takes the key and its value out of the store; true also when the key was not there.
bool VormmngRemoveValue(std::uint32_t uid, const char* key);

// Named lists of (id, text) entries, walked in the order the ids were first put.
bool VormmngOpenLists(std::uint32_t uid);
bool VormmngCloseLists(std::uint32_t uid, int flag);
bool VormmngListPut(std::uint32_t uid, const char* list, std::uint32_t id, const char* text);
bool VormmngListUpdate(std::uint32_t uid, const char* list, std::uint32_t id, const char* text);
bool VormmngListGet(std::uint32_t uid, const char* list, std::uint32_t id, char* out, std::size_t outSize);
bool VormmngListRemove(std::uint32_t uid, const char* list, std::uint32_t id);
bool VormmngListFirst(std::uint32_t uid, const char* list, std::uint32_t* id, char* out, std::size_t outSize);
bool VormmngListNext(std::uint32_t uid, const char* list, std::uint32_t* id, char* out, std::size_t outSize);

// Message records in folders (a peer's uid or a fixed number), numbered 1, 2, ... per folder and walked
// oldest first; notices likewise. A walk goes on correctly after the entry it returned last was deleted.
bool VormmngOpenRecords(std::uint32_t uid);
bool VormmngCloseRecords(std::uint32_t uid, int flag);
bool VormmngAddRecord(std::uint32_t uid, std::uint32_t folder, const char* text, std::uint32_t* number);
bool VormmngDeleteFolder(std::uint32_t uid, std::uint32_t folder);
bool VormmngDeleteRecord(std::uint32_t uid, std::uint32_t folder, std::uint32_t number);
bool VormmngFirstRecord(std::uint32_t uid, std::uint32_t folder, char* out, std::size_t outSize,
                        std::uint32_t* number);
bool VormmngNextRecord(std::uint32_t uid, std::uint32_t folder, char* out, std::size_t outSize,
                       std::uint32_t* number);
// info[0] = the newest record number of the folder, info[1] = how many records it holds;
// false for a folder without records.
bool VormmngFolderInfo(std::uint32_t uid, std::uint32_t folder, std::uint32_t info[2]);
// The folders that hold records, in ascending order.
bool VormmngRecordFolders(std::uint32_t uid, std::vector<std::uint32_t>* folders);
// One record as the page reads below give it: its number and its GBK text.
struct VormmngRecord {
    std::uint32_t number = 0;
    std::string text;
};
// The newest count records of the folder, oldest first, in out (emptied first); false when the store
// is not open or cannot be read. A folder without records gives true and nothing.
bool VormmngNewestRecords(std::uint32_t uid, std::uint32_t folder, std::size_t count, std::vector<VormmngRecord>& out);
// The count records numbered just below before, oldest first: the page ahead of one already shown.
bool VormmngRecordsBefore(std::uint32_t uid, std::uint32_t folder, std::uint32_t before, std::size_t count,
                          std::vector<VormmngRecord>& out);
// Deletes the listed records of the folder (or notices) in one transaction: all or none.
bool VormmngDeleteRecords(std::uint32_t uid, std::uint32_t folder, const std::vector<std::uint32_t>& numbers);
bool VormmngDeleteNotices(std::uint32_t uid, const std::vector<std::uint32_t>& numbers);
// Gives the room of deleted records back to the file system, so that the file's size follows what it holds.
bool VormmngCompactRecords(std::uint32_t uid);
bool VormmngAddNotice(std::uint32_t uid, const char* text, std::uint32_t* number);
bool VormmngDeleteNotice(std::uint32_t uid, std::uint32_t number);
bool VormmngFirstNotice(std::uint32_t uid, char* out, std::size_t outSize, std::uint32_t* number);
bool VormmngNextNotice(std::uint32_t uid, char* out, std::size_t outSize, std::uint32_t* number);

// The fourth store is the group tables below: this closes whichever of them the uid still holds.
bool VormmngCloseFourthStore(std::uint32_t uid, int flag);

// Group tables, opened per uid; the calls on a table address the uid that opened it most recently.
// A group is the pair (groupIdA, groupIdB).
bool VormmngOpenGroupSettings(std::uint32_t uid);
bool VormmngCloseGroupSettings(std::uint32_t uid, int flag);
bool VormmngFlushGroupSettings(std::uint32_t uid);
bool VormmngGetGroupValue(std::uint32_t groupIdA, std::uint32_t groupIdB, const char* key, char* out,
                          std::size_t outSize);
bool VormmngSetGroupValue(std::uint32_t groupIdA, std::uint32_t groupIdB, const char* key, const char* text);

bool VormmngOpenGroupMembers(std::uint32_t uid);
bool VormmngCloseGroupMembers(std::uint32_t uid, int flag);
bool VormmngFlushGroupMembers(std::uint32_t uid);
bool VormmngPutMember(std::uint32_t groupIdA, std::uint32_t groupIdB, std::uint32_t member, const char* text);
bool VormmngDeleteMember(std::uint32_t groupIdA, std::uint32_t groupIdB, std::uint32_t member);
bool VormmngGetMember(std::uint32_t groupIdA, std::uint32_t groupIdB, std::uint32_t member, char* out,
                      std::size_t outSize);
bool VormmngFirstMember(std::uint32_t groupIdA, std::uint32_t groupIdB, char* out, std::size_t outSize,
                        std::uint32_t* member);
bool VormmngNextMember(std::uint32_t groupIdA, std::uint32_t groupIdB, char* out, std::size_t outSize,
                       std::uint32_t* member);
bool VormmngDeleteMembers(std::uint32_t groupIdA, std::uint32_t groupIdB);

bool VormmngOpenGroupInfo(std::uint32_t uid);
bool VormmngCloseGroupInfo(std::uint32_t uid, int flag);
bool VormmngFlushGroupInfo(std::uint32_t uid);
bool VormmngPutGroupInfo(std::uint32_t groupIdA, std::uint32_t groupIdB, const char* text);
bool VormmngDeleteGroupInfo(std::uint32_t groupIdA, std::uint32_t groupIdB);
bool VormmngGetGroupInfo(std::uint32_t groupIdA, std::uint32_t groupIdB, char* out, std::size_t outSize);

// Group messages are walked newest first.
bool VormmngOpenGroupMessages(std::uint32_t uid);
bool VormmngCloseGroupMessages(std::uint32_t uid, int flag);
bool VormmngFlushGroupMessages(std::uint32_t uid);
bool VormmngAddGroupMessage(std::uint32_t groupIdA, std::uint32_t groupIdB, const char* text,
                            std::uint32_t* number);
bool VormmngGetGroupMessage(std::uint32_t groupIdA, std::uint32_t groupIdB, std::uint32_t number, char* out,
                            std::size_t outSize);
bool VormmngFirstGroupMessage(std::uint32_t groupIdA, std::uint32_t groupIdB, char* out, std::size_t outSize,
                              std::uint32_t* number);
bool VormmngNextGroupMessage(std::uint32_t groupIdA, std::uint32_t groupIdB, char* out, std::size_t outSize,
                             std::uint32_t* number);
bool VormmngDeleteGroupMessages(std::uint32_t groupIdA, std::uint32_t groupIdB);
