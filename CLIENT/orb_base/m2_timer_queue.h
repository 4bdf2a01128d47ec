#pragma once
#include "m2_list.h"
#include "m2_time.h"

#include <cstdint>

using m2_timer_fn = void (*)(void* user);

struct m2_timer_entry {
    int32_t sec;
    int32_t usec;
    int32_t id;
    m2_timer_fn callback;
    void* user;
    int32_t kind; // 0 once, 1 loop, 2 limit
    int32_t interval; // ms
    int32_t limit;
    int32_t fired;
};

struct m2_timer_queue {
    m2_list* entries; // earliest expiry first
    int32_t count;
    int32_t current_id; // -1 outside a handed-out callback
};

// The clock the queues read; tests put their own in place of the wall clock.
using m2_timer_clock = void (*)(m2_timeval* now);
void m2_timer_SetClock(m2_timer_clock clock);

void m2_timer_queue_init(m2_timer_queue* q);
int m2_timer_queue_add(m2_timer_queue* q, int kind, int id, int interval, m2_timer_fn callback, void* user, int limit, int fired);
int m2_timer_queue_delete(m2_timer_queue* q, int id);
void m2_timer_queue_refresh(m2_timer_queue* q, int id, int milliseconds);
void m2_timer_queue_set_callback(m2_timer_queue* q, int id, m2_timer_fn callback, void* user);
int m2_timer_queue_next(m2_timer_queue* q, m2_timeval* out);
void m2_timer_queue_pop(m2_timer_queue* q, m2_timer_fn* callback, void** user);
void m2_timer_queue_clear_current(m2_timer_queue* q);
void m2_timer_queue_destroy(m2_timer_queue* q);
int m2_timer_queue_has(m2_timer_queue* q, int id);
int64_t m2_timer_msec(const m2_timeval* tv);
