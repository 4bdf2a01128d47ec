#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace vortest {

// A session bus of the test's own (dbus-daemon): DBUS_SESSION_BUS_ADDRESS names it while the object lives
// and DISPLAY is unset, as in a session without X11; both are restored afterwards.
class SessionBus {
public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    bool started() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
    QByteArray m_previousAddress;
    QByteArray m_previousDisplay;
};

// The desktop's idle monitor on the session bus, played by the idle_monitor_standin test program:
// "org.freedesktop.ScreenSaver" or, with mutter set, GNOME's "org.gnome.Mutter.IdleMonitor".
class IdleMonitorStandIn {
public:
    explicit IdleMonitorStandIn(bool mutter = false);
    ~IdleMonitorStandIn();
    IdleMonitorStandIn(const IdleMonitorStandIn&) = delete;
    IdleMonitorStandIn& operator=(const IdleMonitorStandIn&) = delete;

    bool started() const { return m_ready; }
    // The idle time it answers from now on; true once it took the value.
    bool SetIdleMs(quint64 ms);

private:
    bool WaitLine(const QByteArray& line);

    QProcess m_process;
    bool m_ready = false;
};

} // namespace vortest
