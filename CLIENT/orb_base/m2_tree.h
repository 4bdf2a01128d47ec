#pragma once

#include <cstdint>

// Ordered map as a threaded AVL tree: a node whose left or right is no child points to its
// in-order predecessor or successor instead, so in-order walks need neither stack nor recursion.
// The tree calls compare(node key, given key, data): negative goes left, positive right.
// Nodes come from the pool when one is given (m2_mem), else from the heap.

using m2_tree_compare = int (*)(const void* node_key, const void* key, void* data);
using m2_tree_destroy = void (*)(void* item, void* data);
using m2_tree_visit = int (*)(void* key, void* value, void* data);
using m2_tree_value_fn = int (*)(void* value, void* arg);
using m2_tree_value_visit = void (*)(void* value, void* arg);

struct m2_xtree_node {
    void* key;
    void* value;
    m2_xtree_node* left;
    m2_xtree_node* right;
    int8_t balance; // height of the right subtree minus the left one
    uint8_t left_child;
    uint8_t right_child;
};

struct m2_xtree {
    void* pool;
    m2_xtree_node* root;
    int32_t nnodes;
    m2_tree_compare compare;
    void* compare_data;
    m2_tree_destroy key_destroy;
    void* key_destroy_data;
    m2_tree_destroy value_destroy;
    void* value_destroy_data;
};

constexpr int M2_TRAVERSE_IN_ORDER = 0;
constexpr int M2_TRAVERSE_PRE_ORDER = 1;
constexpr int M2_TRAVERSE_POST_ORDER = 2;
constexpr int M2_TRAVERSE_LEVEL_ORDER = 3;

m2_xtree* m2_xtree_new_full(void* pool, m2_tree_compare compare, void* compare_data, m2_tree_destroy key_destroy,
                            void* key_destroy_data, m2_tree_destroy value_destroy, void* value_destroy_data);
m2_xtree* m2_xtree_new(m2_tree_compare compare);
m2_xtree* m2_xtree_new_with_data(m2_tree_compare compare, void* compare_data);
void m2_xtree_destroy(m2_xtree* tree);
int m2_xtree_insert(m2_xtree* tree, void* key, void* value);
int m2_xtree_replace(m2_xtree* tree, void* key, void* value);
int m2_xtree_delete(m2_xtree* tree, const void* key);
int m2_xtree_steal(m2_xtree* tree, const void* key);
void* m2_xtree_find(m2_xtree* tree, const void* key);
int m2_xtree_findx(m2_xtree* tree, const void* key, void** stored_key, void** value);
void m2_xtree_foreach(m2_xtree* tree, m2_tree_visit fn, void* data);
void m2_xtree_traverse(m2_xtree* tree, m2_tree_visit fn, int type, void* data);
void* m2_xtree_search(m2_xtree* tree, m2_tree_compare fn, void* data);
int m2_xtree_height(m2_xtree* tree);
int m2_xtree_nnodes(m2_xtree* tree);

// Integer keys (ascending) and text keys (byte order; the tree owns a copy of each key).
using m2_itree = m2_xtree;
using m2_stree = m2_xtree;

m2_itree* m2_itree_mallocx(void* pool);
m2_itree* m2_itree_malloc();
void m2_itree_freex(m2_itree* tree, m2_tree_value_visit fn, void* arg);
void m2_itree_free(m2_itree* tree);
int m2_itree_insert(m2_itree* tree, int32_t key, void* value);
int m2_itree_update(m2_itree* tree, int32_t key, void* value);
int m2_itree_find(m2_itree* tree, int32_t key, void** value);
int m2_itree_delete(m2_itree* tree, int32_t key);
int m2_itree_deletex(m2_itree* tree, int32_t key, m2_tree_value_visit fn, void* arg);
void m2_itree_traverse(m2_itree* tree, m2_tree_visit fn, void* data);
void m2_itree_foreach(m2_itree* tree, m2_tree_value_visit fn, void* arg);
void* m2_itree_foreach_if(m2_itree* tree, m2_tree_value_fn fn, void* arg);
int m2_itree_height(m2_itree* tree);
int m2_itree_nnodes(m2_itree* tree);

m2_stree* m2_stree_mallocx(void* pool);
m2_stree* m2_stree_malloc();
void m2_stree_freex(m2_stree* tree, m2_tree_value_visit fn, void* arg);
void m2_stree_free(m2_stree* tree);
int m2_stree_insertx(m2_stree* tree, const char* key, int len, void* value);
int m2_stree_insert(m2_stree* tree, const char* key, void* value);
int m2_stree_update(m2_stree* tree, const char* key, void* value);
int m2_stree_find(m2_stree* tree, const char* key, void** value);
int m2_stree_delete(m2_stree* tree, const char* key);
int m2_stree_deletex(m2_stree* tree, const char* key, m2_tree_value_visit fn, void* arg);
void m2_stree_traverse(m2_stree* tree, m2_tree_visit fn, void* data);
void m2_stree_foreach(m2_stree* tree, m2_tree_value_visit fn, void* arg);
void* m2_stree_foreach_if(m2_stree* tree, m2_tree_value_fn fn, void* arg);
int m2_stree_height(m2_stree* tree);
int m2_stree_nnodes(m2_stree* tree);
