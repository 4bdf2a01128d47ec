#pragma once

#include <QLoggingCategory>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>

// A condition that can hold for every packet of a stream is logged once, then counted: the first time it holds
// for a key writes a line and starts a run, the times after that are only counted, and the end of the run (or of
// this object) writes the count. Any thread.
class CRepeatedCondition {
public:
    // Names the stream of a key in the lines, e.g. "video slices from 7"; called only for a line written.
    using Subject = std::function<QString(std::uint64_t key)>;

    CRepeatedCondition(const QLoggingCategory& category, QtMsgType level, Subject subject);
    ~CRepeatedCondition();
    CRepeatedCondition(const CRepeatedCondition&) = delete;
    CRepeatedCondition& operator=(const CRepeatedCondition&) = delete;

    // The condition holds for key; why is written when this starts a run.
    void Hit(std::uint64_t key, const char* why);
    // The condition no longer holds for key: a run with repeats writes how many.
    void End(std::uint64_t key);
    // Ends every open run, writing the repeats of each.
    void EndAll();

private:
    bool Wanted() const;
    void Write(const QString& line) const;

    const QLoggingCategory& m_category;
    const QtMsgType m_level;
    const Subject m_subject;
    std::mutex m_lock;
    // Each open run's key with the times the condition held after the first.
    std::unordered_map<std::uint64_t, std::uint64_t> m_runs;
    // Spares the lock on the way where the condition does not hold.
    std::atomic<bool> m_open{false};
};
