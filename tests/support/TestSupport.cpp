/*
 * Gives tests scoped control over process-wide state and child scripts. TempHome and LogCapture
 * each save a global setting, replace it and put it back on destruction, so nested objects must
 * end in reverse order. Fixture starts a script and learns its port from the first output line,
 * through the same readLine that tests use afterwards.
 */
#include "TestSupport.h"

#include "FixtureLog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <thread>

namespace vortest {

namespace {

// QTemporaryDir replaces the six X's with random characters; with no name and an application
// called "demo", the template ends in "/demo-XXXXXX".
QString HomeTemplate(const QString& name)
{
    QString start = name.isEmpty() ? QCoreApplication::applicationName() : name;
    if (start.isEmpty())
        start = QStringLiteral("qt_temp");
    return QDir::tempPath() + QLatin1Char('/') + start + QStringLiteral("-XXXXXX");
}

} // namespace

TempHome::TempHome(const QString& name)
    : m_dir(HomeTemplate(name)), m_previous(qgetenv("VORLAN_HOME")),
      m_hadPrevious(qEnvironmentVariableIsSet("VORLAN_HOME"))
{
    qputenv("VORLAN_HOME", m_dir.path().toUtf8());
}

TempHome::~TempHome()
{
    if (m_hadPrevious)
        qputenv("VORLAN_HOME", m_previous);
    else
        qunsetenv("VORLAN_HOME");
}

namespace {
LogCapture* g_capture = nullptr;
}

LogCapture::LogCapture()
{
    // Set before the handler is installed, because Collect drops messages while this is null; the
    // destructor undoes both in the opposite order.
    g_capture = this;
    m_previous = qInstallMessageHandler(&LogCapture::Collect);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    g_capture = nullptr;
}

QStringList LogCapture::lines(const QString& part) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines.filter(part);
}

void LogCapture::Collect(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (!g_capture)
        return;
    const std::lock_guard<std::mutex> lock(g_capture->m_mutex);
    g_capture->m_lines << text;
}

// The timeout limits only the serving of events: join still blocks until fn returns, so the
// references the worker captured stay valid.
void RunBesideEventLoop(const std::function<void()>& fn, int timeoutMs)
{
    std::atomic<bool> done{false};
    QObject waker;
    std::thread worker([&] {
        fn();
        // Must precede the wake-up, or the waiting thread could look, still see false and go back
        // to waiting.
        done = true;
        // Wakes the wait below at once instead of at its next look.
        QMetaObject::invokeMethod(
            &waker, [] {}, Qt::QueuedConnection);
    });
    WaitFor([&] { return done.load(); }, timeoutMs);
    worker.join();
}

QString fixturePath(const QString& script)
{
    return QStringLiteral(VOR_FIXTURE_DIR "/") + script;
}

// The system interpreter starts in a fraction of the time a version-manager shim on PATH takes,
// which adds up over hundreds of fixture starts.
static QString pythonProgram()
{
    const QString system = QStringLiteral("/usr/bin/python3");
    return QFileInfo(system).isExecutable() ? system : QStringLiteral("python3");
}

Fixture::Fixture(const QString& script, const QStringList& args)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(pythonProgram(), QStringList{ fixturePath(script) } + args);
    if (!m_process.waitForStarted(30000))
        return;
    // "PORT 5123" yields 5123 from offset 5; any other first line, or none in time, leaves the
    // port 0 and started() false.
    const QByteArray first = readLine(30000).trimmed();
    if (first.startsWith("PORT "))
        m_port = static_cast<quint16>(first.mid(5).toUInt());
}

Fixture::~Fixture()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(3000);
}

// An empty result means timeout or exit; a blank line still carries its newline.
QByteArray Fixture::readLine(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return {};
        // Waits only for the time left, so output arriving in pieces cannot stretch the total
        // limit.
        m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
    return m_process.readLine();
}

} // namespace vortest
