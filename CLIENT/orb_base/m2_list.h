/*
 * Declares a doubly linked list with no separate list object: whatever is stored, the handle is
 * just a node pointer, so there is no place for a cached length or tail. Callers pass behaviour in
 * as callbacks: a comparer for ordering, a predicate for matching, a visitor for walking and a
 * release function for data that leaves the list. Apart from the comparer, these callbacks take a
 * user pointer for the caller's context.
 */
#pragma once

// Doubly linked list of untyped pointers. A list is the pointer to its first node, null when
// empty; operations that can change the first node return it. The list owns its nodes, never
// the data.
struct m2_list {
    m2_list* prev;
    m2_list* next;
    // The type is not recorded, so each callback has to cast back to the type that was stored.
    void* data;
};

using m2_list_cmp = int (*)(void* a, void* b);
using m2_list_pred = int (*)(void* data, void* user);
using m2_list_visit = void (*)(void* data, void* user);
using m2_list_release = void (*)(void* data, void* user);

m2_list* m2_list_new();
// The handle is passed by value, so the caller's own variable keeps its old address afterwards.
void m2_list_destroy_all(m2_list* list, m2_list_release release, void* user);
void m2_list_free_all(m2_list* list, m2_list_release release, void* user);
m2_list* m2_list_first(m2_list* node);
m2_list* m2_list_last(m2_list* node);
m2_list* m2_list_nth(m2_list* node, int n);
m2_list* m2_list_nth_prev(m2_list* node, int n);
void* m2_list_nth_data(m2_list* list, int n);
int m2_list_length(m2_list* list);
m2_list* m2_list_find(m2_list* list, void* data);
m2_list* m2_list_find_custom(m2_list* list, m2_list_pred pred, void* user);
int m2_list_position(m2_list* list, m2_list* node);
int m2_list_index(m2_list* list, void* data);
// Store the result, as in list = m2_list_append(list, p), or the handle may go stale.
m2_list* m2_list_append(m2_list* list, void* data);
m2_list* m2_list_insert_last(m2_list* list, void* data);
m2_list* m2_list_prepend(m2_list* node, void* data);
m2_list* m2_list_insert_first(m2_list* list, void* data);
m2_list* m2_list_insert(m2_list* list, void* data, int position);
m2_list* m2_list_insert_sorted(m2_list* list, void* data, m2_list_cmp cmp);
m2_list* m2_list_insert_link_sorted(m2_list* list, m2_list* node, m2_list_cmp cmp);
m2_list* m2_list_copy(m2_list* list);
m2_list* m2_list_reverse(m2_list* list);
m2_list* m2_list_concat(m2_list* a, m2_list* b);
void m2_list_foreach(m2_list* list, m2_list_visit fn, void* user);
void m2_list_foreach_if(m2_list* list, m2_list_pred pred, void* user);
m2_list* m2_list_remove(m2_list* list, void* data, m2_list_release release, void* user);
m2_list* m2_list_nth_remove(m2_list* list, int n, m2_list_release release, void* user);
m2_list* m2_list_remove_all(m2_list* list, void* data, m2_list_release release, void* user);
m2_list* m2_list_remove_link_only(m2_list* list, m2_list* node);
m2_list* m2_list_delete_link_only(m2_list* list, m2_list* node);
m2_list* m2_list_sort(m2_list* list, m2_list_cmp cmp);
m2_list* m2_list_sort_merge(m2_list* a, m2_list* b, m2_list_cmp cmp);
m2_list* m2_list_sort2(m2_list* list, m2_list_cmp cmp);
void m2_list_print(m2_list* list, m2_list_visit fn);
