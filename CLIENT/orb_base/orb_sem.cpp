/*
 * Keeps a process-wide table of live handles under one shared lock, so that code given a handle
 * can find out whether it still exists before touching it. Locking succeeds only for a registered
 * handle and then keeps out users of all other handles too. To run a callback, the holder marks
 * the call, releases the lock, and reports the end afterwards; whoever frees the handle can wait
 * for such calls. The table and lock are created on first use.
 */
#include "orb_sem.h"

#include "m2_hash.h"
#include "m2_log.h"
#include "m2_sem.h"
#include "m2_sock.h"
#include "orb_box.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kBuckets = 10240;

m2_sem* g_lock = nullptr;
m2_i64hash* g_table = nullptr;
std::mutex g_make;

// Callbacks running outside the lock, by handle and thread. Kept apart from the lock, which a
// shut-down may free while a callback still runs.
struct RunningCall {
    void* handle;
    std::thread::id thread;
};
std::mutex g_callsMutex;
std::condition_variable g_callEnded;
std::vector<RunningCall> g_calls;

int64_t keyOf(void* handle)
{
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(handle));
}

// Only looks and creates nothing, so an unlock after the shut-down does not build a new registry.
bool ready()
{
    std::lock_guard<std::mutex> guard(g_make);
    return g_lock && g_table;
}

} // namespace

int orb_sem_Setup()
{
    std::lock_guard<std::mutex> guard(g_make);
    if (g_lock && g_table)
        return 1;
    m2_sem* lock = m2_sem_malloc();
    m2_i64hash* table = m2_i64hash_malloc(kBuckets);
    // Lock and table are published together or not at all.
    if (!lock || !table) {
        m2_sem_free(lock);
        m2_i64hash_free(table);
        return 0;
    }
    g_lock = lock;
    g_table = table;
    return 1;
}

// Forgets every registered handle: locking an old one fails from then on, even if a later call
// sets up a new, empty table.
void orb_sem_Shutdown()
{
    std::lock_guard<std::mutex> guard(g_make);
    m2_sem_free(g_lock);
    m2_i64hash_free(g_table);
    g_lock = nullptr;
    g_table = nullptr;
}

int __orb_sem_insert(void* handle)
{
    if (!orb_sem_Setup())
        return 0;
    m2_sem_lock(g_lock);
    void* v = nullptr;
    // Registering a handle twice succeeds and leaves the one entry, so a single remove undoes
    // both.
    int ok = m2_i64hash_find(g_table, keyOf(handle), &v) ? 1 : m2_i64hash_insert(g_table, keyOf(handle), handle);
    m2_sem_unlock(g_lock);
    return ok ? 1 : 0;
}

// The answer can be outdated as soon as the lock is released; to use the handle, take
// __orb_sem_lock instead.
int __orb_sem_check(void* handle)
{
    if (!orb_sem_Setup())
        return 0;
    m2_sem_lock(g_lock);
    void* v = nullptr;
    int found = m2_i64hash_find(g_table, keyOf(handle), &v);
    m2_sem_unlock(g_lock);
    return found ? 1 : 0;
}

void __orb_sem_remove(void* handle)
{
    if (!orb_sem_Setup())
        return;
    m2_sem_lock(g_lock);
    m2_i64hash_delete(g_table, keyOf(handle));
    m2_sem_unlock(g_lock);
}

int __orb_sem_lock(void* handle)
{
    if (!orb_sem_Setup())
        return 0;
    m2_sem_lock(g_lock);
    void* v = nullptr;
    // Success returns with the lock still held, and the caller must release it; on failure it is
    // already released.
    if (m2_i64hash_find(g_table, keyOf(handle), &v))
        return 1;
    m2_sem_unlock(g_lock);
    return 0;
}

void __orb_sem_unlock(void*)
{
    if (ready())
        m2_sem_unlock(g_lock);
}

void __orb_sem_unlock_to_call(void* handle)
{
    {
        // Marked before the lock goes, so that a free that takes the lock next sees the call.
        std::lock_guard<std::mutex> guard(g_callsMutex);
        g_calls.push_back({handle, std::this_thread::get_id()});
    }
    __orb_sem_unlock(handle);
}

void __orb_sem_call_done(void* handle)
{
    {
        std::lock_guard<std::mutex> guard(g_callsMutex);
        // Erases one entry only, so nested calls for the same handle on one thread each need their
        // own report.
        auto mine = std::find_if(g_calls.begin(), g_calls.end(), [&](const RunningCall& call) {
            return call.handle == handle && call.thread == std::this_thread::get_id();
        });
        if (mine != g_calls.end())
            g_calls.erase(mine);
    }
    // Waiters may be waiting for different handles, so all of them are woken to check again.
    g_callEnded.notify_all();
}

// Remove the handle first, so that no new call can lock it and start during the wait.
void __orb_sem_wait_calls(void* handle)
{
    std::unique_lock<std::mutex> guard(g_callsMutex);
    g_callEnded.wait(guard, [&] {
        return std::none_of(g_calls.begin(), g_calls.end(), [&](const RunningCall& call) {
            // Calls on the waiting thread don't count: a callback that frees its own handle would
            // otherwise wait for itself forever.
            return call.handle == handle && call.thread != std::this_thread::get_id();
        });
    });
}

int orb_Setup()
{
    m2_sock_startup();
    m2_console_Setup(nullptr);
    orb_box_registry_Setup();
    orb_sem_Setup();
    return 1;
}

int orb_Shutdown()
{
    orb_sem_Shutdown();
    orb_box_registry_Free();
    // Sockets are cleaned up after the box registry, the reverse of the order in orb_Setup.
    m2_sock_cleanup();
    m2_console_Shutdown();
    return 1;
}
