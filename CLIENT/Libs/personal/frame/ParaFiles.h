#pragma once

#include "ChatPictureFolders.h"

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

// File and path routines the library's windows share. Paths are GBK texts, as the records keep them;
// they are converted for the file system here.

// True when something exists at the path.
bool FileExists(std::string_view path);

// The lower-cased text after the last '.'; false (and out untouched) when the path has no '.'.
bool GetFileExtensionLower(std::string_view path, std::string* out);

// A new GUID as "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"; empty when none could be made.
std::string MakeGuidText();

// Saves the source picture as a JPEG of quality 90 at target; false (logged) when it could not.
bool ConvertToJpeg(std::string_view source, std::string_view target);

// True when the file's bytes decode as a picture with a size.
bool IsDecodablePicture(std::string_view path);

// The user's folders below the program's data folder, as GBK paths ending in '/'.
std::string UserFolder(std::uint32_t uid);
std::string UserFaceFolder(std::uint32_t uid);
// The user's "userconfig.ini", as a file-system path.
std::string UserConfigFile(std::uint32_t uid);

// The file-system path of a GBK path.
QString FileSystemPath(std::string_view path);
