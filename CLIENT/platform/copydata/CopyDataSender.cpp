/*
 * Queues copy-data records and sends them one at a time over a local stream socket. Post stamps a
 * record with the socket path, queues it under the mutex and starts the thread on first use; Run
 * takes records from the front, connects when needed, writes and waits for the answer. The
 * condition variable wakes an idle thread, while the eventfd interrupts one blocked in a socket
 * wait, so the destructor needs both before it joins.
 */
#include "CopyDataSender.h"

#include "CopyData.h"
#include "LocalConnection.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QtEndian>

#include <cstdint>
#include <utility>

#include <sys/eventfd.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcCopyDataSender, "vorlan.platform.copydata")

CCopyDataSender::CCopyDataSender(QString windowTitle, int answerTimeoutMs)
    : m_title(std::move(windowTitle)), m_answerTimeoutMs(answerTimeoutMs),
      m_stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

CCopyDataSender::~CCopyDataSender()
{
    {
        // Set under the mutex, so Run cannot test the flag, miss the change and then sleep through
        // the notification.
        const std::lock_guard<std::mutex> guard(m_mutex);
        m_stopping = true;
    }
    const std::uint64_t one = 1;
    if (m_stopFd >= 0 && ::write(m_stopFd, &one, sizeof one) < 0)
        qCWarning(lcCopyDataSender, "cannot wake the copy-data sender");
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // Closed only after the join, because the thread's connection polls this descriptor until Run
    // returns.
    if (m_stopFd >= 0)
        ::close(m_stopFd);
}

void CCopyDataSender::Post(DWORD code, QByteArray data)
{
    if (static_cast<quint64>(data.size()) > kMaxCopyDataSize)
        return;
    std::string path = CopyDataSocketPath(m_title);
    if (path.empty())
        return;
    const std::lock_guard<std::mutex> guard(m_mutex);
    if (m_stopping)
        return;
    if (m_waiting.size() >= kMaxWaiting) {
        ++m_dropped;
        return;
    }
    m_waiting.push_back({std::move(path), code, std::move(data)});
    // Still under the mutex, so two threads posting at once cannot both start the thread.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
    m_wake.notify_one();
}

std::size_t CCopyDataSender::Dropped() const
{
    const std::lock_guard<std::mutex> guard(m_mutex);
    return m_dropped;
}

void CCopyDataSender::Run()
{
    CLocalConnection connection(m_stopFd);
    std::string connectedPath;
    for (;;) {
        Record record;
        std::size_t newlyDropped = 0;
        {
            std::unique_lock<std::mutex> guard(m_mutex);
            m_wake.wait(guard, [this] { return m_stopping || !m_waiting.empty(); });
            // Stopping wins over waiting records: whatever is still queued is discarded.
            if (m_stopping)
                return;
            record = std::move(m_waiting.front());
            m_waiting.pop_front();
            // Counts only the drops since the last report: with m_dropped 5 and 2 already
            // reported, this gives 3 and moves the mark to 5.
            newlyDropped = m_dropped - std::exchange(m_droppedReported, m_dropped);
        }
        if (newlyDropped > 0)
            qCWarning(lcCopyDataSender) << newlyDropped << "records to" << m_title
                                        << "were dropped: the window does not keep up";
        if (!connection.IsOpen() || connectedPath != record.path) {
            connectedPath.clear();
            // A record whose connection fails is given up, not queued again.
            if (connection.Connect(record.path, QDeadlineTimer(m_answerTimeoutMs))
                != CLocalConnection::Result::Connected)
                continue;
            connectedPath = record.path;
        }
        // Little-endian header of code and size, then the data: code 7 with "line" makes 8 + 4 =
        // 12 bytes.
        QByteArray bytes(8, '\0');
        qToLittleEndian<quint32>(record.code, bytes.data());
        qToLittleEndian<quint32>(static_cast<quint32>(record.data.size()), bytes.data() + 4);
        bytes += record.data;
        char answer[8];
        // One deadline covers the write and the answer together. The answer's content is unused,
        // but it must be read off the stream, or the next record would take it for its own. After
        // a failure the stream position is unknown, hence the Close.
        const QDeadlineTimer deadline(m_answerTimeoutMs);
        if (!connection.WriteAll(bytes.constData(), static_cast<std::size_t>(bytes.size()), deadline)
            || !connection.ReadExactly(answer, sizeof answer, deadline))
            connection.Close();
    }
}
