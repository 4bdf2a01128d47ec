#pragma once

#include <string>

// One program at a time keeps its stores in a data folder: it holds the folder's lock file ("Vorlan.lock") while
// it runs. The lock goes with the object, or with the process however it ends, and is not handed to programs
// it starts.
class CDataFolderLock {
public:
    enum class Result { Taken, HeldElsewhere, Unavailable };

    CDataFolderLock() = default;
    ~CDataFolderLock();
    CDataFolderLock(const CDataFolderLock&) = delete;
    CDataFolderLock& operator=(const CDataFolderLock&) = delete;

    // Takes the lock of folder (a path ending in '/') without waiting. Unavailable, logged, when the lock file
    // cannot be made or locked.
    Result TryLock(const std::string& folder);
    void Unlock();
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

inline constexpr char kDataFolderLockFile[] = "Vorlan.lock";
