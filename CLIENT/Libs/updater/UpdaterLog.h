#pragma once

#include <QLoggingCategory>

#include <atomic>
#include <cstdint>

Q_DECLARE_LOGGING_CATEGORY(lcUpdater)

namespace updater {

// Logs refused input without letting a flood of it flood the log: the 1st, 2nd, 4th, 8th, ...
// occurrence of each reason is written, with the running count.
class DropLog {
public:
    explicit DropLog(const char* reason) : m_reason(reason) {}
    void Note();
    uint64_t Count() const { return m_count.load(); }

private:
    const char* m_reason;
    std::atomic<uint64_t> m_count{0};
};

} // namespace updater
