#pragma once

#include "m2_jitter.h"

// Cuts NUL-ended text packets out of a byte stream that arrives in arbitrary slices.
struct orb_parse_pool {
    m2_jitter_block* block;
    m2_jitter* queue;
};

orb_parse_pool* orb_parse_pool_malloc();
void orb_parse_pool_free(orb_parse_pool* pool);
// Takes all length bytes or none (0).
int orb_parse_pool_input(orb_parse_pool* pool, const void* data, int length);
// 1 with the next whole packet that fits in buf (text and one NUL, length counts both);
// 0 with length 0 when no whole packet is there. Packets longer than size are skipped.
int orb_parse_pool_get(orb_parse_pool* pool, char* buf, int size, int* length);
int orb_parse_pool_GetLen(orb_parse_pool* pool);
int orb_parse_pool_GetAvailableLen(orb_parse_pool* pool);
