/*
 * Wraps the m2 allocator with one atomic counter that follows successful allocations and frees of
 * non-null pointers.
 */
#include "orb_live.h"

#include "m2_alloc.h"

#include <atomic>

namespace {
std::atomic<long> g_live{0};
}

void* orb_live_malloc(size_t size)
{
    void* p = _m2_malloc(size);
    if (p)
        ++g_live;
    return p;
}

void orb_live_free(void* pointer)
{
    if (!pointer)
        return;
    --g_live;
    _m2_free(pointer);
}

long orb_live_count()
{
    return g_live.load();
}
