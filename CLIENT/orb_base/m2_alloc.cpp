/*
 * Thin wrappers over the C heap, where a zero-size request without an existing block yields null,
 * never a malloc result.
 */
#include "m2_alloc.h"

#include <cstdlib>

void* _m2_malloc(size_t size)
{
    if (size == 0)
        return nullptr;
    return std::malloc(size);
}

void* _m2_realloc(void* pointer, size_t size)
{
    if (!pointer)
        return _m2_malloc(size);
    return std::realloc(pointer, size);
}

void _m2_free(void* pointer)
{
    std::free(pointer);
}

void _m2_minfo()
{
}
