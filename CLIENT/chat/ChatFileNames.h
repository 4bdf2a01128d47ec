#pragma once

#include <cstdint>
#include <string>

// Names and sizes of the files the chat window offers and takes. Texts are GBK.

// A peer's file that could run or show as a page is stored under a name that does neither.
std::string MakeSafeFileName(const char* name);
// The size as the notices show it ("2.0 KB").
std::string SizeText(std::int64_t size);
