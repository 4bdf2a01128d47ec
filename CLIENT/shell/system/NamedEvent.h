#pragma once

#include <semaphore.h>

#include <string>

// A named event that other processes of the same user can look for while any of them holds it open: a
// POSIX named semaphore whose count is the number of holders; the last one to close removes the name.
class CNamedEvent {
public:
    CNamedEvent() = default;
    ~CNamedEvent() { Close(); }
    CNamedEvent(const CNamedEvent&) = delete;
    CNamedEvent& operator=(const CNamedEvent&) = delete;

    // Creates the event or opens the existing one; false when neither works.
    bool Create(const char* name);
    void Close();
    bool IsOpen() const { return m_sem != SEM_FAILED; }

    // Whether an event of that name exists now.
    static bool Exists(const char* name);

private:
    sem_t* m_sem = SEM_FAILED;
    std::string m_name;
};
