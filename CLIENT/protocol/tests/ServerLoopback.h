#pragma once

// What the loopback tests against the scripted main server share: the event loop, a waiting helper,
// an owner window that records server events, and the fixture's report lines.

#include "ServerEvents.h"
#include "TestSupport.h"
#include "WindowTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace loopback {

// The sockets need an event loop; the protocol test program starts without an application object.
inline void EnsureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "protocol_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// An owner window that keeps every server event code, lets a derived test copy what the event carried
// (the record is valid only during the send) and lets a test react to codes.
class EventOwner : public IWindowReceiver {
public:
    EventOwner() : m_registration((EnsureApplication(), *this), m_object) {}

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg != WM_SERVER_MESSAGE)
            return 0;
        const UINT code = static_cast<UINT>(wParam);
        codes.push_back(code);
        lastRecord = reinterpret_cast<const void*>(lParam);
        Keep(code, lastRecord);
        if (auto it = reactions.find(code); it != reactions.end())
            it->second();
        return 0;
    }

    HWND hwnd() const { return m_registration.hwnd(); }
    bool Has(UINT code) const { return std::find(codes.begin(), codes.end(), code) != codes.end(); }
    bool WaitCode(UINT code, int timeoutMs = 10000)
    {
        return WaitFor([&] { return Has(code); }, timeoutMs);
    }

    std::vector<UINT> codes;
    // Valid only inside a reaction.
    const void* lastRecord = nullptr;
    std::map<UINT, std::function<void()>> reactions;

protected:
    virtual void Keep(UINT code, const void* record)
    {
        (void)code;
        (void)record;
    }

private:
    QObject m_object;
    CWindowRegistration m_registration;
};

// The fixture's report lines, read without blocking the event loop.
class ServerLog {
public:
    explicit ServerLog(vortest::Fixture& fixture) : m_fixture(fixture) {}

    // The first line (after those already matched) that starts with prefix.
    QByteArray WaitLine(const QByteArray& prefix, int timeoutMs = 10000)
    {
        QByteArray found;
        WaitFor(
            [&] {
                while (m_fixture.process().canReadLine())
                    m_lines.push_back(m_fixture.process().readLine().trimmed());
                for (std::size_t i = m_next; i < m_lines.size(); ++i)
                    if (m_lines[i].startsWith(prefix)) {
                        found = m_lines[i];
                        m_next = i + 1;
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return found;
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
    vortest::Fixture& m_fixture;
    std::vector<QByteArray> m_lines;
    std::size_t m_next = 0;
};

} // namespace loopback
