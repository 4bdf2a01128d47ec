/*
 * Keeps timers in a list sorted by absolute expiry, so the head is the next one due. Adding stamps
 * an entry with the current clock plus its interval, m2_timer_queue_next tells how long to wait,
 * and m2_timer_queue_pop hands out a due callback without calling it. The caller runs that
 * callback and then clears the current id. The queue itself has no lock, and its entries share one
 * replaceable clock.
 */
#include "m2_timer_queue.h"

#include "orb_live.h"

#include <atomic>

namespace {

std::atomic<m2_timer_clock> g_clock{m2_gettimeofday};

void now(m2_timeval* tv)
{
    g_clock.load()(tv);
}

int laterThan(void* a, void* b)
{
    auto x = static_cast<m2_timer_entry*>(a);
    auto y = static_cast<m2_timer_entry*>(b);
    return x->sec > y->sec || (x->sec == y->sec && x->usec > y->usec) ? 1 : 0;
}

// Carries whole seconds out of usec: 900000 us plus 1250 ms gives 1150000 us, stored as 2 more
// seconds and 150000 us.
void addMs(m2_timer_entry* e, int ms)
{
    e->sec += ms / 1000;
    e->usec += (ms % 1000) * 1000;
    if (e->usec >= 1000000) {
        e->sec += e->usec / 1000000;
        e->usec %= 1000000;
    }
}

m2_list* findNode(m2_timer_queue* q, int id)
{
    for (m2_list* n = q->entries; n; n = n->next) {
        if (static_cast<m2_timer_entry*>(n->data)->id == id)
            return n;
    }
    return nullptr;
}

// Moves the existing node without allocating, so it cannot fail for lack of memory. The entry's
// new expiry must be set before the call.
void reinsert(m2_timer_queue* q, m2_list* node)
{
    q->entries = m2_list_remove_link_only(q->entries, node);
    q->entries = m2_list_insert_link_sorted(q->entries, node, laterThan);
}

// Frees the entry along with its node, so callers must copy what they need first.
void drop(m2_timer_queue* q, m2_list* node)
{
    orb_live_free(node->data);
    q->entries = m2_list_delete_link_only(q->entries, node);
    --q->count;
}

} // namespace

void m2_timer_SetClock(m2_timer_clock clock)
{
    g_clock = clock ? clock : m2_gettimeofday;
}

int64_t m2_timer_msec(const m2_timeval* tv)
{
    return int64_t{tv->tv_sec} * 1000 + tv->tv_usec / 1000;
}

void m2_timer_queue_init(m2_timer_queue* q)
{
    q->entries = nullptr;
    q->count = 0;
    q->current_id = -1;
}

int m2_timer_queue_add(m2_timer_queue* q, int kind, int id, int interval, m2_timer_fn callback, void* user, int limit, int fired)
{
    // Ids are unique within a queue. The limit must be at least 1 even for kinds that do not count
    // firings.
    if (id < 0 || limit < 1 || !callback || interval == 0 || fired >= limit || findNode(q, id))
        return 0;
    auto e = static_cast<m2_timer_entry*>(orb_live_malloc(sizeof(m2_timer_entry)));
    if (!e)
        return 0;
    m2_timeval t{};
    now(&t);
    *e = {t.tv_sec, t.tv_usec, id, callback, user, kind, interval, limit, fired};
    addMs(e, interval);
    m2_list* node = m2_list_new();
    if (!node) {
        orb_live_free(e);
        return 0;
    }
    node->data = e;
    q->entries = m2_list_insert_link_sorted(q->entries, node, laterThan);
    ++q->count;
    return 1;
}

int m2_timer_queue_delete(m2_timer_queue* q, int id)
{
    m2_list* node = findNode(q, id);
    if (!node)
        return 0;
    drop(q, node);
    return 1;
}

// Extends the old expiry and does not restart from now: a timer due in 300 ms, refreshed by 500,
// is due in 800.
void m2_timer_queue_refresh(m2_timer_queue* q, int id, int milliseconds)
{
    m2_list* node = findNode(q, id);
    if (!node)
        return;
    addMs(static_cast<m2_timer_entry*>(node->data), milliseconds);
    reinsert(q, node);
}

void m2_timer_queue_set_callback(m2_timer_queue* q, int id, m2_timer_fn callback, void* user)
{
    m2_list* node = findNode(q, id);
    if (!node)
        return;
    auto e = static_cast<m2_timer_entry*>(node->data);
    e->callback = callback;
    e->user = user;
}

int m2_timer_queue_has(m2_timer_queue* q, int id)
{
    return findNode(q, id) ? 1 : 0;
}

int m2_timer_queue_next(m2_timer_queue* q, m2_timeval* out)
{
    if (!q->entries)
        return 0;
    auto e = static_cast<m2_timer_entry*>(q->entries->data);
    m2_timeval t{};
    now(&t);
    // A negative microsecond difference borrows from the seconds: expiry 10.2 s at time 9.7 s
    // gives 1000000 - 500000 = 500000 us.
    int64_t left = (int64_t{e->sec} - t.tv_sec) * 1000000 + (e->usec - t.tv_usec);
    if (left < 0)
        left = 0;
    out->tv_sec = static_cast<int32_t>(left / 1000000);
    out->tv_usec = static_cast<int32_t>(left % 1000000);
    return 1;
}

// Hands out at most one timer per call; a null callback means none is due. The queue is already
// updated by then, so the callback may delete or refresh its own id.
void m2_timer_queue_pop(m2_timer_queue* q, m2_timer_fn* callback, void** user)
{
    *callback = nullptr;
    *user = nullptr;
    m2_list* node = q->entries;
    if (!node)
        return;
    auto e = static_cast<m2_timer_entry*>(node->data);
    m2_timeval t{};
    now(&t);
    bool due = e->sec < t.tv_sec || (e->sec == t.tv_sec && e->usec <= t.tv_usec);
    if (!due)
        return;
    *callback = e->callback;
    *user = e->user;
    q->current_id = e->id;
    // With limit 3 and fired 0, the first two pops keep the entry and the third drops it.
    bool again = e->kind == 1 || (e->kind == 2 && e->fired + 1 < e->limit);
    if (!again) {
        drop(q, node);
        return;
    }
    if (e->kind == 2)
        ++e->fired;
    // Counts from the planned expiry, not from now, so late pops cause no drift; a timer that is
    // far behind stays due for the following calls.
    addMs(e, e->interval);
    reinsert(q, node);
}

void m2_timer_queue_clear_current(m2_timer_queue* q)
{
    q->current_id = -1;
}

void m2_timer_queue_destroy(m2_timer_queue* q)
{
    while (q->entries)
        drop(q, q->entries);
    m2_timer_queue_init(q);
}
