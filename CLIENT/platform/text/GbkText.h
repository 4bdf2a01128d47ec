#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

// Protocol fields, records and stored lists hold GBK bytes; these convert at the edges.
// What does not convert (a GBK byte, a character GBK has no code for) becomes one '?', so a bad peer text
// never aborts a conversion.

std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
// The same without replacing: false, and the output untouched, when a byte is no GBK text or a character
// has no GBK code (an emoji, say).
bool GbkToUtf8Exact(std::string_view gbk, std::string& utf8);
bool Utf8ToGbkExact(std::string_view utf8, std::string& gbk);

QString GbkToQString(std::string_view gbk);
std::string QStringToGbk(const QString& text);

// Bytes of the character that starts at text[at]: 2 for a lead byte (0x81..0xFE) with a byte after it, else 1.
std::size_t GbkCharSize(std::string_view text, std::size_t at);

// The text with ASCII letters in lower case; the second byte of a two-byte GBK character stays as it is.
std::string LowerAscii(std::string_view text);

// Length of the longest prefix of text[0..len) that is at most maxBytes long and does not end
// inside a two-byte GBK character.
std::size_t GbkSafeLength(const char* text, std::size_t len, std::size_t maxBytes);

// Copies text into dst (capacity dstSize, always terminated when dstSize > 0), cut GBK-safely.
// Returns the number of bytes copied, not counting the terminator.
std::size_t GbkSafeCopy(char* dst, std::size_t dstSize, std::string_view text);
