/*
 * Exercises the window-handle message layer from its own thread and from foreign threads:
 * registration, sent and posted messages, timers and what a handle does once its window is gone.
 * Posted messages reach a handler only while the owning thread's event loop runs, so the tests
 * call processEvents before they read a log. CRecordingWindow stands for an ordinary window and
 * writes "m<message>:<wParam>" per message. Two local receivers cover a window owned by a worker
 * thread and a window that deletes itself in its handler.
 */
#include "RecordingWindow.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

namespace {

using Log = std::vector<std::string>;

void FlushDeferredDeletes()
{
    // Asked for by type because a plain processEvents outside a running event loop leaves deferred
    // deletes in the queue.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(WindowTable, SendRunsAtOnceAndPostWaitsForTheLoopInOrder)
{
    CRecordingWindow w;
    EXPECT_EQ(PostMessage(w.hwnd(), WM_USER + 1, 10, 0), TRUE);
    EXPECT_EQ(PostMessage(w.hwnd(), WM_USER + 2, 20, 0), TRUE);
    // The recording window answers lParam + 1, so 41 comes back as 42 and proves that the handler
    // ran before the call returned.
    EXPECT_EQ(SendMessage(w.hwnd(), WM_USER + 3, 30, 41), 42);
    // WM_USER is 1024, so "m1027:30" is the sent message; both earlier posts still wait in the
    // queue.
    EXPECT_EQ(w.log, (Log{ "m1027:30" }));

    QCoreApplication::processEvents();
    EXPECT_EQ(w.log, (Log{ "m1027:30", "m1025:10", "m1026:20" }));
}

TEST(WindowTable, AHandleLeadsToTheObjectItRegisteredWithWhileItLives)
{
    HWND gone = 0;
    {
        CRecordingWindow w;
        gone = w.hwnd();
        EXPECT_EQ(WindowObject(w.hwnd()), static_cast<QObject*>(&w));
    }
    EXPECT_EQ(WindowObject(gone), nullptr);
    EXPECT_EQ(WindowObject(0), nullptr);
}

TEST(WindowTable, DeadHandlesSwallowEverything)
{
    CRecordingWindow witness;
    HWND gone = 0;
    {
        CRecordingWindow w;
        gone = w.hwnd();
        EXPECT_EQ(PostMessage(gone, WM_USER, 1, 0), TRUE); // queued, then the window goes
        EXPECT_EQ(SetTimer(gone, 1, 100), 1u);
    }
    // Posted after the dead window's message, so its arrival shows that the loop got past that
    // one. A misrouted post would show up in the log as "m1024:1".
    PostMessage(witness.hwnd(), WM_USER, 2, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(witness.log, (Log{ "m1024:2" }));

    for (HWND dead : { HWND(0), gone, HWND(0xFFFFFFFF) }) {
        SCOPED_TRACE(dead);
        EXPECT_EQ(IsWindow(dead), FALSE);
        // A live recording window would answer 5 + 1 = 6, so 0 shows that no handler ran.
        EXPECT_EQ(SendMessage(dead, WM_USER, 0, 5), 0);
        EXPECT_EQ(PostMessage(dead, WM_USER, 0, 0), FALSE);
        EXPECT_EQ(SetTimer(dead, 1, 100), 0u);
        EXPECT_EQ(KillTimer(dead, 1), FALSE);
    }
    EXPECT_EQ(IsWindow(witness.hwnd()), TRUE);
}

TEST(WindowTable, HandlesAreNotReusedForNewWindows)
{
    HWND first = 0;
    {
        CRecordingWindow w;
        first = w.hwnd();
    }
    // Created after the first window is gone, so a table that recycled free numbers would be
    // caught here. With reuse, a stale handle would reach the wrong window.
    CRecordingWindow second;
    EXPECT_NE(second.hwnd(), 0u);
    EXPECT_NE(second.hwnd(), first);
}

TEST(WindowTable, PostsFromAForeignThreadArriveInOrderOnTheWindowsThread)
{
    CRecordingWindow w;
    constexpr int kCount = 200;
    std::thread poster([hWnd = w.hwnd()] {
        for (int i = 0; i < kCount; ++i)
            PostMessage(hWnd, WM_USER, static_cast<WPARAM>(i), 0);
    });
    // This thread is blocked in join and runs no loop, so all 200 posts are queued before the
    // first is delivered.
    poster.join();
    QCoreApplication::processEvents();

    // Stops the test on a wrong count, because the loop below indexes the log up to kCount.
    ASSERT_EQ(w.log.size(), std::size_t(kCount));
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(w.log[i], "m1024:" + std::to_string(i));
    for (QThread* t : w.threads)
        EXPECT_EQ(t, QThread::currentThread());
}

TEST(WindowTable, SendFromAForeignThreadRunsOnTheWindowsThreadAndReturnsTheAnswer)
{
    CRecordingWindow w;
    std::atomic<bool> done{ false };
    LRESULT answer = 0;
    std::thread sender([&, hWnd = w.hwnd()] {
        answer = SendMessage(hWnd, WM_USER + 5, 7, 99);
        done = true;
    });
    // The sender waits until this thread has handled the message, so this thread must keep its
    // loop turning; joining straight away would block both for good.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    sender.join();

    EXPECT_EQ(answer, 100);
    EXPECT_EQ(w.log, (Log{ "m1029:7" }));
    ASSERT_EQ(w.threads.size(), 1u);
    EXPECT_EQ(w.threads[0], QThread::currentThread());
}

// A receiver whose owner object lives on a worker thread.
class CWorkerReceiver : public IWindowReceiver {
public:
    LRESULT OnWindowMessage(UINT msg, WPARAM, LPARAM lParam) override
    {
        // A promise takes a value only once and throws on a second, so a test may let WM_USER
        // arrive here a single time.
        if (msg == WM_USER)
            posted.set_value(QThread::currentThread());
        return lParam * 2;
    }
    std::promise<QThread*> posted;
};

TEST(WindowTable, AWindowOnAWorkerThreadGetsItsMessagesThere)
{
    QThread worker;
    QObject owner;
    owner.moveToThread(&worker);
    worker.start();

    CWorkerReceiver receiver;
    const HWND hWnd = RegisterWindow(receiver, owner);
    auto postedOn = receiver.posted.get_future();
    EXPECT_EQ(PostMessage(hWnd, WM_USER, 0, 0), TRUE);
    // Blocks until the worker's loop has handled the post, then compares the thread that ran the
    // handler.
    EXPECT_EQ(postedOn.get(), &worker);
    EXPECT_EQ(SendMessage(hWnd, WM_USER + 1, 0, 21), 42);
    EXPECT_EQ(SetTimer(hWnd, 1, 100), 0u) << "timers are set on the window's own thread";

    // Comes before the locals are destroyed, since the table would otherwise still lead to a
    // receiver that no longer exists.
    UnregisterWindow(hWnd);
    EXPECT_EQ(IsWindow(hWnd), FALSE);
    // The worker frees the window's port from its own queue; let that run before its loop stops.
    QMetaObject::invokeMethod(&owner, [] {}, Qt::BlockingQueuedConnection);
    worker.quit();
    // A QThread must have finished before its object is destroyed, and the owner may go on this
    // thread only once the worker has stopped.
    worker.wait();
}

// Destroys itself on WM_USER + 2, possibly while an outer handler of its own runs a nested event loop.
class CSelfDestroyingWindow : public QObject, public IWindowReceiver {
public:
    explicit CSelfDestroyingWindow(std::unique_ptr<CSelfDestroyingWindow>& holder, int& delivered)
        : m_holder(holder), m_delivered(delivered), m_registration(*this, *this)
    {
    }
    HWND hwnd() const { return m_registration.hwnd(); }

    LRESULT OnWindowMessage(UINT msg, WPARAM, LPARAM) override
    {
        ++m_delivered;
        if (msg == WM_USER + 1) {
            QCoreApplication::processEvents(); // this object may be gone when it returns
            return 0;
        }
        // Nothing may touch a member after the reset, because it deletes this object; that is why
        // the count is raised first.
        if (msg == WM_USER + 2)
            m_holder.reset();
        return 0;
    }

private:
    std::unique_ptr<CSelfDestroyingWindow>& m_holder;
    int& m_delivered;
    // Declared last, so the holder and counter are bound before a message can arrive, and the
    // registration ends before they go.
    CWindowRegistration m_registration;
};

TEST(WindowTable, AWindowMayDestroyItselfInsideItsOwnHandlers)
{
    struct Case {
        const char* name;
        std::vector<UINT> posts;
        int delivered;
    };
    // Directly, the first post destroys the window and the second is dropped: 1 delivery. Nested,
    // WM_USER + 1 counts 1, its inner loop delivers WM_USER + 2 for 2, and WM_USER + 3 is dropped.
    const Case cases[] = {
        { "directly", { WM_USER + 2, WM_USER + 3 }, 1 },
        { "inside a nested loop", { WM_USER + 1, WM_USER + 2, WM_USER + 3 }, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int delivered = 0;
        std::unique_ptr<CSelfDestroyingWindow> window;
        // The holder is passed by reference while still empty and owns the window only after this
        // assignment, so the handler's reset deletes the window itself.
        window = std::make_unique<CSelfDestroyingWindow>(window, delivered);
        const HWND hWnd = window->hwnd();
        for (UINT msg : c.posts)
            PostMessage(hWnd, msg, 0, 0);
        QCoreApplication::processEvents();
        FlushDeferredDeletes();
        EXPECT_EQ(window, nullptr);
        EXPECT_EQ(delivered, c.delivered);
        EXPECT_EQ(IsWindow(hWnd), FALSE);
    }
}

} // namespace
