/*
 * Declares the region and its operations, most of which return 0 on refusal.
 */
#pragma once

#include <cstdint>

// A process-local memory region with a read/write cursor.
struct m2_shm {
    uint32_t size;
    unsigned char* base;
    // Stays between 0 and size; reads and writes both advance it.
    uint32_t position;
    int32_t state; // -1 unusable, 2 attached, 3 detached
};

// These differ from the usual stdio values, where 2 means the end, so don't pass SEEK_SET or
// SEEK_END.
constexpr int M2_SHM_SEEK_CUR = 1;
constexpr int M2_SHM_SEEK_SET = 2;
constexpr int M2_SHM_SEEK_END = 3;

int m2_shm_init(m2_shm* shm, uint32_t size);
int m2_shm_init_ex(m2_shm* shm, int key, uint32_t size);
m2_shm* m2_shm_malloc(uint32_t size);
void m2_shm_free(m2_shm* shm);
int m2_shm_seek(m2_shm* shm, long offset, int whence);
int m2_shm_write(m2_shm* shm, const void* data, int n);
int m2_shm_read(m2_shm* shm, void* buf, int n);
uint32_t m2_shm_GetPos(m2_shm* shm);
void* m2_shm_BaseAddr(m2_shm* shm);
int m2_shm_detach(m2_shm* shm);
int m2_shm_destroy(m2_shm* shm);
