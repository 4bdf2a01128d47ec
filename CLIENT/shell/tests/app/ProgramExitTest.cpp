#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace {

// True once the process has a handler of its own for the signal (its bit in SigCgt of /proc/<pid>/status).
bool Catches(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

// The built program, started as a user starts it (in a home of its own, on no display), is ended by the
// signal a desktop session or a service manager sends when it stops.
TEST(ProgramExitTest, TermEndsTheRunningProgramThroughItsShutdown)
{
    QTemporaryDir home;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VORLAN_HOME"), home.path());
    // Its main window takes hand-offs on a local socket: only in a folder of this test's own.
    environment.insert(QStringLiteral("TMPDIR"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VOR_BIN_DIR "/Vorlan"), {});
    ASSERT_TRUE(program.waitForStarted(30000));

    // Running: its handler stands and start-up has read the settings store, which comes right before the
    // main window.
    const QString store = home.filePath(QStringLiteral("Users/0/usetting.dat"));
    const QDeadlineTimer deadline(60000);
    while (!(Catches(program.processId(), SIGTERM) && QFileInfo::exists(store)) && !deadline.hasExpired() &&
           program.state() == QProcess::Running)
        QThread::msleep(20);
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    ASSERT_TRUE(Catches(program.processId(), SIGTERM));
    ASSERT_TRUE(Catches(program.processId(), SIGINT));

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(60000));
    const std::string errors = program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors;
    EXPECT_EQ(program.exitCode(), 0) << errors;
    EXPECT_NE(errors.find("signal 15"), std::string::npos) << errors;
    for (const char* report : {"Sanitizer", "runtime error"})
        EXPECT_EQ(errors.find(report), std::string::npos) << errors;
    // The store was closed on the way out: its file is there and no journal is left beside it.
    EXPECT_TRUE(QFileInfo::exists(store));
    EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("-journal")));
}

} // namespace
