#include "NamedEvent.h"

#include <fcntl.h>

namespace {

// Named semaphores take a name with one leading slash.
std::string SemName(const char* name)
{
    return std::string("/") + (name ? name : "");
}

} // namespace

bool CNamedEvent::Create(const char* name)
{
    Close();
    m_name = SemName(name);
    m_sem = sem_open(m_name.c_str(), O_CREAT, 0600, 0);
    if (!IsOpen())
        return false;
    sem_post(m_sem);
    return true;
}

void CNamedEvent::Close()
{
    if (!IsOpen())
        return;
    // Another holder keeps the name: one copy of the program ending must not hide the others.
    sem_trywait(m_sem);
    int holders = 0;
    if (sem_getvalue(m_sem, &holders) == 0 && holders == 0)
        sem_unlink(m_name.c_str());
    sem_close(m_sem);
    m_sem = SEM_FAILED;
}

bool CNamedEvent::Exists(const char* name)
{
    sem_t* sem = sem_open(SemName(name).c_str(), 0);
    if (sem == SEM_FAILED)
        return false;
    sem_close(sem);
    return true;
}
