/*
 * Logs a repeated refusal only when its running count is a power of two.
 */
#include "UpdaterLog.h"

Q_LOGGING_CATEGORY(lcUpdater, "vor.updater")

namespace updater {

void DropLog::Note()
{
    const uint64_t n = ++m_count;
    // For example 6 & 5 is 4 and stays silent, while 8 & 7 is 0 and logs.
    if ((n & (n - 1)) == 0)
        qCWarning(lcUpdater, "%s (%llu so far)", m_reason, static_cast<unsigned long long>(n));
}

} // namespace updater
