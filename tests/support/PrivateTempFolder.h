#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace vortest {

// A temporary folder of its own as TMPDIR while it lives, restored afterwards: the local sockets of windows
// that take hand-offs from other copies (named by title) then meet only the copies a test starts with the
// same TMPDIR.
class PrivateTempFolder {
public:
    PrivateTempFolder() : m_previous(qgetenv(kName)), m_hadPrevious(qEnvironmentVariableIsSet(kName))
    {
        qputenv(kName, m_dir.path().toUtf8());
    }
    ~PrivateTempFolder()
    {
        if (m_hadPrevious)
            qputenv(kName, m_previous);
        else
            qunsetenv(kName);
    }
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    QString path() const { return m_dir.path(); }

private:
    static constexpr char kName[] = "TMPDIR";
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
};

} // namespace vortest
