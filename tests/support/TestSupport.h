#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <mutex>

namespace vortest {

// A temporary program home: sets VORLAN_HOME for the lifetime of the object and restores it afterwards.
// A name makes the folder's name begin with it (a Chinese desktop's home has a Chinese name, say).
class TempHome {
public:
    explicit TempHome(const QString& name = QString());
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }
    // Path of a file inside the home, with '/' separators.
    QString file(const QString& relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
};

// Collects the log lines (qWarning, qInfo, ...) the process writes while it lives, in place of printing
// them; one at a time.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines so far that contain part.
    QStringList lines(const QString& part = QString()) const;

private:
    static void Collect(QtMsgType, const QMessageLogContext&, const QString& text);

    mutable std::mutex m_mutex;
    QStringList m_lines;
    QtMessageHandler m_previous;
};

// A scripted peer from tests/fixtures, run with python3. The fixture prints "PORT <n>" on its
// first line once it listens on 127.0.0.1; the process is killed when the object goes away.
// The start-up wait is generous because a loaded machine can take seconds to start an interpreter.
class Fixture {
public:
    Fixture(const QString& script, const QStringList& args = {});
    ~Fixture();
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    bool started() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    QProcess& process() { return m_process; }
    // Reads one line the fixture printed on stdout (waits up to timeoutMs).
    QByteArray readLine(int timeoutMs = 5000);

private:
    QProcess m_process;
    quint16 m_port = 0;
};

QString fixturePath(const QString& script);

// Runs fn on a thread of its own while this thread serves its event loop (as a second process would talk
// to a window of this one); returns once fn has returned, or after timeoutMs with fn still joined.
void RunBesideEventLoop(const std::function<void()>& fn, int timeoutMs = 30000);

} // namespace vortest
