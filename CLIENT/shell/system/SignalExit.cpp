/*
 * Carries signals to the event loop through a pipe: OnSignal writes one byte, the notifier wakes
 * OnReadable, and that hands the number to the callback. The pipe is file-wide because a signal
 * handler receives no object pointer.
 */
#include "SignalExit.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe's ends, for the handler; -1 while no CSignalExit exists.
int g_pipe[2] = {-1, -1};

void OnSignal(int signal)
{
    // write may change errno, which the interrupted code might be about to read.
    const int saved = errno;
    const auto number = static_cast<unsigned char>(signal);
    // A full pipe already holds a request to end; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &number, 1);
    errno = saved;
}

} // namespace

CSignalExit::CSignalExit(std::function<void(int signal)> onSignal) : m_onSignal(std::move(onSignal))
{
    // A second instance stops here with m_notifier null, so its destructor leaves the first one's
    // pipe and handlers alone.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("cannot watch for the signals that end the program");
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { OnReadable(); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, &m_previousTerm) != 0 || ::sigaction(SIGINT, &action, &m_previousInt) != 0)
        qWarning("cannot take the signals that end the program; they end it where it stands");
}

CSignalExit::~CSignalExit()
{
    if (g_pipe[0] < 0 || !m_notifier)
        return;
    ::sigaction(SIGTERM, &m_previousTerm, nullptr);
    ::sigaction(SIGINT, &m_previousInt, nullptr);
    // The old handlers are restored before this, so later signals don't write to a closed pipe.
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void CSignalExit::OnReadable()
{
    unsigned char number = 0;
    // O_NONBLOCK makes the read on an emptied pipe fail and end the loop instead of blocking the
    // thread.
    while (::read(g_pipe[0], &number, 1) == 1) {
        if (m_onSignal)
            m_onSignal(number);
    }
}
