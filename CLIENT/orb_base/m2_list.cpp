/*
 * Works on doubly linked lists that have no header record: a list is a pointer to its first node,
 * and null is the empty list. Calls that insert, remove or reorder return the pointer to use from
 * then on, so the caller must store it in place of the old one. Nodes are allocated and freed
 * here, while the data belongs to the caller, who can pass a release function to several of the
 * calls that drop nodes. Searches and counts run forward from the node they are given, so they
 * cover the whole list only when started at its head.
 */
#include "m2_list.h"

#include "m2_alloc.h"

#include <cstdio>

namespace {

m2_list* newNode(void* data)
{
    auto node = static_cast<m2_list*>(_m2_malloc(sizeof(m2_list)));
    if (!node)
        return nullptr;
    node->prev = nullptr;
    node->next = nullptr;
    node->data = data;
    return node;
}

// Links node in front of before; returns the list's first node.
m2_list* linkBefore(m2_list* list, m2_list* before, m2_list* node)
{
    node->next = before;
    node->prev = before->prev;
    if (before->prev)
        before->prev->next = node;
    before->prev = node;
    return before == list ? node : list;
}

// node may be the head of a whole chain, which m2_list_concat relies on: its prev is set and its
// next is kept.
m2_list* linkLast(m2_list* list, m2_list* node)
{
    if (!list)
        return node;
    m2_list* last = m2_list_last(list);
    last->next = node;
    node->prev = last;
    return list;
}

m2_list* unlink(m2_list* list, m2_list* node)
{
    if (node->prev)
        node->prev->next = node->next;
    if (node->next)
        node->next->prev = node->prev;
    if (node == list)
        list = node->next;
    node->prev = nullptr;
    node->next = nullptr;
    return list;
}

// The node is unlinked before release runs and freed after it, so release must deal with the data
// alone and not free the node.
m2_list* dropNode(m2_list* list, m2_list* node, m2_list_release release, void* user)
{
    list = unlink(list, node);
    if (release)
        release(node->data, user);
    _m2_free(node);
    return list;
}

// Detaches the list behind node and returns it.
m2_list* cutAfter(m2_list* node)
{
    m2_list* rest = node->next;
    node->next = nullptr;
    if (rest)
        rest->prev = nullptr;
    return rest;
}

} // namespace

m2_list* m2_list_new()
{
    return newNode(nullptr);
}

void m2_list_destroy_all(m2_list* list, m2_list_release release, void* user)
{
    for (m2_list* node = m2_list_first(list); node;) {
        m2_list* next = node->next;
        if (release)
            release(node->data, user);
        _m2_free(node);
        node = next;
    }
}

void m2_list_free_all(m2_list* list, m2_list_release release, void* user)
{
    m2_list_destroy_all(list, release, user);
}

m2_list* m2_list_first(m2_list* node)
{
    while (node && node->prev)
        node = node->prev;
    return node;
}

m2_list* m2_list_last(m2_list* node)
{
    while (node && node->next)
        node = node->next;
    return node;
}

// A negative n returns node itself, so callers that want a miss for it test n first, as
// m2_list_nth_data does.
m2_list* m2_list_nth(m2_list* node, int n)
{
    for (; node && n > 0; --n)
        node = node->next;
    return node;
}

m2_list* m2_list_nth_prev(m2_list* node, int n)
{
    for (; node && n > 0; --n)
        node = node->prev;
    return node;
}

void* m2_list_nth_data(m2_list* list, int n)
{
    m2_list* node = n < 0 ? nullptr : m2_list_nth(list, n);
    return node ? node->data : nullptr;
}

int m2_list_length(m2_list* list)
{
    int count = 0;
    for (; list; list = list->next)
        ++count;
    return count;
}

m2_list* m2_list_find(m2_list* list, void* data)
{
    for (; list; list = list->next)
        if (list->data == data)
            return list;
    return nullptr;
}

// Only a result of exactly 1 is a match; other nonzero values are not. Without pred the first node
// is returned.
m2_list* m2_list_find_custom(m2_list* list, m2_list_pred pred, void* user)
{
    if (!pred)
        return list;
    for (; list; list = list->next)
        if (pred(list->data, user) == 1)
            return list;
    return nullptr;
}

