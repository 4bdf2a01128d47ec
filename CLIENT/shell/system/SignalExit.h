#pragma once

#include <QObject>

#include <csignal>
#include <functional>

class QSocketNotifier;

// Turns SIGTERM and SIGINT (a desktop session ending, a service stop, Ctrl+C) into a call on the
// user-interface thread, so the program ends through its own shutdown instead of dying where it stands.
// The signal handler only writes the signal's number into a pipe; the thread's event loop reads it.
// One exists at a time; the previous handlers come back when it goes.
class CSignalExit final : public QObject {
public:
    explicit CSignalExit(std::function<void(int signal)> onSignal);
    ~CSignalExit() override;
    CSignalExit(const CSignalExit&) = delete;
    CSignalExit& operator=(const CSignalExit&) = delete;

private:
    void OnReadable();

    std::function<void(int)> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
    struct sigaction m_previousTerm {};
    struct sigaction m_previousInt {};
};
