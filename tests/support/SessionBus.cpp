#include "SessionBus.h"

#include <QDeadlineTimer>

namespace vortest {

namespace {

constexpr int kStartMs = 20000;

} // namespace

SessionBus::SessionBus()
    : m_previousAddress(qgetenv("DBUS_SESSION_BUS_ADDRESS")), m_previousDisplay(qgetenv("DISPLAY"))
{
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                   QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(kStartMs))
        return;
    const QDeadlineTimer deadline(kStartMs);
    while (!m_daemon.canReadLine() && !deadline.hasExpired() && m_daemon.state() == QProcess::Running)
        m_daemon.waitForReadyRead(100);
    // A daemon that exits without printing leaves this empty, so started() stays false and the
    // environment keeps its old values.
    m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    if (m_address.isEmpty())
        return;
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    qunsetenv("DISPLAY");
}

SessionBus::~SessionBus()
{
    m_daemon.kill();
    m_daemon.waitForFinished(kStartMs);
    // Null means the variable was not set at all, which differs from set but empty.
    if (m_previousAddress.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_previousAddress);
    if (!m_previousDisplay.isNull())
        qputenv("DISPLAY", m_previousDisplay);
}

IdleMonitorStandIn::IdleMonitorStandIn(bool mutter)
{
    QStringList arguments;
    if (mutter)
        arguments << QStringLiteral("--mutter");
    m_process.start(QStringLiteral(VOR_STANDIN_BIN_DIR "/idle_monitor_standin"), arguments);
    m_ready = m_process.waitForStarted(kStartMs) && WaitLine("READY");
}

IdleMonitorStandIn::~IdleMonitorStandIn()
{
    // End of input lets the program exit by itself; kill is only for one still running after 20
    // seconds.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(kStartMs))
        m_process.kill();
    m_process.waitForFinished(kStartMs);
}

bool IdleMonitorStandIn::SetIdleMs(quint64 ms)
{
    m_process.write("IDLE " + QByteArray::number(ms) + "\n");
    return WaitLine("OK");
}

// Consumes a single line: a different answer gives false at once, without waiting for a later
// match.
bool IdleMonitorStandIn::WaitLine(const QByteArray& line)
{
    const QDeadlineTimer deadline(kStartMs);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        if (m_process.canReadLine())
            return m_process.readLine().trimmed() == line;
        m_process.waitForReadyRead(100);
    }
    return false;
}

} // namespace vortest
