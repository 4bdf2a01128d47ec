#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The header panel's one line "name(sign)(state)", fitted to a width. Texts are GBK; a byte of 128 or more
// with a non-zero byte after it is one character of two bytes, so a cut never splits a character.
// Widths come from the caller's measure (pixels of a GBK text in the header font); a text fits when its
// width is at most the available width.
using MeasureGbk = std::function<int(std::string_view gbk)>;

// Whether the character at text[at] is a two-byte one.
bool IsDbcsLeadPair(std::string_view text, std::size_t at);
// The first count characters of text (fewer when it has fewer).
std::string_view LeadingChars(std::string_view text, std::size_t count);
std::size_t CountChars(std::string_view text);

// Appends open + text + close to out.
void AppendBracketed(std::string& out, std::string_view open, std::string_view text, std::string_view close);
// Appends at most n bytes of text, stopping at its end.
void AppendBytes(std::string& out, std::string_view text, std::size_t n);

// "(state)" when even that does not fit, else the longest "name-prefix...(state)" that fits.
std::string FitNameText(const MeasureGbk& measure, int width, std::string_view name, std::string_view state);
// The longest "(sign-prefix...)(state)" that fits, else "(...)(state)".
std::string FitSignText(const MeasureGbk& measure, int width, std::string_view sign, std::string_view state);
// The whole line: the state alone, a shortened name, the name without the sign, the full line or the name
// with a shortened sign, whichever comes first in that order of need.
std::string FitHeaderText(const MeasureGbk& measure, int width, std::string_view name, std::string_view state,
                          std::string_view sign);
