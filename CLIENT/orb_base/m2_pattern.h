#pragma once
#include <cstdint>

// Compiled wildcard pattern: "*" matches any run of bytes, "?" any one byte; no escapes.
struct m2_pattern {
    int32_t kind; // 0 general, 1 general on reversed texts, 2 head, 3 tail, 4 exact
    int32_t length;
    uint32_t min_length;
    uint32_t max_length; // all bits set when the pattern has a "*"
    char* text;
};

m2_pattern* m2_pattern_make(const char* pattern);
void m2_pattern_free(m2_pattern* p);
int m2_pattern_equal(const m2_pattern* a, const m2_pattern* b);
// case_exact 1 compares bytes exactly, 0 ignores case; kinds 0 and 1 always compare exactly.
int m2_pattern_match(const m2_pattern* p, int length, const char* text, const char* reversed, int case_exact);
int m2_pattern_match_string(const m2_pattern* p, const char* text);
int m2_pattern_match_istring(const m2_pattern* p, const char* text);
int m2_pattern_match_simple(const char* pattern, const char* text);
int m2_pattern_match_isimple(const char* pattern, const char* text);
