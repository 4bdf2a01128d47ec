#pragma once

// Tests with several signed-in users: each further user is a copy of this test program that runs one case,
// with the scripted server's port in an environment variable, and reports its progress in lines on its
// output.

#include "FixtureLog.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>

#include <string>

namespace shelltest {

class SecondUser {
public:
    // testName is the whole case name, "Suite.Case"; more holds further variables the copy reads.
    SecondUser(const char* variable, quint16 port, const QString& testName,
               const QList<QPair<QString, QString>>& more = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(variable), QString::number(port));
        for (const auto& [name, value] : more)
            environment.insert(name, value);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + testName});
    }
    ~SecondUser()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    SecondUser(const SecondUser&) = delete;
    SecondUser& operator=(const SecondUser&) = delete;

    bool Says(const QByteArray& line)
    {
        m_output += m_process.readAll();
        return m_output.contains(line);
    }
    bool Ended() const { return m_process.state() == QProcess::NotRunning; }
    // Ends the copy at once, as a crash would: nothing of it says goodbye.
    void Kill()
    {
        m_output += m_process.readAll();
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Waits until the copy said the line, or ended; false when it ended without saying it. A copy may say
    // its last lines and end before the wait looks.
    bool WaitSaid(const QByteArray& line)
    {
        vortest::WaitFor([&] { return Says(line) || Ended(); }, 60000);
        return Says(line);
    }
    // Waits for the copy's end: true when it ended with success after saying doneLine.
    bool EndedWell(const QByteArray& doneLine = "BOB DONE")
    {
        if (!vortest::WaitFor([&] { return Ended(); }, 60000))
            return false;
        return Says(doneLine) && m_process.exitCode() == 0;
    }
    // Everything the copy printed so far, also what came after the last wait.
    std::string Output()
    {
        m_output += m_process.readAll();
        return m_output.toStdString();
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

// The users' lists for the scripted server, in a file of the test's home.
inline QString WriteLists(const vortest::TempHome& home, const char* text)
{
    QFile lists(home.path() + "/lists.json");
    if (!lists.open(QIODevice::WriteOnly))
        return {};
    lists.write(text);
    return lists.fileName();
}

} // namespace shelltest
