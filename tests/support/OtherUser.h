#pragma once

#include "TestSupport.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>

#include <unistd.h>

namespace vortest {

// A process of another local user (tests/fixtures/other_user.py): it squats a socket or a folder, or connects
// to one. Only root can start one (CI runs the tests as root); tests skip otherwise.
class OtherUser {
public:
    static bool Possible() { return ::geteuid() == 0; }

    explicit OtherUser(const QStringList& arguments)
    {
        m_process.start(QStringLiteral("python3"),
                        QStringList{fixturePath(QStringLiteral("other_user.py"))} + arguments);
    }
    ~OtherUser()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    // The next line it reports that begins with prefix; empty when none comes within timeoutMs.
    QByteArray WaitLine(const QByteArray& prefix, int timeoutMs = 30000)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (line.startsWith(prefix))
                    return line;
            }
            if (deadline.hasExpired() || !m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                return {};
        }
    }
    bool Ready() { return !WaitLine("READY").isEmpty(); }
    // The connections it was offered and the bytes it was sent, all that came before this call.
    QByteArray Count()
    {
        m_process.write("COUNT\n");
        return WaitLine("COUNT");
    }

private:
    QProcess m_process;
};

} // namespace vortest
