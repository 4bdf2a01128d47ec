#pragma once

#include "WinTypes.h"

// The private-profile calls over ini files (see CProfileFile for how files are read and kept).
// File names are file-system paths in UTF-8, used as given. Every read takes the buffer's capacity
// and never writes past it; a cut never splits a two-byte GBK character.

// With both names: the value, else lpDefault (trailing blanks removed; nullptr reads as ""); returns the
// bytes copied. With lpAppName nullptr: the section names; with lpKeyName nullptr: the section's keys;
// both as "name\0name\0\0", and when they do not fit the last one is cut and nSize - 2 returned.
DWORD GetPrivateProfileString(const char* lpAppName, const char* lpKeyName, const char* lpDefault,
                              char* lpReturnedString, DWORD nSize, const char* lpFileName);

// The value's leading integer (decimal, or hexadecimal after "0x", optionally signed); 0 when the value
// does not start with one; nDefault when the key is missing or its value empty.
UINT GetPrivateProfileInt(const char* lpAppName, const char* lpKeyName, int nDefault, const char* lpFileName);

// Sets a value; lpString nullptr deletes the key, lpKeyName nullptr deletes the whole section.
// FALSE when the file cannot be written or the names or value would break the file's lines.
BOOL WritePrivateProfileString(const char* lpAppName, const char* lpKeyName, const char* lpString,
                               const char* lpFileName);

// The section names, as GetPrivateProfileString with lpAppName nullptr.
DWORD GetPrivateProfileSectionNames(char* lpszReturnBuffer, DWORD nSize, const char* lpFileName);
