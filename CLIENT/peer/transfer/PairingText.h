#pragma once

#include <cstdint>
#include <string>

// Texts that pair two relay connections. They must not be guessable by a third client of the relay, so
// their random parts come from the kernel's random source, never from the C library's rand().

// count characters, each 'A' + (a uniform value from 0 to 59).
void AppendRandomLetters(std::string& text, int count);
// A uniform value from 0 to RAND_MAX.
int RandomValue();
// "%lu-%lu-" + minute, second and milliseconds of the local time, for the prefix of a pairing text.
std::string PairingPrefix(std::uint32_t own, std::uint32_t peer);
