#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Where chat pictures live on disk. Paths are GBK texts, as messages and records carry them.

// The text after the last '/' or '\' (the second byte of a two-byte character is no separator); the whole
// path when it has none.
std::string GetPathFileName(std::string_view path);

// The user's "Image/" folder below the program's data folder, ending in '/'.
std::string UserImageFolder(std::uint32_t uid);

// True when name is a bare file name that, inside folder, stays inside it once links are followed.
bool StaysInsideFolder(std::string_view folder, std::string_view name);

// Picture names longer than this are cut, as the records that carry them hold no more.
constexpr std::size_t kPictureNameMax = 151;

// The bare name a peer's picture is stored under: the part after the last separator, cut to
// kPictureNameMax bytes on a character bound; empty when nothing safe is left (NUL, "." or "..").
std::string SafePictureName(std::string_view name);

// The path in the user's "Image/" folder of a picture named by a peer or a record, under its safe name.
// False (logged) when no safe name is left, so the picture is dropped; the folder is made when missing.
bool UserPicturePath(std::uint32_t uid, std::string_view name, std::string* path);

// Pictures the chat views show for the program itself, drawn once into the program's data folder: the
// placeholder of a picture still being received, the picture that replaces it when the transfer failed,
// and the tip before a system notice.
std::string ReceivingPicturePath();
std::string ReceiveErrorPicturePath();
std::string NoticeTipPicturePath();