int m2_list_position(m2_list* list, m2_list* node)
{
    for (int i = 0; list; list = list->next, ++i)
        if (list == node)
            return i;
    return -1;
}

int m2_list_index(m2_list* list, void* data)
{
    for (int i = 0; list; list = list->next, ++i)
        if (list->data == data)
            return i;
    return -1;
}

// When no node can be allocated, the list comes back unchanged and data is not stored.
m2_list* m2_list_append(m2_list* list, void* data)
{
    m2_list* node = newNode(data);
    if (!node)
        return list;
    return linkLast(list, node);
}

m2_list* m2_list_insert_last(m2_list* list, void* data)
{
    return m2_list_append(list, data);
}

// Also works in mid-list: the new node goes between node and its predecessor. The result is the
// new node, which is the head only if node was.
m2_list* m2_list_prepend(m2_list* node, void* data)
{
    m2_list* fresh = newNode(data);
    if (!fresh)
        return node;
    if (node)
        linkBefore(node, node, fresh);
    return fresh;
}

m2_list* m2_list_insert_first(m2_list* list, void* data)
{
    return m2_list_prepend(m2_list_first(list), data);
}

// Positions count from 0: in a, b, c, position 1 puts the new node before b. Negative positions
// and those past the end append.
m2_list* m2_list_insert(m2_list* list, void* data, int position)
{
    if (position < 0)
        return m2_list_append(list, data);
    if (position == 0)
        return m2_list_prepend(list, data);
    m2_list* at = m2_list_nth(list, position);
    if (!at)
        return m2_list_append(list, data);
    m2_list* node = newNode(data);
    if (!node)
        return list;
    return linkBefore(list, at, node);
}

// Expects list to be sorted by cmp already. The walk stops at the first element that is not below
// node, so a new 2 goes before the old 2 in 1, 2, 3.
m2_list* m2_list_insert_link_sorted(m2_list* list, m2_list* node, m2_list_cmp cmp)
{
    if (!node)
        return list;
    node->prev = nullptr;
    node->next = nullptr;
    m2_list* at = list;
    while (at && cmp(node->data, at->data) > 0)
        at = at->next;
    if (!at)
        return linkLast(list, node);
    return linkBefore(list, at, node);
}

m2_list* m2_list_insert_sorted(m2_list* list, void* data, m2_list_cmp cmp)
{
    m2_list* node = newNode(data);
    if (!node)
        return list;
    return m2_list_insert_link_sorted(list, node, cmp);
}

// Copies the nodes but not what they point at, so only one of the two lists may release the data.
// If an allocation fails, the partial copy is freed without a release function and the result is
// null, as it is for an empty list.
m2_list* m2_list_copy(m2_list* list)
{
    m2_list* copy = nullptr;
    m2_list* last = nullptr;
    for (; list; list = list->next) {
        m2_list* node = newNode(list->data);
        if (!node) {
            m2_list_destroy_all(copy, nullptr, nullptr);
            return nullptr;
        }
        if (last) {
            last->next = node;
            node->prev = last;
        } else {
            copy = node;
        }
        last = node;
    }
    return copy;
}

// Swaps prev and next in each node; last ends on the old tail, which is the new head.
m2_list* m2_list_reverse(m2_list* list)
{
    m2_list* last = nullptr;
    while (list) {
        last = list;
        list = last->next;
        last->next = last->prev;
        last->prev = list;
    }
    return last;
}

m2_list* m2_list_concat(m2_list* a, m2_list* b)
{
    if (!a)
        return b;
    if (b)
        linkLast(a, b);
    return a;
}

void m2_list_foreach(m2_list* list, m2_list_visit fn, void* user)
{
    while (list) {
        // Read before fn runs, so fn may remove or free the current node.
        m2_list* next = list->next;
        fn(list->data, user);
        list = next;
    }
}

// Visits nodes until pred returns 1. The next link is read after pred returns, so pred must not
// free the current node.
void m2_list_foreach_if(m2_list* list, m2_list_pred pred, void* user)
{
    for (; list; list = list->next)
        if (pred(list->data, user) == 1)
            return;
}

