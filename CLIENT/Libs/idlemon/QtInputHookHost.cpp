/*
 * Stands in for system input hooks with event filters on the Qt application object. SetHook
 * creates a filter and files it under a handle; the filter then translates Qt events into the
 * sink's hook calls until Unhook or the destructor deletes it. The filters keep a reference to the
 * sink, so the sink must outlive its hooks.
 */
#include "QtInputHookHost.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QThread>
#include <QWheelEvent>

#include <unistd.h>

namespace {

// The mouse message a button event stands for; base is the left button's message of its kind
// (down, up or double click), the right and middle buttons follow 3 and 6 ids later.
std::uint32_t ButtonMessage(std::uint32_t base, Qt::MouseButton button)
{
    // From a left down of 0x0201, right gives 0x0204 and middle 0x0207.
    switch (button) {
    case Qt::LeftButton:
        return base;
    case Qt::RightButton:
        return base + 3;
    case Qt::MiddleButton:
        return base + 6;
    default:
        // Other buttons share one set of ids, offset by kind: a double click gives 0x020B + 2 =
        // 0x020D.
        return WM_XBUTTONDOWN + (base - WM_LBUTTONDOWN);
    }
}

bool MouseMessage(const QEvent& event, std::uint32_t* message)
{
    // The cast is valid for mouse events alone, so it sits in a lambda that just the button cases
    // call.
    auto button = [&] { return static_cast<const QMouseEvent&>(event).button(); };
    switch (event.type()) {
    case QEvent::MouseMove:
        *message = WM_MOUSEMOVE;
        return true;
    case QEvent::MouseButtonPress:
        *message = ButtonMessage(WM_LBUTTONDOWN, button());
        return true;
    case QEvent::MouseButtonRelease:
        *message = ButtonMessage(WM_LBUTTONUP, button());
        return true;
    case QEvent::MouseButtonDblClick:
        *message = ButtonMessage(WM_LBUTTONDBLCLK, button());
        return true;
    case QEvent::NonClientAreaMouseMove:
        *message = WM_NCMOUSEMOVE;
        return true;
    // Subtracting the distance turns the client id into its non-client one: 0x0201 - 0x0160 =
    // 0x00A1.
    case QEvent::NonClientAreaMouseButtonPress:
        *message = ButtonMessage(WM_LBUTTONDOWN, button()) - NC_TO_CLIENT;
        return true;
    case QEvent::NonClientAreaMouseButtonRelease:
        *message = ButtonMessage(WM_LBUTTONUP, button()) - NC_TO_CLIENT;
        return true;
    case QEvent::NonClientAreaMouseButtonDblClick:
        *message = ButtonMessage(WM_LBUTTONDBLCLK, button()) - NC_TO_CLIENT;
        return true;
    case QEvent::Wheel:
        *message = WM_MOUSEWHEEL;
        return true;
    default:
        return false;
    }
}

QPoint ScreenPoint(const QEvent& event)
{
    // A wheel event is not a QMouseEvent, so it needs its own cast; the caller passes just events
    // that MouseMessage accepted.
    if (event.type() == QEvent::Wheel)
        return static_cast<const QWheelEvent&>(event).globalPosition().toPoint();
    return static_cast<const QMouseEvent&>(event).globalPosition().toPoint();
}

class CInputEventFilter final : public QObject {
public:
    CInputEventFilter(int hookType, CInputHookSink& sink, QObject* parent)
        : QObject(parent), m_hookType(hookType), m_sink(sink)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_hookType == WH_KEYBOARD) {
            if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
                m_sink.KeyboardHookProc();
            // The base class returns false, so the event still reaches its receiver: the filter
            // watches input and never swallows it.
            return QObject::eventFilter(watched, event);
        }
        std::uint32_t message = 0;
        if (MouseMessage(*event, &message)) {
            QPoint at = ScreenPoint(*event);
            m_sink.MouseHookProc(0, message, at.x(), at.y());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int m_hookType;
    CInputHookSink& m_sink;
};

} // namespace

CQtInputHookHost::~CQtInputHookHost()
{
    // The application may have deleted a filter already; its guarded pointer then reads null, and
    // deleting null does nothing.
    for (auto& [handle, filter] : m_filters)
        delete filter.data();
}

std::uint32_t CQtInputHookHost::SetHook(int hookType, CInputHookSink& sink)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Qt requires a filter to live in the thread of the object it watches, so a call from another
    // thread gets 0.
    if ((hookType != WH_KEYBOARD && hookType != WH_MOUSE) || !app || app->thread() != QThread::currentThread())
        return 0;
    // Handles carry the process id, so that one made in another process is never taken for ours.
    m_next = m_next % 255 + 1;
    // The low byte runs from 1 to 255 and back to 1, so a handle is never 0. Process 1000 with
    // counter 1 gives 256001.
    std::uint32_t handle = static_cast<std::uint32_t>(getpid()) << 8 | m_next;
    // After 255 installs a handle comes round again, and a filter still filed under it is deleted
    // rather than leaked.
    delete m_filters[handle].data();
    auto filter = new CInputEventFilter(hookType, sink, app);
    app->installEventFilter(filter);
    m_filters[handle] = filter;
    return handle;
}

int CQtInputHookHost::Unhook(std::uint32_t handle)
{
    auto it = m_filters.find(handle);
    if (it == m_filters.end())
        return 0;
    // This must be read before the delete, which turns the guarded pointer null. It is false when
    // the filter already went with the application, its parent.
    bool alive = !it->second.isNull();
    delete it->second.data();
    m_filters.erase(it);
    return alive ? 1 : 0;
}
