#pragma once
#include "m2_list.h"

#include <cstdint>

// Word filter: tells whether a text holds one of the rule words, blanks and punctuation ignored
// on both sides; the first matching rule in insertion order is the hit.

struct orb_filter_rule {
    char word[65];
    char text[101];
    int32_t value;
};

struct orb_filter {
    m2_list* rules;
    const char* hit_word;
    const char* hit_text;
    int32_t hit_value;
    int32_t hit;
    char work[10241];
};

orb_filter* orb_filter_malloc();
void orb_filter_free(orb_filter* f);
int orbx_filter_insert(orb_filter* f, const char* word, const char* text, int value);
int orb_filter_insert(orb_filter* f, const char* word, const char* text);
int orbx_filter_IsHit(orb_filter* f, const char* text, const char** word, const char** rule_text, int* value);
int orb_filter_IsHit(orb_filter* f, const char* text);
