/*
 * Copies each bottom-up picture into a top-down image and shows it in a child widget of the target
 * window. On the user-interface thread Draw shows it at once. From another thread it leaves the
 * picture in the shared state and queues one ShowPending call, so pictures that come before that
 * call runs replace one another. Queued calls hold the state by shared pointer, so it can outlive
 * the display.
 */
#include "VideoDisplay.h"

#include "VideoFormat.h"
#include "VideoFrameView.h"
#include "WindowTable.h"

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QThread>

#include <cstring>
#include <mutex>

struct CVideoDisplay::State {
    struct Picture {
        HWND window = 0;
        RECT rect{};
        bool keepAspect = false;
        QImage image;
    };

    std::mutex mutex;
    Picture pending;   // the newest picture from another thread, under mutex
    // True from the queuing of a ShowPending call until that call takes the picture, so at most
    // one is queued at a time.
    bool posted = false;
    bool closed = false; // the display is gone: a picture still on its way is not shown

    // Becomes null by itself when the parent window deletes its children, so a closed window
    // leaves no dangling pointer.
    QPointer<CVideoFrameView> view; // user-interface thread only
};

namespace {

bool OnInterfaceThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Source rows are padded to 4 bytes and stored last row first: at width 3 the stride is 12 for 9
// bytes of pixels, and with height 2 the top row starts at offset 12. The copy is deep, so the
// caller may reuse its buffer once Draw returns.
QImage TopDownImage(const BYTE* picture, int width, int height)
{
    QImage image(width, height, QImage::Format_BGR888);
    const int stride = Bgr24Stride(width);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), picture + static_cast<std::size_t>(height - 1 - y) * stride,
                    static_cast<std::size_t>(width) * 3);
    return image;
}

// Keep aspect: the picture at the window's full width, its top placed so that it is centred vertically.
QRect Destination(const QWidget& window, const RECT& rect, bool keepAspect, const QSize& picture)
{
    if (!keepAspect)
        return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    const int w = window.width();
    const int h = window.height();
    if (w == 0 || h == 0 || picture.width() == 0 || picture.height() == 0)
        return window.rect();
    // A 320 x 240 picture in a 640 x 600 window becomes 480 high with its top at 60. In a window
    // only 300 high the top is -90, and the parent clips the overhang.
    const int fitted = static_cast<int>(static_cast<double>(w) / picture.width() * picture.height());
    return QRect(0, (h - fitted) / 2, w, fitted);
}

void Show(CVideoDisplay::State& state, CVideoDisplay::State::Picture picture)
{
    auto* window = qobject_cast<QWidget*>(WindowObject(picture.window));
    if (!window)
        return;
    // Deleting the view also nulls the pointer, so the next test makes a new one in the new
    // window.
    if (state.view && state.view->parentWidget() != window)
        delete state.view.data();
    if (!state.view)
        state.view = new CVideoFrameView(window);
    // The geometry is worked out for every picture, so a resized window is followed from the next
    // one on.
    state.view->setGeometry(Destination(*window, picture.rect, picture.keepAspect, picture.image.size()));
    state.view->SetPicture(std::move(picture.image));
    state.view->show();
    state.view->raise();
}

void ShowPending(const std::shared_ptr<CVideoDisplay::State>& state)
{
    CVideoDisplay::State::Picture picture;
    {
        std::lock_guard lock(state->mutex);
        if (state->closed)
            return;
        picture = std::move(state->pending);
        state->pending = {};
        // Reset under the same lock that takes the picture, so a later picture queues a new call
        // instead of waiting for one that has already run.
        state->posted = false;
    }
    if (!picture.image.isNull())
        Show(*state, std::move(picture));
}

} // namespace

CVideoDisplay::CVideoDisplay() : m_state(std::make_shared<State>()) {}

CVideoDisplay::~CVideoDisplay()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->closed = true;
    }
    if (OnInterfaceThread()) {
        delete m_state->view.data();
        return;
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // A widget must be deleted on its own thread, so the deletion is queued; the captured
        // state keeps the view pointer valid until then.
        QMetaObject::invokeMethod(app, [state = m_state] { delete state->view.data(); }, Qt::QueuedConnection);
    }
}

void CVideoDisplay::Clear()
{
    {
        std::lock_guard lock(m_state->mutex);
        // A ShowPending call already queued still runs, finds a null image and shows nothing.
        m_state->pending = {};
    }
    if (OnInterfaceThread()) {
        delete m_state->view.data();
        return;
    }
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [state = m_state] { delete state->view.data(); }, Qt::QueuedConnection);
}

void CVideoDisplay::Draw(HWND window, const RECT& rect, const BYTE* picture, int width, int height,
                         bool keepAspect)
{
    if (!window || !picture || width < 1 || height < 1)
        return;
    State::Picture next{ window, rect, keepAspect, TopDownImage(picture, width, height) };
    if (OnInterfaceThread()) {
        Show(*m_state, std::move(next));
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Posting under the mutex cannot deadlock, because a queued call runs later from the event
    // loop, not inside invokeMethod.
    std::lock_guard lock(m_state->mutex);
    m_state->pending = std::move(next);
    if (m_state->posted)
        return;
    m_state->posted = true;
    QMetaObject::invokeMethod(app, [state = m_state] { ShowPending(state); }, Qt::QueuedConnection);
}
