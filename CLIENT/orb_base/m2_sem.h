#pragma once

#include <cstdint>
#include <pthread.h>

// The library's lock: re-entrant for the thread that holds it.
struct m2_sem {
    pthread_mutex_t mutex;
    int32_t state; // 1 ready, -1 not initialised or destroyed
};

void m2_sem_init(m2_sem* sem);
void m2_sem_init_ex(m2_sem* sem);
m2_sem* m2_sem_malloc();
void m2_sem_free(m2_sem* sem);
int m2_sem_lock(m2_sem* sem);
int m2_sem_unlock(m2_sem* sem);
int m2_sem_destroy(m2_sem* sem);
