#pragma once

#include "WinTypes.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

// Copy-data records to one window, sent in order from a thread of the sender's own, so that whoever posts a
// record never waits for the window (a window that hangs or never answers stalls only that thread). At most
// kMaxWaiting records wait; further ones are dropped, and the count of dropped ones is logged. Records go
// only to a socket of this user whose listener runs as this user (see CLocalConnection).
class CCopyDataSender {
public:
    static constexpr std::size_t kMaxWaiting = 256;

    CCopyDataSender(QString windowTitle, int answerTimeoutMs);
    ~CCopyDataSender();
    CCopyDataSender(const CCopyDataSender&) = delete;
    CCopyDataSender& operator=(const CCopyDataSender&) = delete;

    // Any thread; returns at once. Dropped when the user has no private runtime folder.
    void Post(DWORD code, QByteArray data);
    // Records that waited and were dropped since the start.
    std::size_t Dropped() const;

private:
    struct Record {
        std::string path;
        DWORD code = 0;
        QByteArray data;
    };

    void Run();

    const QString m_title;
    const int m_answerTimeoutMs;
    // Readable once the sender is to stop: it ends every wait of the thread.
    int m_stopFd = -1;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Record> m_waiting;
    std::size_t m_dropped = 0;
    std::size_t m_droppedReported = 0;
    bool m_stopping = false;
    std::thread m_thread;
};
