#pragma once

#include "m2_list.h"

#include <cstdint>

// One ring of bytes with a capacity fixed at creation.
struct m2_jitter_block {
    unsigned char* data;
    int32_t length;
    int32_t capacity;
    int32_t write_pos;
    int32_t read_pos;
};

m2_jitter_block* _m2_jitter_block_new(int capacity);
void _m2_jitter_block_free(m2_jitter_block* block);
void _m2_jitter_block_reset(m2_jitter_block* block);
// All or nothing: 0 when the bytes do not fit.
int _m2_jitter_block_SetData(m2_jitter_block* block, const void* bytes, int n);
int _m2_jitter_block_GetData(m2_jitter_block* block, void* destination, int n);
int _m2_jitter_block_PeekData(m2_jitter_block* block, void* destination, int n);
int _m2_jitter_block_PeekData_ext(m2_jitter_block* block, void* destination, int from, int to);
// 1 when the held bytes contain a NUL: packet length is the offset of the first NUL plus the
// run of NULs that starts there.
int _m2_jitter_block_CalPacketLen(m2_jitter_block* block, int* packet_len, int* nul_run);
int _m2_jitter_block_GetLen(m2_jitter_block* block);
int _m2_jitter_block_GetAvailableLen(m2_jitter_block* block);

// First-in first-out byte queue over a chain of ring blocks, oldest first.
struct m2_jitter {
    m2_list* blocks;
    int32_t block_size;
    int32_t block_count;
    int32_t block_limit;
    int32_t total;
    void* user_data;
};

int m2_jitter_init(m2_jitter* queue, int block_size, int block_limit, void* user_data);
m2_jitter* m2_jitter_mallocx(int block_size, int block_limit, void* user_data);
m2_jitter* m2_jitter_malloc();
int m2_jitter_SetData(m2_jitter* queue, const void* bytes, int n);
int m2_jitter_GetData(m2_jitter* queue, void* destination, int n);
int m2_jitter_PeekData(m2_jitter* queue, void* destination, int n);
int m2_jitter_PeekDatax(m2_jitter* queue, void* destination, int offset, int n);
int m2_jitter_GetLen(m2_jitter* queue);
int m2_jitter_GetAvailableLen(m2_jitter* queue);
void* m2_jitter_GetUserData(m2_jitter* queue);
void m2_jitter_SetUserData(m2_jitter* queue, void* value);
void m2_jitter_empty(m2_jitter* queue);
void m2_jitter_destroy(m2_jitter* queue);
void m2_jitter_free(m2_jitter* queue);
