// A desktop's idle monitor for the tests. On the session bus that DBUS_SESSION_BUS_ADDRESS names it takes
// the name of the screen saver service ("--screensaver") or of GNOME's idle monitor ("--mutter") and
// answers the idle time asked for with the last value read as "IDLE <ms>" from its standard input. Prints
// "READY" once it holds the name; ends at the end of its input.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMetaObject>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

std::atomic<qulonglong> g_idleMs{0};

class IdleObject final : public QDBusVirtualObject {
public:
    IdleObject(QString interface, QString method, bool wide)
        : m_interface(std::move(interface)), m_method(std::move(method)), m_wide(wide)
    {
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != m_interface || message.member() != m_method)
            return false;
        const qulonglong idle = g_idleMs.load();
        const QVariant value = m_wide ? QVariant::fromValue(idle) : QVariant::fromValue(static_cast<uint>(idle));
        connection.send(message.createReply(value));
        return true;
    }

    QString introspect(const QString&) const override { return {}; }

private:
    QString m_interface;
    QString m_method;
    bool m_wide;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool mutter = app.arguments().contains(QStringLiteral("--mutter"));
    const QString service = mutter ? QStringLiteral("org.gnome.Mutter.IdleMonitor") : QStringLiteral("org.freedesktop.ScreenSaver");
    const QString path = mutter ? QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core") : QStringLiteral("/org/freedesktop/ScreenSaver");
    IdleObject object(service, mutter ? QStringLiteral("GetIdletime") : QStringLiteral("GetSessionIdleTime"), mutter);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(path, &object) || !bus.registerService(service)) {
        std::fprintf(stderr, "cannot take %s on the session bus\n", qPrintable(service));
        return 1;
    }
    std::thread input([] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.rfind("IDLE ", 0) == 0)
                g_idleMs.store(std::stoull(line.substr(5)));
            std::cout << "OK" << std::endl;
        }
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    std::cout << "READY" << std::endl;
    const int result = app.exec();
    input.join();
    return result;
}
