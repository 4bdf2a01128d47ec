#pragma once

// Waiting on the event loop and reading a scripted fixture's report lines, for the loopback tests.

#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vortest {

// Runs the event loop until done() holds; false when timeoutMs passed first. Between looks it sleeps until
// an event comes or 20 ms passed: a test of several programs on a small machine must not spin.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    QTimer wake;
    wake.start(20);
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The fixture's report lines, read without blocking the event loop.
class FixtureLog {
public:
    explicit FixtureLog(Fixture& fixture) : m_fixture(fixture) {}

    // The first line (after those already matched) that starts with prefix; empty when none came in time.
    QByteArray WaitLine(const QByteArray& prefix, int timeoutMs = 10000)
    {
        QByteArray found;
        WaitFor(
            [&] {
                Read();
                for (std::size_t i = m_next; i < m_lines.size(); ++i) {
                    if (m_lines[i].startsWith(prefix)) {
                        found = m_lines[i];
                        m_next = i + 1;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    // Every message the fixture received so far ("RECV" lines), in order.
    std::vector<std::string> Received()
    {
        Read();
        std::vector<std::string> messages;
        for (const QByteArray& line : m_lines) {
            if (line.startsWith("RECV "))
                messages.push_back(Message(line));
        }
        return messages;
    }

    // Every report line so far, in order.
    const std::vector<QByteArray>& Lines()
    {
        Read();
        return m_lines;
    }

    // The received message text of a "RECV <n> <how> <json>" line.
    static std::string Message(const QByteArray& line)
    {
        const int at = line.indexOf('"');
        if (at < 0)
            return {};
        const QJsonDocument doc = QJsonDocument::fromJson("[" + line.mid(at) + "]");
        return doc.array().at(0).toString().toStdString();
    }

    void Control(const QByteArray& line) { m_fixture.process().write(line + "\n"); }

private:
    void Read()
    {
        while (m_fixture.process().canReadLine())
            m_lines.push_back(m_fixture.process().readLine().trimmed());
    }

    Fixture& m_fixture;
    std::vector<QByteArray> m_lines;
    std::size_t m_next = 0;
};

} // namespace vortest
