#pragma once

// Registry of live handles behind one process-wide re-entrant lock. Each guarded operation of a
// handle-based module begins with __orb_sem_lock(handle) and ends every path with
// __orb_sem_unlock(handle), so a handle freed by another thread makes the call fail.
int orb_sem_Setup();
void orb_sem_Shutdown();
int __orb_sem_insert(void* handle);
int __orb_sem_check(void* handle);
void __orb_sem_remove(void* handle);
int __orb_sem_lock(void* handle);
void __orb_sem_unlock(void* handle);

// Callbacks run with the lock let go, so another thread may free their handle meanwhile. A handler
// lets the lock go with __orb_sem_unlock_to_call (or an orb_sem_call) and says __orb_sem_call_done
// once its callbacks have returned. __orb_sem_wait_calls, called without the lock held, returns
// once no other thread runs a callback of the handle: a free waits there, so that its caller may
// release what the callbacks use as soon as the free returns. A callback that frees its own handle
// does not wait for itself.
void __orb_sem_unlock_to_call(void* handle);
void __orb_sem_call_done(void* handle);
void __orb_sem_wait_calls(void* handle);

// Library start-up and shut-down; every registry is also made on first use.
int orb_Setup();
int orb_Shutdown();

// Holds the registry lock for a handle while the handle is registered; release() lets it go
// early (before a callback runs), the destructor otherwise.
class orb_sem_guard {
public:
    explicit orb_sem_guard(void* handle) : m_held(__orb_sem_lock(handle) == 1), m_handle(handle) {}
    ~orb_sem_guard() { release(); }
    orb_sem_guard(const orb_sem_guard&) = delete;
    orb_sem_guard& operator=(const orb_sem_guard&) = delete;
    bool held() const { return m_held; }
    void release()
    {
        if (m_held)
            __orb_sem_unlock(m_handle);
        m_held = false;
    }

private:
    bool m_held;
    void* m_handle;
};

// Lets a handler's lock go for the owner's callbacks and counts them as running until it is
// destroyed.
class orb_sem_call {
public:
    explicit orb_sem_call(void* handle) : m_handle(handle) { __orb_sem_unlock_to_call(handle); }
    ~orb_sem_call() { __orb_sem_call_done(m_handle); }
    orb_sem_call(const orb_sem_call&) = delete;
    orb_sem_call& operator=(const orb_sem_call&) = delete;

private:
    void* m_handle;
};
