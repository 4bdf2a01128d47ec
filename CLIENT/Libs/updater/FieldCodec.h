#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

// Text fields of the server text requests: a u32 little-endian length followed by that many bytes.
// A 4-byte integer text is a text of exactly four bytes holding a little-endian 32-bit integer.

std::string EncodeInt32Text(int32_t n);
// The integer in the first four bytes; 0 for a shorter text.
int32_t DecodeInt32Text(std::string_view text);
std::string EncodeField(std::string_view text);
// Takes the first field off rest. A negative length empties both; a short one gives what is left.
void DecodeField(std::string& rest, std::string& field);
void DecodeFields(std::string_view text, std::vector<std::string>& list, bool keepEmpty, int minCount);
bool FindTaggedField(std::vector<std::string>& list, int32_t tag, std::string& value, bool remove);
bool IsTag644(std::string_view text);

} // namespace updater
