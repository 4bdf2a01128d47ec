/*
 * Asks the session bus for the desktop's idle time, trying the ScreenSaver service first and
 * GNOME's monitor second. IdleMs runs Connect before each question, because both Ask methods use
 * the bus pointer unchecked. The calls block, so a query that gets no answer from either service
 * can hold the caller for about half a second.
 */
#include "DBusIdleSource.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <limits>

namespace {

Q_LOGGING_CATEGORY(lcDBusIdle, "vorlan.idle.dbus")

constexpr int kCallTimeoutMs = 250;

QDBusMessage Call(QDBusConnection& bus, const char* service, const char* path, const char* interface,
                  const char* method)
{
    return bus.call(QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path),
                                                   QLatin1String(interface), QLatin1String(method)),
                    QDBus::Block, kCallTimeoutMs);
}

} // namespace

CDBusIdleSource::CDBusIdleSource()
{
    // QtDBus keeps connections by name for the whole process, so the counter gives each instance a
    // name of its own and one cannot close another's.
    static std::atomic<int> made{0};
    m_connectionName = QStringLiteral("vorstamon-idle-%1").arg(made.fetch_add(1));
}

CDBusIdleSource::~CDBusIdleSource()
{
    m_bus.reset();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool CDBusIdleSource::Connect()
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    // An address already tried is not dialled again, even if that attempt failed, so the log gets
    // one line per failed address.
    if (m_bus && address == m_address)
        return m_bus->isConnected();
    m_bus.reset();
    QDBusConnection::disconnectFromBus(m_connectionName);
    m_address = address;
    if (address.isEmpty())
        return false;
    m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, m_connectionName));
    if (!m_bus->isConnected())
        qCInfo(lcDBusIdle) << "no session bus at" << address << m_bus->lastError().message();
    return m_bus->isConnected();
}

bool CDBusIdleSource::AskScreenSaver(std::uint32_t* ms)
{
    const QDBusMessage answer = Call(*m_bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                     "org.freedesktop.ScreenSaver", "GetSessionIdleTime");
    // The signature check also guarantees that there is a first argument to read; "u" is a 32-bit
    // unsigned number.
    if (answer.type() != QDBusMessage::ReplyMessage || answer.signature() != QLatin1String("u"))
        return false;
    *ms = answer.arguments().front().toUInt();
    return true;
}

bool CDBusIdleSource::AskMutter(std::uint32_t* ms)
{
    const QDBusMessage answer = Call(*m_bus, "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                                     "org.gnome.Mutter.IdleMonitor", "GetIdletime");
    if (answer.type() != QDBusMessage::ReplyMessage || answer.signature() != QLatin1String("t"))
        return false;
    // Mutter answers in 64 bits; a larger value is capped, since cutting off its high bits could
    // make a long idle time look short.
    const qulonglong idle = answer.arguments().front().toULongLong();
    *ms = static_cast<std::uint32_t>(std::min<qulonglong>(idle, std::numeric_limits<std::uint32_t>::max()));
    return true;
}

bool CDBusIdleSource::IdleMs(std::uint32_t* ms)
{
    if (!ms || !Connect())
        return false;
    return AskScreenSaver(ms) || AskMutter(ms);
}
