#pragma once

#include <cstddef>
#include <cstdint>

// Null-safe helpers over NUL-ended byte strings: a null pointer reads as an absent or empty
// string. Every returned buffer comes from _m2_malloc and goes back through _m2_free.

// Copies at most n bytes of src and always a NUL behind them: dst must hold n + 1 bytes.
void m2_strncpy(char* dst, const char* src, int n);
int m2_strlen(const char* s);
int m2_strcmp(const char* a, const char* b);
int m2_stricmp(const char* a, const char* b);
int m2_strncmp(const char* a, const char* b, int n);
int m2_strnicmp(const char* a, const char* b, int n);
char* m2_strdup(const char* s);
char* m2_strndup(const char* s, int n);
char* m2_strdup2(const char* a, const char* b);
char* m2_strdup3(const char* a, const char* b, const char* c);
void* m2_memdup(const void* p, int n);
char* m2_strchr(const char* s, int ch);
char* m2_strichr(const char* s, int ch);
char* m2_strstr(const char* s, const char* sub);
char* m2_stristr(const char* s, const char* sub);
int m2_FindKey(const char* key, const char* text);
char* m2_strreverse(const char* s, int n);

// Replaces old_len bytes at offset in s (a buffer of capacity bytes) with new_len bytes of
// new_text, shifting the rest with its NUL. Returns 1, or 0 (s unchanged) when the range lies
// outside the string or the result would not fit.
int m2_strreplace(int offset, char* s, size_t capacity, int old_len, const char* new_text, int new_len);
int m2_strreplace1(int offset, char* s, size_t capacity, int old_len, const char* new_text);

// Replaces bytes [start, end) of the length bytes in buffer (of capacity bytes) with new_len
// new bytes; returns new_len, or 0 when new_len is below 1 or the result would not fit.
int m2_memreplace(void* buffer, int length, size_t capacity, int start, int end, const void* new_bytes,
                  int new_len);

// Binary search; cmp(element, key) is negative when the element sorts before the key.
int m2_SortFind(const void* array, size_t element_size, int count, const void* key,
                int (*cmp)(const void* element, const void* key), int* out_index);

int m2_isGB2312(const char* s);
int m2_IP_to_32bits(uint32_t* out, const char* text);
long long m2_str_to_longlong(const char* text);
// Writes the decimal text of value into buffer of size bytes (21 always suffice).
void m2_longlong_to_str(long long value, char* buffer, size_t size);
void m2_sleep(int milliseconds);
