#pragma once

#include <cstddef>

// The one heap seam of the library: every module allocates and releases through these.
void* _m2_malloc(size_t size);
void* _m2_realloc(void* pointer, size_t size);
void _m2_free(void* pointer);
void _m2_minfo();
