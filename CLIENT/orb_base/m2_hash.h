/*
 * Declares three hash tables of one shape that differ in their key type. A table record points at
 * an array of buckets, and each bucket chains nodes that hold a key and a caller's pointer. The
 * position of a GetFirst/GetNext walk is kept in the table record, not with the caller, so one
 * table carries one such walk at a time and nested walks need another way to iterate. Byte-string
 * keys are copied into the node, while values are stored as bare pointers.
 */
#pragma once

#include <cstdint>

// Chained hash tables with a fixed bucket count, by 32-bit, 64-bit and byte-string key.
// Keys may repeat: an insert goes to the front of its bucket, and lookups take the first
// match from the front (the latest insertion). Records and entries come from the pool when
// one is given, else from the heap. Values are the caller's.

using m2_hash_visit = void (*)(void* value, void* arg);
using m2_hash_match = int (*)(void* value, void* arg);

struct m2_ihash_node {
    m2_ihash_node* prev;
    m2_ihash_node* next;
    int32_t key;
    void* value;
};

struct m2_ihash {
    m2_ihash_node** buckets;
    int32_t own;
    int32_t size;
    int32_t nnodes;
    void* pool;
    int32_t walk_bucket;
    int32_t walk_pos;
};

// The bucket count never grows, so chains lengthen instead: 1000 entries over 100 buckets average
// 10 nodes a chain. Choose count for the expected load.
m2_ihash* m2_ihash_mallocx(m2_ihash_node** array, int32_t count, void* pool);
m2_ihash* m2_ihash_malloc(int32_t count);
// Takes a visitor because the values are the caller's: a value known only to the table must be
// released before the nodes go. m2_ihash_free has no such hook.
void m2_ihash_freex(m2_ihash* t, m2_hash_visit fn, void* arg);
void m2_ihash_free(m2_ihash* t);
int m2_ihash_insert(m2_ihash* t, int32_t key, void* value);
m2_ihash_node* m2_ihash_update(m2_ihash* t, int32_t key, void* value);
int m2_ihash_find(m2_ihash* t, int32_t key, void** value);
void m2_ihash_delete(m2_ihash* t, int32_t key);
// After inserts of A and then B under key 7, the key alone matches two entries, so this form also
// takes the value.
void m2_ihash_deletex(m2_ihash* t, int32_t key, void* value);
int m2_ihash_findx(m2_ihash* t, int32_t key, m2_hash_match match, void* arg, void** value);
void m2_ihash_foreachx(m2_ihash* t, int32_t key, m2_hash_visit fn, void* arg);
void m2_ihash_foreach(m2_ihash* t, m2_hash_visit fn, void* arg);
void m2_ihash_rewind(m2_ihash* t);
int m2_ihash_GetFirst(m2_ihash* t, int32_t* key, void** value);
int m2_ihash_GetNext(m2_ihash* t, int32_t* key, void** value);

struct m2_i64hash_node {
    m2_i64hash_node* prev;
    m2_i64hash_node* next;
    int64_t key;
    void* value;
};

// Bucket and entry counts are 64-bit here, unlike in m2_ihash, so do not narrow them to int32_t.
struct m2_i64hash {
    m2_i64hash_node** buckets;
    int32_t own;
    int64_t size;
    int64_t nnodes;
    void* pool;
    int64_t walk_bucket;
    int32_t walk_pos;
};

m2_i64hash* m2_i64hash_mallocx(m2_i64hash_node** array, int64_t count, void* pool);
m2_i64hash* m2_i64hash_malloc(int64_t count);
void m2_i64hash_freex(m2_i64hash* t, m2_hash_visit fn, void* arg);
void m2_i64hash_free(m2_i64hash* t);
int m2_i64hash_insert(m2_i64hash* t, int64_t key, void* value);
m2_i64hash_node* m2_i64hash_update(m2_i64hash* t, int64_t key, void* value);
int m2_i64hash_find(m2_i64hash* t, int64_t key, void** value);
void m2_i64hash_delete(m2_i64hash* t, int64_t key);
void m2_i64hash_deletex(m2_i64hash* t, int64_t key, void* value);
int m2_i64hash_findx(m2_i64hash* t, int64_t key, m2_hash_match match, void* arg, void** value);
void m2_i64hash_foreachx(m2_i64hash* t, int64_t key, m2_hash_visit fn, void* arg);
void m2_i64hash_foreach(m2_i64hash* t, m2_hash_visit fn, void* arg);
void m2_i64hash_rewind(m2_i64hash* t);
int m2_i64hash_GetFirst(m2_i64hash* t, int64_t* key, void** value);
int m2_i64hash_GetNext(m2_i64hash* t, int64_t* key, void** value);
int64_t m2_i64hash_nnodes(m2_i64hash* t);

struct m2_shash_node {
    m2_shash_node* prev;
    m2_shash_node* next;
    char* key; // owned copy, NUL-ended; may hold any bytes
    // A NUL inside the key does not end it: the bytes a, NUL, b need key_len 3, where a NUL-ended
    // reading would stop after 1.
    int32_t key_len;
    void* value;
};

struct m2_shash {
    m2_shash_node** buckets;
    int32_t own;
    int32_t size;
    int32_t nnodes;
    void* pool;
    int32_t walk_bucket;
    int32_t walk_pos;
};

m2_shash* m2_shash_mallocx(m2_shash_node** array, int32_t count, void* pool);
m2_shash* m2_shash_malloc(int32_t count);
void m2_shash_freex(m2_shash* t, m2_hash_visit fn, void* arg);
void m2_shash_free(m2_shash* t);
int m2_shash_insertx(m2_shash* t, const char* key, int32_t len, void* value);
// Without a length the key can only end at its first NUL, so keys that hold NUL bytes need
// m2_shash_insertx.
int m2_shash_insert(m2_shash* t, const char* key, void* value);
void m2_shash_updatex(m2_shash* t, const char* key, int32_t len, void* value);
void m2_shash_update(m2_shash* t, const char* key, void* value);
int m2_shash_findx(m2_shash* t, const char* key, int32_t len, void** value);
int m2_shash_find(m2_shash* t, const char* key, void** value);
void m2_shash_deletex(m2_shash* t, const char* key, int32_t len);
void m2_shash_delete(m2_shash* t, const char* key);
void m2_shash_deletexx(m2_shash* t, const char* key, int32_t len, void* value);
int m2_shash_findxx(m2_shash* t, const char* key, int32_t len, m2_hash_match match, void* arg, void** value);
void m2_shash_foreach_line(m2_shash* t, const char* key, int32_t len, m2_hash_visit fn, void* arg);
void m2_shash_foreach(m2_shash* t, m2_hash_visit fn, void* arg);
void m2_shash_rewind(m2_shash* t);
int m2_shash_GetFirstx(m2_shash* t, const char** key, int32_t* len, void** value);
int m2_shash_GetFirst(m2_shash* t, const char** key, void** value);
int m2_shash_GetNextx(m2_shash* t, const char** key, int32_t* len, void** value);
int m2_shash_GetNext(m2_shash* t, const char** key, void** value);
