/*
 * Keeps untyped pointers in a linked list with a count beside it, and serves as queue or stack
 * depending on the end at which items are added. Both kinds are popped from the front: after
 * pushing 1, 2, 3 a queue gives 1 and a stack gives 3. No lock is taken, so callers sharing one
 * between threads must serialize their calls.
 */
#include "orb_queue.h"

#include "m2_alloc.h"

orb_queue* orb_queue_make()
{
    auto q = static_cast<orb_queue*>(_m2_malloc(sizeof(orb_queue)));
    if (!q)
        return nullptr;
    q->nodes = nullptr;
    q->count = 0;
    return q;
}

int orb_queue_push(orb_queue* q, void* data)
{
    if (!q)
        return 0;
    m2_list* node = m2_list_new();
    if (!node)
        return 0;
    node->data = data;
    q->nodes = m2_list_concat(q->nodes, node);
    ++q->count;
    return 1;
}

int orb_stack_push(orb_stack* s, void* data)
{
    if (!s)
        return 0;
    m2_list* front = s->nodes;
    s->nodes = m2_list_prepend(s->nodes, data);
    // An unchanged head means no node was added; this also holds for an empty stack, where both
    // are null.
    if (s->nodes == front)
        return 0;
    ++s->count;
    return 1;
}

// Null means empty or a stored null pointer; orb_queue_nnodes, asked beforehand, tells them apart.
void* orb_queue_pop(orb_queue* q)
{
    if (!q || !q->nodes)
        return nullptr;
    void* data = q->nodes->data;
    q->nodes = m2_list_delete_link_only(q->nodes, q->nodes);
    if (q->count > 0)
        --q->count;
    return data;
}

void* orbx_queue_peek(orb_queue* q, int n)
{
    return q ? m2_list_nth_data(q->nodes, n) : nullptr;
}

int orb_queue_nnodes(orb_queue* q)
{
    return q ? q->count : 0;
}

void orbx_queue_foreach(orb_queue* q, orb_queue_visit fn, void* user)
{
    if (q && fn)
        m2_list_foreach(q->nodes, fn, user);
}

// Without a free function only the nodes and the record go.
void orb_queue_free(orb_queue* q)
{
    orbx_queue_free(q, nullptr, nullptr);
}

void orbx_queue_free(orb_queue* q, orb_queue_visit free_fn, void* user)
{
    if (!q)
        return;
    m2_list_free_all(q->nodes, free_fn, user);
    _m2_free(q);
}

orb_stack* orb_stack_make() { return orb_queue_make(); }
void* orb_stack_pop(orb_stack* s) { return orb_queue_pop(s); }
void* orbx_stack_peek(orb_stack* s, int n) { return orbx_queue_peek(s, n); }
int orb_stack_nnodes(orb_stack* s) { return orb_queue_nnodes(s); }
void orbx_stack_foreach(orb_stack* s, orb_queue_visit fn, void* user) { orbx_queue_foreach(s, fn, user); }
void orb_stack_free(orb_stack* s) { orb_queue_free(s); }
void orbx_stack_free(orb_stack* s, orb_queue_visit free_fn, void* user) { orbx_queue_free(s, free_fn, user); }
