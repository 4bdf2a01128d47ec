#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace updater {

// Letters A to Z in either case and digits stay, a blank becomes "+", every other byte "%" and two
// upper-case hex digits.
std::string UrlEncode(std::string_view text);

// Bit n mod 32 of a 32-bit word.
void SetBit(uint32_t& word, uint32_t n);
bool TestBit(uint32_t word, uint32_t n);
// Bit n of an array of 32-bit words (bit n mod 32 of word n div 32); a bit past the array is never set
// and reads as clear.
void SetBitInArray(std::span<uint32_t> words, uint64_t n, bool value);
bool TestBitInArray(std::span<const uint32_t> words, uint64_t n);

} // namespace updater
