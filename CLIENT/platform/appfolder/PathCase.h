#pragma once

#include <string>
#include <string_view>

// Joins base (a folder) and relative, matching each segment of relative against the names on disk with
// ASCII case folding, so "SKins/Main/x.bmp" finds "skins/main/x.bmp". A segment that matches exactly
// wins; among several case-insensitive matches the byte-wise smallest is taken. From the first segment
// that matches nothing on, the rest is kept as given. '/' and '\' both separate segments; empty and "."
// segments are dropped. The result keeps a trailing '/' of relative.
std::string ResolvePathCase(std::string_view base, std::string_view relative);

// Reduces a file name that came from a peer (GBK bytes, possibly a whole path with '\' or '/') to a bare
// name that is safe to create in a folder: the part after the last separator, cut at a NUL. Returns ""
// when nothing usable is left (empty, ".", "..", or dots only). A '\' that is the second byte of a GBK
// character is part of the name, not a separator.
std::string SafePeerFileName(std::string_view gbkName);
