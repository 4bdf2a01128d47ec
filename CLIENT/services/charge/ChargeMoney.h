#pragma once

#include <cstdint>
#include <string>

// Amounts of the paid tutoring in fen (hundredths of a yuan); the wire writes them "%.2f".

// A non-negative decimal with at most two places ("3", "3.5", "12.34"); false for anything else.
bool ParseFen(const char* text, std::int64_t* fen);
std::string FormatFen(std::int64_t fen);
