#pragma once

// Base64 with the standard alphabet and "=" padding.

// Writes 4 * ((n + 2) / 3) characters and a NUL into dst; returns the characters written,
// or -1 for a null argument or n below 1.
int m2_base64_encode(char* dst, const void* src, int n);

// As m2_base64_encode, into a text allocated with malloc (release it with free).
int m2_base64_encode00(char** text, const void* src, int n);

// Decodes the NUL-ended src into dst of size bytes, skipping every character outside the
// alphabet; bytes beyond size are dropped. Returns the bytes written, or -1 for a null
// argument or size below 1.
int m2_base64_decode(void* dst, const char* src, int size);
