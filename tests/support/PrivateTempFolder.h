#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <array>

namespace vortest {

// A temporary folder of its own as TMPDIR and XDG_RUNTIME_DIR while it lives, restored afterwards: the local
// sockets of windows that take hand-offs from other copies (named by title) then meet only the copies a test
// starts with the same folders.
class PrivateTempFolder {
public:
    PrivateTempFolder()
    {
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            m_previous[i] = qgetenv(kNames[i]);
            m_hadPrevious[i] = qEnvironmentVariableIsSet(kNames[i]);
            qputenv(kNames[i], m_dir.path().toUtf8());
        }
    }
    ~PrivateTempFolder()
    {
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            if (m_hadPrevious[i])
                qputenv(kNames[i], m_previous[i]);
            else
                qunsetenv(kNames[i]);
        }
    }
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    QString path() const { return m_dir.path(); }

private:
    static constexpr std::array<const char*, 2> kNames = {"TMPDIR", "XDG_RUNTIME_DIR"};
    QTemporaryDir m_dir;
    std::array<QByteArray, 2> m_previous;
    std::array<bool, 2> m_hadPrevious{};
};

} // namespace vortest
