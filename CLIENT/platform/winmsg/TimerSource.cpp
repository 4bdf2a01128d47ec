/*
 * Sends tick and timer requests to one process-wide source: the installed one, or the system
 * source when the pointer is null. The system source reads the steady clock and uses Qt timer ids
 * as keys.
 */
#include "TimerSource.h"

#include <QObject>

#include <atomic>
#include <chrono>

namespace {

class CSystemTimerSource final : public CTimerSource {
public:
    DWORD GetTickCount() override
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        // Keeps the low 32 bits, so the count goes from 0xFFFFFFFF to 0.
        return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    }

    int StartTimer(QObject& target, UINT intervalMs) override
    {
        return target.startTimer(std::chrono::milliseconds(intervalMs));
    }

    void StopTimer(QObject& target, int key) override { target.killTimer(key); }
};

CSystemTimerSource g_systemSource;
std::atomic<CTimerSource*> g_installed{ nullptr };

} // namespace

CTimerSource& CurrentTimerSource()
{
    CTimerSource* source = g_installed.load();
    return source ? *source : g_systemSource;
}

CTimerSource* SetTimerSource(CTimerSource* source)
{
    return g_installed.exchange(source);
}

DWORD GetTickCount()
{
    return CurrentTimerSource().GetTickCount();
}
