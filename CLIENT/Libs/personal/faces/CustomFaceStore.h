#pragma once

#include "EmoticonRecord.h"

#include <cstdint>
#include <string>
#include <string_view>

class CProfileFile;

// The user's custom emoticons on disk: the pictures in "Users/<uid>/UserFace/" and their list in
// "Users/<uid>/userconfig.ini", section [userface] (facecount, then facename%d, facetip%d, shortcut%d from 1)
// and [page] curpage, the picker tab shown last.

inline constexpr int kMaxCustomFaces = 420;

// What a reading of the list keeps of each value (bytes; longer values are cut, never inside a character).
inline constexpr std::size_t kFaceNameReadLimit = 99;
inline constexpr std::size_t kFaceTipReadLimit = 49;
inline constexpr std::size_t kShortcutReadLimit = 7;

// facecount as stored: 0 when missing or not a number, never above kMaxCustomFaces.
int ReadCustomFaceCount(const CProfileFile& file);
int ReadCustomFaceCount(std::uint32_t uid);

// Fills CustomFaceList from the file unless it already holds the file's count or the manager window is
// open; returns [page] curpage. Entries without a usable name are skipped with a warning; no picture is
// loaded and nothing is written.
int LoadCustomFaces(std::uint32_t uid);

// Appends one entry (number facecount + 1, empty shortcut) and raises facecount; false when the store is
// full or the file cannot be written.
bool AppendCustomFaceEntry(std::uint32_t uid, std::string_view storedName, std::string_view tip);

// Rewrites the entries 1 to N and facecount = N from CustomFaceList (at most kMaxCustomFaces).
bool SaveCustomFaceList(std::uint32_t uid);

// Rewrites the entries 1 to N from the records in order and facecount = N (at most kMaxCustomFaces);
// a null record keeps its place in the count but is not written.
bool SaveCustomFaceEntries(std::uint32_t uid, const std::vector<const EmoticonRecord*>& records);

// Sets facename%d (the file name part of the record's path), facetip%d and shortcut%d of one entry.
void WriteCustomFaceEntry(CProfileFile& file, int number, const EmoticonRecord& record);

// Writes facecount (cut to kMaxCustomFaces) into the file.
void WriteCustomFaceCount(CProfileFile& file, int count);

// Saves [page] curpage when it differs from what the file holds.
void SaveCurrentFacePage(std::uint32_t uid, int page);

void FreeCustomFaceList();