m2_list* m2_list_remove(m2_list* list, void* data, m2_list_release release, void* user)
{
    m2_list* node = m2_list_find(list, data);
    return node ? dropNode(list, node, release, user) : list;
}

m2_list* m2_list_nth_remove(m2_list* list, int n, m2_list_release release, void* user)
{
    m2_list* node = n < 0 ? nullptr : m2_list_nth(list, n);
    return node ? dropNode(list, node, release, user) : list;
}

m2_list* m2_list_remove_all(m2_list* list, void* data, m2_list_release release, void* user)
{
    for (m2_list* node = list; node;) {
        m2_list* next = node->next;
        if (node->data == data)
            list = dropNode(list, node, release, user);
        node = next;
    }
    return list;
}

// Frees nothing: the detached node is the caller's. m2_list_delete_link_only frees the node but
// leaves its data.
m2_list* m2_list_remove_link_only(m2_list* list, m2_list* node)
{
    return node ? unlink(list, node) : list;
}

m2_list* m2_list_delete_link_only(m2_list* list, m2_list* node)
{
    return node ? dropNode(list, node, nullptr, nullptr) : list;
}

// Takes over two sorted lists and relinks their nodes into one. On a tie the node from a goes
// first, which keeps m2_list_sort and m2_list_sort2 stable.
m2_list* m2_list_sort_merge(m2_list* a, m2_list* b, m2_list_cmp cmp)
{
    m2_list head{nullptr, nullptr, nullptr};
    m2_list* tail = &head;
    while (a && b) {
        // A reference to a or b, so moving it on advances the list the node came from.
        m2_list*& from = cmp(a->data, b->data) <= 0 ? a : b;
        m2_list* node = from;
        from = from->next;
        tail->next = node;
        node->prev = tail;
        tail = node;
    }
    tail->next = a ? a : b;
    if (tail->next)
        tail->next->prev = tail;
    // head is on the stack, so the first real node must not keep pointing back at it.
    if (head.next)
        head.next->prev = nullptr;
    return head.next;
}

m2_list* m2_list_sort(m2_list* list, m2_list_cmp cmp)
{
    if (!list || !list->next)
        return list;
    m2_list* slow = list;
    // fast starts one node ahead, so 2 nodes split into 1 and 1, and 5 into 3 and 2. Starting both
    // level would leave right empty for 2 nodes, and the recursion would not end.
    for (m2_list* fast = list->next; fast && fast->next; fast = fast->next->next)
        slow = slow->next;
    m2_list* right = cutAfter(slow);
    return m2_list_sort_merge(m2_list_sort(list, cmp), m2_list_sort(right, cmp), cmp);
}

namespace {

// Cuts the ascending run at the head of list off and returns it; list moves behind it.
m2_list* takeRun(m2_list*& list, m2_list_cmp cmp)
{
    m2_list* run = list;
    if (!run)
        return nullptr;
    m2_list* end = run;
    while (end->next && cmp(end->data, end->next->data) <= 0)
        end = end->next;
    list = cutAfter(end);
    return run;
}

} // namespace

m2_list* m2_list_sort2(m2_list* list, m2_list_cmp cmp)
{
    // Merges neighbouring runs pass by pass, in place, until one pass leaves a single run.
    for (;;) {
        m2_list* result = nullptr;
        m2_list* tail = nullptr;
        int merges = 0;
        while (list) {
            m2_list* a = takeRun(list, cmp);
            // Null when the number of runs is odd; the merge then returns a as it is.
            m2_list* b = takeRun(list, cmp);
            m2_list* merged = m2_list_sort_merge(a, b, cmp);
            if (tail) {
                tail->next = merged;
                merged->prev = tail;
            } else {
                result = merged;
            }
            tail = m2_list_last(merged);
            ++merges;
        }
        list = result;
        // 4, 3, 2, 1 takes two passes: 2 merges give 3, 4, 1, 2, then 1 merge gives 1, 2, 3, 4. An
        // empty list ends with 0 merges.
        if (merges <= 1)
            return list;
    }
}

void m2_list_print(m2_list* list, m2_list_visit fn)
{
    std::printf("list information below:\n");
    std::printf("list length: %d\n", m2_list_length(list));
    if (fn)
        m2_list_foreach(list, fn, nullptr);
}
