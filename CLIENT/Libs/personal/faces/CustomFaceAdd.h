#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// How a picture the user adds is named and kept in the user's "UserFace/" folder.

// The name the picture gets in "UserFace/": the source's own file name when a file of that name is in the
// user's "Image/" folder (a received chat picture) and the name is longer than nameThreshold bytes; else
// guid + "." + the source's extension in lower case, "bmp" becoming "jpg". Empty when the source names no
// usable file.
std::string DecideStoredName(std::uint32_t uid, std::string_view source, std::string_view guid, std::size_t nameThreshold);

// Puts the picture in "UserFace/" under storedName: a BMP converted to JPEG, anything else copied (a
// picture of the same long name already there is kept and used). The full path of the kept file in
// target; false (logged) when it could not be stored.
bool StoreFacePicture(std::uint32_t uid, std::string_view source, std::string_view storedName, std::string* target);

// The name length above which a received picture keeps its name, for a source handed in by the host and
// for one chosen with the file chooser.
inline constexpr std::size_t kHandedInNameThreshold = 30;
inline constexpr std::size_t kChosenNameThreshold = 34;
