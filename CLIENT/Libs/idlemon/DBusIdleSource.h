#pragma once

#include "IdleSource.h"

#include <QString>

#include <memory>

class QDBusConnection;

// The desktop's own idle time over the session bus, for sessions without the X screen saver extension
// (a Wayland session): org.freedesktop.ScreenSaver's GetSessionIdleTime, else GNOME's
// org.gnome.Mutter.IdleMonitor GetIdletime. Connects to the bus that DBUS_SESSION_BUS_ADDRESS names on
// first use, and again when that address changes; each question waits at most a quarter second.
class CDBusIdleSource final : public CIdleSource {
public:
    CDBusIdleSource();
    ~CDBusIdleSource() override;
    CDBusIdleSource(const CDBusIdleSource&) = delete;
    CDBusIdleSource& operator=(const CDBusIdleSource&) = delete;

    bool IdleMs(std::uint32_t* ms) override;

private:
    bool Connect();
    bool AskScreenSaver(std::uint32_t* ms);
    bool AskMutter(std::uint32_t* ms);

    std::unique_ptr<QDBusConnection> m_bus;
    QString m_address;
    QString m_connectionName;
};
