#include "InfoRequestWorker.h"

#include "SessionState.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

constexpr auto kBetweenUsers = std::chrono::milliseconds(5);
constexpr auto kBetweenRetries = std::chrono::milliseconds(50);
// How often a worker waiting for the context's answer looks at the stop flag.
constexpr auto kStopCheck = std::chrono::milliseconds(20);

} // namespace

// The answer of one send, set on the context's thread. A call that has not run when the worker is
// stopped leaves it pending; it is shared so that the late call still finds it.
struct CInfoRequestWorker::Handoff {
    std::mutex lock;
    std::condition_variable answered;
    int state = 0; // 0 pending, 1 written, 2 not written
};

CInfoRequestWorker::CInfoRequestWorker(QObject& context, std::vector<InfoRequestTarget> targets, Send send)
    : m_context(context)
    , m_send(std::move(send))
    , m_thread([this, targets = std::move(targets)] { Run(targets); })
{
}

CInfoRequestWorker::~CInfoRequestWorker()
{
    m_stop = true;
    m_thread.join();
}

bool CInfoRequestWorker::Stopped() const
{
    return m_stop || g_bQuitting != 0;
}

bool CInfoRequestWorker::SendOnContextThread(std::uint32_t uid)
{
    auto handoff = std::make_shared<Handoff>();
    Send send = m_send;
    QMetaObject::invokeMethod(
        &m_context,
        [handoff, send, uid] {
            const bool written = g_bQuitting == 0 && send(uid);
            const std::lock_guard guard(handoff->lock);
            handoff->state = written ? 1 : 2;
            handoff->answered.notify_one();
        },
        Qt::QueuedConnection);
    std::unique_lock guard(handoff->lock);
    while (handoff->state == 0) {
        if (Stopped())
            return false;
        handoff->answered.wait_for(guard, kStopCheck);
    }
    return handoff->state == 1;
}

void CInfoRequestWorker::Run(const std::vector<InfoRequestTarget>& targets)
{
    for (const InfoRequestTarget& target : targets) {
        if (Stopped())
            break;
        for (int tried = 0; !SendOnContextThread(target.uid) && tried < target.retries && !Stopped(); ++tried)
            std::this_thread::sleep_for(kBetweenRetries);
        std::this_thread::sleep_for(kBetweenUsers);
    }
    m_finished = true;
}
