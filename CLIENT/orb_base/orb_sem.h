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

// Library start-up and shut-down; every registry is also made on first use.
int orb_Setup();
int orb_Shutdown();
