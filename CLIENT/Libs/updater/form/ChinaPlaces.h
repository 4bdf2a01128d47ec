#pragma once

namespace updater {

// The province choices of the new-user form (comma text, the first item empty) and, per province
// position, the comma text of its cities.
inline constexpr int kProvinceCount = 36;
extern const char* const kProvinceList;
extern const char* const kCityLists[kProvinceCount];

} // namespace updater
