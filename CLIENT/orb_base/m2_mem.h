#pragma once

#include <cstddef>

// A next-fit allocator of variable-sized blocks inside one caller-supplied region.
// The pool handle is the region's address; nothing is ever returned to the heap.
// Layout: a 24-byte header of six 32-bit words, then blocks of a 9-byte header
// (u32 length, u8 state, u32 previous length) followed by the payload.
void* m2_mem_init(void* region, size_t region_size);
void* m2_mem_malloc(void* pool, size_t n);
void m2_mem_free(void* pool, void* pointer);
int m2_mem_is_valid_ext_(void* pool, void* pointer, size_t* out_length);
int m2_mem_is_valid(void* pool, void* pointer);
void m2_mem_info(void* pool, size_t* max_used, size_t* max_free, size_t* used_count, size_t* free_count);
void m2_mem_destroy(void* pool);
void m2_mem_print(void* pool);

// Pool or heap allocation at pointer alignment: from the heap when pool is null, else a pool
// block moved up to alignment (pool payloads sit at odd offsets). Release with the same pool.
void* m2_mem_malloc_aligned(void* pool, size_t n);
void m2_mem_free_aligned(void* pool, void* pointer);
