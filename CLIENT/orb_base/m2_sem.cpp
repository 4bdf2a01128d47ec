/*
 * Wraps a recursive pthread mutex with a state field that guards each use. Locking, unlocking and
 * destroying return 0 unless initialisation has succeeded, and 1 on success. Each lock needs its
 * own unlock by the same thread.
 */
#include "m2_sem.h"

#include "m2_alloc.h"

void m2_sem_init(m2_sem* sem)
{
    if (!sem)
        return;
    // Stays -1 if the mutex can't be created, which is how m2_sem_malloc notices the failure.
    sem->state = -1;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int failed = pthread_mutex_init(&sem->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (!failed)
        sem->state = 1;
}

void m2_sem_init_ex(m2_sem* sem)
{
    m2_sem_init(sem);
}

m2_sem* m2_sem_malloc()
{
    auto sem = static_cast<m2_sem*>(_m2_malloc(sizeof(m2_sem)));
    if (!sem)
        return nullptr;
    m2_sem_init(sem);
    if (sem->state != 1) {
        _m2_free(sem);
        return nullptr;
    }
    return sem;
}

void m2_sem_free(m2_sem* sem)
{
    if (!sem)
        return;
    m2_sem_destroy(sem);
    _m2_free(sem);
}

int m2_sem_lock(m2_sem* sem)
{
    if (!sem || sem->state != 1)
        return 0;
    return pthread_mutex_lock(&sem->mutex) == 0 ? 1 : 0;
}

int m2_sem_unlock(m2_sem* sem)
{
    if (!sem || sem->state != 1)
        return 0;
    return pthread_mutex_unlock(&sem->mutex) == 0 ? 1 : 0;
}

// Must not run while a thread still holds the lock. A second call returns 0.
int m2_sem_destroy(m2_sem* sem)
{
    if (!sem || sem->state != 1)
        return 0;
    pthread_mutex_destroy(&sem->mutex);
    sem->state = -1;
    return 1;
}
