#pragma once

#include "WinTypes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Registry keys kept in ini files: one file per hive ("HKEY_LOCAL_MACHINE.ini", ...) in RegistryFolder().
// A key path ("SOFTWARE\vorlan\im_call") is a section of its hive's file, each value a line in it; key
// paths and value names compare without regard to ASCII case, as on Windows, and '/' in a key path is
// read as '\'. The empty value name is the key's default value. Texts are bytes (GBK where the caller
// stores GBK). Every call reads the file afresh and writes it in one step, so other processes see the
// change at once; calls of one process are serialised.
enum class RegHive {
    LocalMachine,
    CurrentUser,
    ClassesRoot,
};

// "vorlan/" in the user's configuration folder (GetUserConfigFolder: inside $VORLAN_HOME when that is set,
// so a test home holds its own registry, else ~/.config/vorlan/); always ending in '/'.
std::string RegistryFolder();
// The file that holds hive.
std::string RegistryHiveFile(RegHive hive);

// Writing creates the key (and the folder) when missing. False when the file cannot be written or the
// key path, name or value holds a line break (a value never spills into another line of the file).
bool RegSetString(RegHive hive, std::string_view keyPath, std::string_view valueName, std::string_view value);
bool RegSetDword(RegHive hive, std::string_view keyPath, std::string_view valueName, DWORD value);

// nullopt when the key or value is missing or holds the other type.
std::optional<std::string> RegGetString(RegHive hive, std::string_view keyPath, std::string_view valueName);
std::optional<DWORD> RegGetDword(RegHive hive, std::string_view keyPath, std::string_view valueName);

// True when the key exists: it holds a value, or one of its subkeys does.
bool RegKeyExists(RegHive hive, std::string_view keyPath);
// The value names of a key, in file order ("" for the default value).
std::vector<std::string> RegValueNames(RegHive hive, std::string_view keyPath);

// True when the value was there and is gone.
bool RegDeleteValue(RegHive hive, std::string_view keyPath, std::string_view valueName);
// Removes the key with all its subkeys; true when something was removed.
bool RegDeleteTree(RegHive hive, std::string_view keyPath);
