#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of a picture name slot, the terminating zero included.
inline constexpr std::size_t kPictureNameSize = 150;

// Reads the pictures that a group message names: "img%d" and "img%dpos" for d = 1, 2, ... until one is
// missing or most are read, then "imgip" and "imgport". A name that does not fit its slot ends the list
// there. Returns the count, or 0 when pictures were named without the server's address or port (or with
// an address that does not fit serverSize).
int ParseMessagePictures(const char* text, char (*names)[kPictureNameSize], std::int32_t* positions, char* server,
                         std::size_t serverSize, std::uint32_t* port, int most);

// Whether a picture name from a message may become a file of the image folder: a bare name (GBK bytes
// allowed) without folder separators, drive colon or control bytes, not starting with a dot.
bool IsSafePictureName(const char* name);
