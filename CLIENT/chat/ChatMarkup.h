#pragma once

#include "ChatFontStyle.h"

#include <cstddef>
#include <string>
#include <string_view>

// The chat markup: the plain text of one message with one font style for all of it.
// All texts are zero-terminated GBK byte strings.

// Reads markup into the record (reset first) and writes the plain text into out (capacity outSize).
// The plain text is never longer than the markup, so a buffer of strlen(markup) + 1 always holds it;
// a smaller buffer gets the text cut at a whole character. Always returns 1.
int ParseChatMarkup(ChatFontStyle** slot, char* out, std::size_t outSize, const char* markup);

// Markup of text in the record's style. The text may grow up to six times when escaped.
std::string BuildChatMarkup(ChatFontStyle** slot, std::string_view text);
// The same into a caller buffer: the markup's length, or -1 and an empty buffer when it does not fit.
int BuildChatMarkup(ChatFontStyle** slot, char* out, std::size_t outSize, const char* text);

std::string EscapeChatText(std::string_view text);
// The escaped length, or -1 and an empty buffer when it does not fit.
int EscapeChatText(char* out, std::size_t outSize, const char* text);

// Replaces count bytes at position with the first length bytes of source, moving the rest of the
// zero-terminated text in buffer (capacity bufferSize). Returns 1, or 0 and leaves the buffer as it
// was when the span lies outside the text or the grown text would not fit.
int ReplaceInText(char* buffer, std::size_t bufferSize, std::size_t position, std::size_t count,
                  const char* source, std::size_t length);
int ReplaceInTextStr(char* buffer, std::size_t bufferSize, std::size_t position, std::size_t count,
                     const char* source);

// Diagnostics of malformed markup and the builder's trace line go to one sink; standard output
// unless replaced. Passing nullptr restores standard output.
enum class ChatMarkupLine { Diagnostic, Trace };
using ChatMarkupSink = void (*)(ChatMarkupLine kind, std::string_view line);
void SetChatMarkupSink(ChatMarkupSink sink);
