#pragma once

#include <string>
#include <string_view>

namespace updater {

// Standard base64 in groups of four characters. "=" or any character outside the alphabet counts as
// padding in the third or fourth place of a group (the group gives fewer bytes) and as zero bits in
// the first two places.
std::string Base64Decode(std::string_view text);

} // namespace updater
