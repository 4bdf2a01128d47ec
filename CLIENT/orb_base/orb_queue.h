#pragma once
#include "m2_list.h"

#include <cstdint>

// A queue or a stack of untyped pointers (one record serves both); the data stay the caller's.
struct orb_queue {
    m2_list* nodes; // front first
    int32_t count;
};
using orb_stack = orb_queue;
using orb_queue_visit = void (*)(void* data, void* user);

orb_queue* orb_queue_make();
int orb_queue_push(orb_queue* q, void* data);
void* orb_queue_pop(orb_queue* q);
void* orbx_queue_peek(orb_queue* q, int n);
int orb_queue_nnodes(orb_queue* q);
void orbx_queue_foreach(orb_queue* q, orb_queue_visit fn, void* user);
void orb_queue_free(orb_queue* q);
void orbx_queue_free(orb_queue* q, orb_queue_visit free_fn, void* user);

orb_stack* orb_stack_make();
int orb_stack_push(orb_stack* s, void* data);
void* orb_stack_pop(orb_stack* s);
void* orbx_stack_peek(orb_stack* s, int n);
int orb_stack_nnodes(orb_stack* s);
void orbx_stack_foreach(orb_stack* s, orb_queue_visit fn, void* user);
void orb_stack_free(orb_stack* s);
void orbx_stack_free(orb_stack* s, orb_queue_visit free_fn, void* user);
