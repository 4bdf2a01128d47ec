#pragma once
#include <cstddef>

// Allocation seam of the socket, timer and loop modules: _m2_malloc underneath, with a count of
// the blocks still held so that a shut-down can be checked for leftovers.
void* orb_live_malloc(size_t size);
void orb_live_free(void* pointer);
long orb_live_count();
