#pragma once

#include "WebAddress.h"

#include <cstddef>
#include <cstdint>

// Small text functions that many windows share. Texts are GBK bytes; every output comes with its capacity
// and is always terminated.

// The part of path after its last '\' or '/' (a '\' that is the second byte of a GBK character is not a
// separator); false when the path has no separator (out untouched) or the name does not fit.
bool GetFileNameFromPath(const char* path, char* out, std::size_t outSize);

// "%d 字节" below 1024, else "%.1f KB", "MB" or "GB" in steps of 1024.
void FormatByteSize(std::int64_t size, char* out, std::size_t outSize);

// First position of pattern in text, both compared in lower case (ASCII letters); 0 for an empty pattern,
// -1 when absent or the pattern is longer than the text. Only the first 203 bytes of the text and the first
// 215 of the pattern count.
int FindNoCase(const char* text, const char* pattern);

// 3 to 19 characters; after one leading '-' only digits and '+'.
bool IsValidPhoneNumber(const char* text);

// a when a == b; else a number from the smaller up to the larger minus one.
int RandomInRange(int a, int b);

// 320 x 240; always true.
bool GetDefaultVideoSize(int* width, int* height);

// The form of the password that web links and the login request carry: the password itself.
void EncodeWebPassword(char* out, std::size_t outSize, const char* password);
void EncodeWebPasswordOf(char* out, std::size_t outSize, const char* password);

// The heading text (GBK) of a system notice kind (2, 3, 4, 5, 9, 10); false (out untouched) for others.
bool NoticeKindText(int kind, char* out, std::size_t outSize);
