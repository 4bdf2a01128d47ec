#pragma once

#include <string>
#include <string_view>

// The built-in emoticons as chat text carries them: index i (0 to 99) is "/:" followed by the letter
// 'a' + i / 10 and the digit (i mod 10) + 1, with 10 written "0" ("/:a1" .. "/:a0", ..., "/:j0").
inline constexpr int kEmoticonCount = 100;

// The code of the index; empty outside 0 to 99.
std::string EmoticonCode(int index);

// The index whose code the text begins with, else -1. The first character stands for the '/' and is not
// compared; a text shorter than a code matches nothing.
int FindEmoticonCode(std::string_view text);
